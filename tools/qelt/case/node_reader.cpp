// The section readers' helpers: kinds, texts, numbers and quantities from the data tree.
#include "case/node_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>

#include "case/limits.h"

namespace qelt::tool {

void Reader::fail(const Node& n, const std::string& text) const { throw CaseError(n.where, text); }

std::string Reader::found(const Node& n)
{
    switch (n.kind) {
    case Node::Kind::Null: return "nothing";
    case Node::Kind::Map: return "a map";
    case Node::Kind::Sequence: return "a list";
    case Node::Kind::Scalar: break;
    }
    return quoted(n.text);
}

void Reader::expectMap(const Node& n, const std::string& what) const
{
    // An explicit empty map `{}` passes, since its kind is Map; a key with nothing after the colon
    // is Null and is refused with "found nothing". expectList treats `[]` in the same way.
    if (!n.isMap()) fail(n, "expected " + what + " (a map of keys), found " + found(n));
}

void Reader::expectList(const Node& n, const std::string& what) const
{
    if (!n.isSequence()) fail(n, "expected " + what + " (a list), found " + found(n));
}

// Stops at the first offending entry in file order. Repeats have to be refused here because
// Node::find returns the first match, so a second value would be ignored without a word.
void Reader::checkKeys(const Node& map, const std::vector<std::string>& allowed, const std::string& what) const
{
    std::set<std::string> seen;
    for (const MapEntry& e : map.entries) {
        if (!e.key.isScalar()) fail(e.key, "expected a key (a name) in " + what + ", found " + found(e.key));
        const std::string& key = e.key.text;
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            fail(e.key, "unknown key " + quoted(key) + " in " + what + "; expected one of: " + joined(allowed));
        if (!seen.insert(key).second) fail(e.key, "key " + quoted(key) + " repeated in " + what);
    }
}

// The reference points into the tree and lives only as long as `map` does. A key with an empty
// value counts as present; the helper that reads the value refuses it. A missing key has no node,
// so the error is placed at the map.
const Node& Reader::require(const Node& map, const std::string& key, const std::string& what) const
{
    const Node* v = map.find(key);
    if (!v) fail(map, "missing required field '" + key + "' in " + what);
    return *v;
}

std::string Reader::text(const Node& n, const std::string& what) const
{
    if (!n.isScalar()) fail(n, "expected " + what + " (a text), found " + found(n));
    return n.text;
}

double numberFromText(const std::string& s, const std::string& what)
{
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod returns 0 for an empty text with `end` at '\0', hence the separate test. "1.5 kg"
    // stops at the space and is refused, and isfinite refuses "inf", "nan" and overflows such as
    // "1e999".
    if (s.empty() || *end != '\0' || !std::isfinite(v))
        throw ValueTextError("expected " + what + " (a number), found " + quoted(s));
    if (std::fabs(v) > limits::kLargestReal)
        throw ValueTextError("expected " + what + " (a number of magnitude at most 1e35, the host's largest value), "
                             "found " + quoted(s));
    return v;
}

double Reader::number(const Node& n, const std::string& what) const
{
    if (!n.isScalar()) fail(n, "expected " + what + " (a number), found " + found(n));
    try {
        return numberFromText(n.text, what);
    } catch (const ValueTextError& e) {
        // Adds the node's position to a message that has none. fail() does not return, so no value
        // is needed after the catch.
        fail(n, e.what());
    }
}

double Reader::nonNegative(const Node& n, const std::string& what) const
{
    const double v = number(n, what);
    if (v < 0) fail(n, "expected " + what + " (a number not below 0), found " + quoted(n.text));
    return v;
}

double Reader::quantity(const Node& n, Quantity kind, const std::string& what) const
{
    if (!n.isScalar()) fail(n, "expected " + what + " (a number with an optional unit), found " + found(n));
    try {
        return parseQuantity(n.text, kind);
    } catch (const UnitError& e) {
        fail(n, what + ": " + e.what());
    }
}

double Reader::positiveQuantity(const Node& n, Quantity kind, const std::string& what) const
{
    const double v = quantity(n, kind, what);
    // Written as !(v > 0) so that a NaN would be refused too; v <= 0 would let it through.
    if (!(v > 0)) fail(n, "expected " + what + " above 0, found " + quoted(n.text));
    return v;
}

double Reader::nonNegativeQuantity(const Node& n, Quantity kind, const std::string& what) const
{
    const double v = quantity(n, kind, what);
    if (v < 0) fail(n, "expected " + what + " not below 0, found " + quoted(n.text));
    return v;
}

std::int64_t Reader::integer(const Node& n, const std::string& what, std::int64_t lo, std::int64_t hi) const
{
    // hi == INT64_MAX means no upper bound, and the message then says "1 or more" instead of
    // printing the huge limit.
    const std::string range =
        hi == INT64_MAX ? std::to_string(lo) + " or more" : std::to_string(lo) + ".." + std::to_string(hi);
    if (!n.isScalar()) fail(n, "expected " + what + " (a whole number, " + range + "), found " + found(n));
    const std::string& s = n.text;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // strtoll sets errno only on failure, so it is cleared beforehand. The ERANGE test matters
    // when hi is INT64_MAX: an overflowing text saturates to that value and would pass v > hi.
    if (s.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
        fail(n, "expected " + what + " (a whole number, " + range + "), found " + quoted(s));
    return v;
}

bool Reader::boolean(const Node& n, const std::string& what) const
{
    // Only these exact lower-case spellings count: "True", "yes" and "1" are refused. Quoting is
    // not looked at, so a quoted "true" is accepted.
    if (n.isScalar() && n.text == "true") return true;
    if (n.isScalar() && n.text == "false") return false;
    fail(n, "expected " + what + " (true or false), found " + found(n));
}

}  // namespace qelt::tool
