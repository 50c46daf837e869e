// YAML text -> the tool's data tree (document.h). The only file that includes the YAML library,
// libyaml: its parser hands out one event at a time (a scalar, the start or end of a list or
// map, an alias) and the tree is built from them here, with a stack instead of recursion, so
// that no input can overflow the stack. Every bound of limits.h on the text itself is kept here:
// its size, its characters, the nesting, the count of nodes and of entries, and what aliases
// expand to. An alias is expanded by copying the value its anchor names; the copies of a file
// have their own bound and count towards the bound on nodes too; an alias inside the value it
// names is an error at the alias.
#include <yaml.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "case/document.h"
#include "case/limits.h"
#include "case/message_text.h"

namespace qelt::tool {

namespace {

/// 1-based line and column (in characters) of byte `offset` of a UTF-8 text.
SourceLocation positionOfByte(const std::string& text, std::size_t offset, const std::string& file)
{
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') {
            ++line;
            column = 1;
        } else if ((ch & 0xC0) != 0x80) {
            ++column;  // a continuation byte belongs to the character before it
        }
    }
    return {file, line, column};
}

std::string hexByte(unsigned char ch)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", ch);
    return buf;
}

std::string codePoint(char32_t cp)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

/// Checks that a UTF-8 text holds only what YAML reads as text, so that every character the
/// parser would refuse, or read differently from an editor, is reported at its own line and
/// column in plain words: a byte that is not UTF-8, a NUL byte, a control character, a carriage
/// return without its line feed, a byte-order mark after the start, and the Unicode line breaks
/// YAML counts as new lines (NEL, U+2028, U+2029).
void checkCharacters(const std::string& text, const std::string& file)
{
    int line = 1, column = 1;
    const auto fail = [&](const std::string& what) { throw CaseError({file, line, column}, what); };
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(text, i, cp);
        if (n == 0)
            fail("the byte " + hexByte(static_cast<unsigned char>(text[i]))
                 + " is not UTF-8 text: a case file is UTF-8 (was it saved as Latin-1 or Windows-1252?)");
        if (cp == 0)
            fail(
                "a NUL byte (\\x00): a case file is text (is it UTF-16 without a byte-order mark, or not a "
                "text file?)");
        if (cp == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            fail(
                "a carriage return (\\r) without a line feed: the file has old Mac line ends; save it with "
                "LF or CRLF line ends");
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7F)
            fail("the control character " + hexByte(static_cast<unsigned char>(cp)) +
                 ": YAML text holds no control characters but tabs and line ends (write it as an escape "
                 "in double quotes)");
        if (cp >= 0x80 && cp <= 0x9F)
            fail("the control character " + codePoint(cp)
                 + ": YAML text holds no control characters but tabs and line ends");
        if (cp == 0xFEFF && i > 0)
            fail(
                "a byte-order mark (U+FEFF) inside the file: it may only stand at the very start (were two "
                "files joined?)");
        if (cp == 0x2028 || cp == 0x2029)
            fail("the Unicode line separator " + codePoint(cp)
                 + ", which YAML reads as a line end: use a plain line end");
        if (cp == 0xFFFE || cp == 0xFFFF) fail("the non-character " + codePoint(cp) + ": not text");
        if (cp == '\n') {
            ++line;
            column = 1;
        } else if (!(cp == 0xFEFF && i == 0)) {
            ++column;
        }
        i += n;
    }
}

SourceLocation at(const yaml_mark_t& m, const std::string& file)
{
    return {file, static_cast<int>(m.line) + 1, static_cast<int>(m.column) + 1};
}

/// A parser error in plain words, at the place that usually holds its cause.
[[noreturn]] void syntaxError(const yaml_parser_t& p, const std::string& text, const std::string& file)
{
    if (p.error == YAML_READER_ERROR)
        throw CaseError(positionOfByte(text, p.problem_offset, file),
                        std::string("the text cannot be read: ") + (p.problem ? p.problem : "unreadable input"));
    if (p.error == YAML_MEMORY_ERROR) throw CaseError({file, 0, 0}, "out of memory while reading the case file");
    const std::string problem = p.problem ? p.problem : "unknown error";
    const std::string context = p.context ? p.context : "";
    const SourceLocation where = at(p.problem_mark, file);
    const SourceLocation opened = at(p.context_mark, file);
    // The character at a mark (the parser counts characters, not bytes), or NUL.
    const auto charAt = [&](const yaml_mark_t& m) {
        std::size_t i = 0;
        for (std::size_t line = 0; line < m.line && i < text.size(); ++i)
            if (text[i] == '\n') ++line;
        for (std::size_t column = 0; column < m.column && i < text.size(); ++column) {
            char32_t cp = 0;
            const std::size_t n = utf8Sequence(text, i, cp);
            i += n ? n : 1;
        }
        return i < text.size() ? text[i] : '\0';
    };

    if (context == "while scanning a quoted scalar" && problem == "found unexpected end of stream")
        throw CaseError(opened,
                        "YAML syntax error: the quoted text that begins here is not closed: the file ends "
                        "before its closing quote");
    if (problem == "did not find expected ',' or ']'")
        throw CaseError(opened,
                        "YAML syntax error: the '[' here is not closed by ']' (or a ',' is missing "
                        "between two items)");
    if (problem == "did not find expected ',' or '}'")
        throw CaseError(opened,
                        "YAML syntax error: the '{' here is not closed by '}' (or a ',' is missing "
                        "between two entries)");
    if (problem == "found character that cannot start any token" && charAt(p.problem_mark) == '\t')
        throw CaseError(where,
                        "YAML syntax error: a tab where YAML expects indentation or a value; YAML indents "
                        "with spaces only: replace the tab by spaces");
    if (problem == "found character that cannot start any token"
        && (charAt(p.problem_mark) == '@' || charAt(p.problem_mark) == '`'))
        throw CaseError(where, std::string("YAML syntax error: a value cannot begin with '") + charAt(p.problem_mark)
                                   + "', which YAML reserves: put the value in quotes");

    static const std::pair<const char*, const char*> hints[] = {
        {"mapping values are not allowed in this context",
         "; a 'key: value' where no map can begin (check the indentation, or quote a value that holds ': ')"},
        {"block sequence entries are not allowed in this context",
         "; a '- ' list entry where no list can begin (check the indentation)"},
        {"found a tab character that violates indentation",
         "; YAML indents with spaces only: replace the tab by spaces"},
        {"found a tab character where an indentation space is expected",
         "; YAML indents with spaces only: replace the tab by spaces"},
        {"did not find expected key", "; check the indentation of this line and the one above"},
        {"did not find expected '-' indicator", "; check the indentation of this line and the one above"},
        {"could not find expected ':'", "; a key without its ':' (or a quoted text not closed on its line)"},
        {"found unexpected end of stream", "; the file ends inside a value"},
        {"did not find expected node content",
         "; a value is expected here (is a ',', ']', '}' or ':' out of place, or a value that begins with one "
         "not in quotes?)"},
        {"found undefined tag handle", "; a case file needs no tags ('!'): remove it, or quote the value"},
    };
    std::string hint;
    for (const auto& [start, h] : hints)
        if (problem == start) hint = h;
    std::string message = "YAML syntax error: " + problem;
    if (hint.empty() && !context.empty() && p.context_mark.line != p.problem_mark.line)
        message += " (" + context + " at line " + std::to_string(opened.line) + ")";
    throw CaseError(where, message + hint);
}

/// Builds the trees of a stream of YAML events, keeping the bounds on nesting, nodes, entries
/// and alias expansion.
class TreeBuilder {
public:
    explicit TreeBuilder(const std::string& file) : file_(file) {}

    /// Takes one event; false at the end of the stream.
    bool take(const yaml_event_t& e)
    {
        const SourceLocation where = at(e.start_mark, file_);
        switch (e.type) {
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_END_EVENT:
        case YAML_NO_EVENT: return true;
        case YAML_STREAM_END_EVENT: return false;
        case YAML_DOCUMENT_START_EVENT: anchors_.clear(); return true;
        case YAML_ALIAS_EVENT: alias(reinterpret_cast<const char*>(e.data.alias.anchor), where); return true;
        case YAML_SCALAR_EVENT: {
            Node n;
            n.where = where;
            n.text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
            const yaml_scalar_style_t style = e.data.scalar.style;
            n.quoted = style == YAML_SINGLE_QUOTED_SCALAR_STYLE || style == YAML_DOUBLE_QUOTED_SCALAR_STYLE;
            // YAML's null: an empty plain value, or a plain ~ / null without a tag.
            const bool plain = style == YAML_PLAIN_SCALAR_STYLE && e.data.scalar.plain_implicit;
            n.kind =
                plain && (n.text.empty() || n.text == "~" || n.text == "null" || n.text == "Null" || n.text == "NULL")
                    ? Node::Kind::Null
                    : Node::Kind::Scalar;
            countNode(where);
            const char* anchor = reinterpret_cast<const char*>(e.data.scalar.anchor);
            if (anchor) anchors_[anchor] = {n, 1, 0};
            add(std::move(n), where);
            return true;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
            const bool map = e.type == YAML_MAPPING_START_EVENT;
            const auto* anchor =
                reinterpret_cast<const char*>(map ? e.data.mapping_start.anchor : e.data.sequence_start.anchor);
            if (open_.size() >= limits::kDepth)
                throw CaseError(where, "lists and maps nested deeper than " + std::to_string(limits::kDepth)
                                           + " levels, the most a case file may have");
            countNode(where);
            Open o;
            o.node.kind = map ? Node::Kind::Map : Node::Kind::Sequence;
            o.node.where = where;
            o.anchor = anchor ? anchor : "";
            o.nodesBefore = nodes_ - 1;
            open_.push_back(std::move(o));
            return true;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
            Open o = std::move(open_.back());
            open_.pop_back();
            if (!o.anchor.empty()) anchors_[o.anchor] = {o.node, nodes_ - o.nodesBefore, o.height};
            if (!open_.empty() && open_.back().height < o.height + 1) open_.back().height = o.height + 1;
            const SourceLocation start = o.node.where;
            add(std::move(o.node), start);
            return true;
        }
        }
        return true;
    }

    std::vector<Node>& documents() { return documents_; }

private:
    /// A list or map whose end has not come yet.
    struct Open {
        Node node;
        bool haveKey = false;  ///< a map's key is waiting for its value
        Node key;
        std::string anchor;       ///< the anchor it defines, or empty
        std::size_t nodesBefore;  ///< nodes counted before it
        std::size_t height = 0;   ///< levels of lists and maps inside it
    };
    /// The value an anchor names, the nodes it holds and the levels inside it.
    struct Anchored {
        Node node;
        std::size_t nodes;
        std::size_t height;
    };

    void countNode(const SourceLocation& where)
    {
        if (++nodes_ > limits::kNodes)
            throw CaseError(where, "the file holds more than " + std::to_string(limits::kNodes) +
                                       " values (lists, maps and texts, counting every copy an alias makes), the "
                                       "most a case file may hold");
    }

    void alias(const std::string& name, const SourceLocation& where)
    {
        for (const Open& o : open_)
            if (o.anchor == name)
                throw CaseError(where, "the alias " + quoted("*" + name)
                                           + " stands inside the value it refers to (anchored at line "
                                           + std::to_string(o.node.where.line) + "): the value would never end");
        const auto it = anchors_.find(name);
        if (it == anchors_.end())
            throw CaseError(
                where, "the alias " + quoted("*" + name) + " refers to no anchor " + quoted("&" + name) + " before it");
        const Anchored& a = it->second;
        if (a.nodes > limits::kAliasNodes - aliasNodes_)
            throw CaseError(where, "the alias " + quoted("*" + name) + " would make the aliases of the file copy more "
                                       "than " + std::to_string(limits::kAliasNodes) +
                                       " values (lists, maps and texts), the most they may copy");
        if (a.nodes > limits::kNodes - nodes_)
            throw CaseError(where, "the alias " + quoted("*" + name) + " would expand the file past " +
                                       std::to_string(limits::kNodes) +
                                       " values (lists, maps and texts, counting every copy an alias makes), the "
                                       "most a case file may hold");
        if (a.node.kind == Node::Kind::Sequence || a.node.kind == Node::Kind::Map) {
            if (open_.size() + 1 + a.height > limits::kDepth)
                throw CaseError(where, "the alias " + quoted("*" + name) + " nests lists and maps deeper than "
                                           + std::to_string(limits::kDepth) + " levels, the most a case file may have");
            if (!open_.empty() && open_.back().height < a.height + 1) open_.back().height = a.height + 1;
        }
        nodes_ += a.nodes;
        aliasNodes_ += a.nodes;
        add(Node(a.node), where);
    }

    /// Places a finished node in the list or map that holds it, or as a document's root.
    void add(Node n, const SourceLocation& where)
    {
        if (open_.empty()) {
            documents_.push_back(std::move(n));
            return;
        }
        Open& o = open_.back();
        if (o.node.kind == Node::Kind::Sequence) {
            if (o.node.items.size() >= limits::kEntries) tooManyEntries(o, where);
            o.node.items.push_back(std::move(n));
        } else if (!o.haveKey) {
            if (o.node.entries.size() >= limits::kEntries) tooManyEntries(o, where);
            o.key = std::move(n);
            o.haveKey = true;
        } else {
            o.node.entries.push_back({std::move(o.key), std::move(n)});
            o.key = Node{};
            o.haveKey = false;
        }
    }

    [[noreturn]] static void tooManyEntries(const Open& o, const SourceLocation& where)
    {
        const bool list = o.node.kind == Node::Kind::Sequence;
        throw CaseError(where, std::string(list ? "the list" : "the map") + " that begins at line "
                                   + std::to_string(o.node.where.line) + " has more than "
                                   + std::to_string(limits::kEntries) + (list ? " items" : " entries")
                                   + ", the most one may have");
    }

    const std::string& file_;
    std::vector<Open> open_;
    std::map<std::string, Anchored> anchors_;
    std::vector<Node> documents_;
    std::size_t nodes_ = 0;       // nodes so far, copies included
    std::size_t aliasNodes_ = 0;  // nodes copied by aliases so far
};

/// The parser, released on every path out.
struct Parser {
    yaml_parser_t p;
    Parser() { yaml_parser_initialize(&p); }
    ~Parser() { yaml_parser_delete(&p); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

/// One event, released on every path out.
struct Event {
    yaml_event_t e{};
    ~Event() { yaml_event_delete(&e); }
};

}  // namespace

std::vector<Node> parseDocuments(const std::string& text, const std::string& file)
{
    if (text.size() > limits::kFileBytes)
        throw CaseError(positionOfByte(text, limits::kFileBytes, file),
                        "the case file is longer than " + std::to_string(limits::kFileBytes >> 20) + " MiB ("
                            + std::to_string(limits::kFileBytes) + " bytes), the most a case file may hold; it "
                            + "goes on past here");
    // A text that begins with a UTF-16 byte-order mark is decoded by the parser, which reports
    // what it cannot read; any other text is UTF-8 and checked here first.
    const bool utf16 =
        text.size() >= 2 && ((text[0] == '\xff' && text[1] == '\xfe') || (text[0] == '\xfe' && text[1] == '\xff'));
    if (!utf16) checkCharacters(text, file);

    Parser parser;
    yaml_parser_set_input_string(&parser.p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    TreeBuilder builder(file);
    for (;;) {
        Event ev;
        if (!yaml_parser_parse(&parser.p, &ev.e)) syntaxError(parser.p, text, file);
        if (!builder.take(ev.e)) break;
    }
    return std::move(builder.documents());
}

}  // namespace qelt::tool
