// YAML text -> the tool's data tree (document.h). The only file that includes yaml-cpp: the
// rest of the tool reads Node values and never a parser's type.
#include <yaml-cpp/yaml.h>

#include <string>
#include <utility>
#include <vector>

#include "case/document.h"

namespace qelt::tool {

namespace {

SourceLocation at(const YAML::Mark& m, const std::string& file) {
    if (m.is_null()) return {file, 0, 0};
    return {file, m.line + 1, m.column + 1};
}

/// What yaml-cpp's terse syntax messages usually mean in a hand-written file.
std::string syntaxHint(const std::string& msg) {
    static const std::pair<const char*, const char*> hints[] = {
        {"illegal tab", "; YAML indents with spaces only: replace the tab by spaces"},
        {"end of map flow not found", "; a '{' before this point is not closed by '}'"},
        {"end of sequence flow not found", "; a '[' before this point is not closed by ']'"},
        {"illegal block entry", "; a '- ' list entry where no list can begin (is a '{' or '[' above not closed?)"},
        {"illegal map value", "; a 'key: value' where no map can begin (check the indentation, or quote a value that holds ': ')"},
        {"end of map not found", "; check the indentation of this line and the one above"},
    };
    for (const auto& [start, hint] : hints)
        if (msg.rfind(start, 0) == 0) return hint;
    return "";
}

class Converter {
public:
    explicit Converter(const std::string& file) : file_(file) {}

    Node convert(const YAML::Node& n) {
        Node d;
        d.where = at(n.Mark(), file_);
        // An alias inside its own anchor ("&a [*a]") makes yaml-cpp's tree a cycle.
        for (const YAML::Node& open : path_)
            if (open.is(n))
                throw CaseError(d.where, "an alias ('*') refers to a node that contains it: the value would never end");
        path_.push_back(n);
        switch (n.Type()) {
            case YAML::NodeType::Scalar:
                d.kind = Node::Kind::Scalar;
                d.text = n.Scalar();
                d.quoted = n.Tag() == "!";  // yaml-cpp's non-specific tag of a quoted scalar
                break;
            case YAML::NodeType::Sequence:
                d.kind = Node::Kind::Sequence;
                for (const auto& item : n) d.items.push_back(convert(item));
                break;
            case YAML::NodeType::Map:
                d.kind = Node::Kind::Map;
                for (const auto& kv : n) d.entries.push_back({convert(kv.first), convert(kv.second)});
                break;
            case YAML::NodeType::Null:
            case YAML::NodeType::Undefined: break;
        }
        path_.pop_back();
        return d;
    }

private:
    const std::string& file_;
    std::vector<YAML::Node> path_;  // the nodes being converted, root first
};

}  // namespace

std::vector<Node> parseDocuments(const std::string& text, const std::string& file) {
    std::vector<YAML::Node> documents;
    try {
        documents = YAML::LoadAll(text);
    } catch (const YAML::ParserException& e) {
        throw CaseError(at(e.mark, file), "YAML syntax error: " + e.msg + syntaxHint(e.msg));
    }
    std::vector<Node> roots;
    try {
        for (const YAML::Node& d : documents) roots.push_back(Converter(file).convert(d));
    } catch (const YAML::Exception& e) {
        throw CaseError(at(e.mark, file), std::string("unexpected YAML structure: ") + e.msg);
    }
    return roots;
}

}  // namespace qelt::tool
