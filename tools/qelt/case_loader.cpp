// The case-file reader: YAML text -> Case. The only file that includes yaml-cpp.
//
// Everything in a case file is named; the reader checks every name against what the file
// defines (components, segments, roles, site types, reaction types, keys) and converts units
// while reading. Every problem becomes a CaseError at the line and column of the offending
// node, saying what was expected and what was found.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "case.h"
#include "units.h"

namespace qelt::tool {

namespace {

// The separator goes in front of an item only once `s` holds something, so a single name comes out
// bare and an empty list gives an empty text. Callers whose list may be empty, such as
// `Scope::member`, print "none" themselves instead of calling this.
std::string joined(const std::vector<std::string>& v, const char* sep = ", ") {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : sep) + x;
    return s;
}

// Decides by the first letter, compared with lower-case vowels: "initiator" becomes "an
// initiator", "monomer" becomes "a monomer". The result goes straight into error sentences, so
// role names passed to `member` are given without an article. An empty word falls back to "a ".
std::string article(const std::string& word) {
    return (std::string("aeiou").find(word.empty() ? 'x' : word[0]) != std::string::npos ? "an " : "a ") + word;
}

/// What yaml-cpp's terse syntax messages usually mean in a hand-written file.
std::string syntaxHint(const std::string& msg) {
    // Each hint starts with "; " because `loadCaseFromString` appends it directly to the parser's
    // own message. The left-hand texts must match the beginning of yaml-cpp's messages; if the
    // library words one differently, that hint simply no longer appears and the plain message
    // remains.
    static const std::pair<const char*, const char*> hints[] = {
        {"illegal tab", "; YAML indents with spaces only: replace the tab by spaces"},
        {"end of map flow not found", "; a '{' before this point is not closed by '}'"},
        {"end of sequence flow not found", "; a '[' before this point is not closed by ']'"},
        {"illegal block entry", "; a '- ' list entry where no list can begin (is a '{' or '[' above not closed?)"},
        {"illegal map value", "; a 'key: value' where no map can begin (check the indentation, or quote a value that holds ': ')"},
        {"end of map not found", "; check the indentation of this line and the one above"},
    };
    // `rfind(start, 0)` can match at position 0 only, which makes it a prefix test: text that
    // follows the known phrase does not matter. The first matching entry wins, and no entry is a
    // prefix of another, so their order is free.
    for (const auto& [start, hint] : hints)
        if (msg.rfind(start, 0) == 0) return hint;
    return "";
}

// ---- reading nodes with locations ------------------------------------------------------

class Reader {
public:
    // The reader keeps nothing but the file name, which it puts into each location it reports. It
    // has no position of its own: a node's mark supplies line and column, so its checks can run in
    // whatever order the sections need.
    explicit Reader(std::string file) : file_(std::move(file)) {}

    SourceLocation at(const YAML::Node& n) const {
        const YAML::Mark m = n.Mark();
        if (m.is_null()) return {file_, 0, 0};
        return {file_, m.line + 1, m.column + 1};
    }
    // Same conversion for a bare mark, needed where yaml-cpp throws: its exceptions carry a mark
    // but no node.
    SourceLocation at(const YAML::Mark& m) const {
        if (m.is_null()) return {file_, 0, 0};
        return {file_, m.line + 1, m.column + 1};
    }

    // Marked `[[noreturn]]` so that functions such as `quantity` and `boolean` may end in a call
    // to it without a return value. Code after a failed check can therefore rely on the check
    // having held.
    [[noreturn]] void fail(const YAML::Node& n, const std::string& text) const { throw CaseError(at(n), text); }

    static std::string found(const YAML::Node& n) {
        // `IsDefined` has to be asked first. Looking up a missing key in a const node gives an
        // invalid node, and asking such a node for its type throws a yaml-cpp exception instead of
        // answering. A key written with no value is defined but null, and reads as "nothing" too.
        if (!n.IsDefined() || n.IsNull()) return "nothing";
        if (n.IsMap()) return "a map";
        if (n.IsSequence()) return "a list";
        return quoted(n.Scalar());
    }

    /// A text in quotes, with control characters (which a terminal would swallow) spelled out.
    static std::string quoted(const std::string& s) {
        std::string q = "'";
        // The loop variable is unsigned so that bytes of UTF-8 text, 0x80 and up, do not turn
        // negative and fall under the `< 0x20` test. They pass through unchanged, while a carriage
        // return, for example, is spelled \x0d.
        for (unsigned char ch : s) {
            if (ch == '\t') q += "\\t";
            else if (ch < 0x20 || ch == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", ch);
                q += buf;
            } else q += static_cast<char>(ch);
        }
        return q + "'";
    }

    // Also catches a key with nothing after it, which parses as null and is reported as "found
    // nothing". Run it before `checkKeys`: iterating over a scalar yields no entries, so a wrong
    // kind of node would pass the key check without a word.
    void expectMap(const YAML::Node& n, const std::string& what) const {
        if (!n.IsMap()) fail(n, "expected " + what + " (a map of keys), found " + found(n));
    }
    void expectList(const YAML::Node& n, const std::string& what) const {
        if (!n.IsSequence()) fail(n, "expected " + what + " (a list), found " + found(n));
    }

    /// Rejects keys outside `allowed` and repeated keys.
    void checkKeys(const YAML::Node& map, const std::vector<std::string>& allowed, const std::string& what) const {
        // A YAML map can hold the same key twice and iteration shows both entries, whereas a
        // lookup by key returns just one of them. The set is what makes the second one visible,
        // and the error points at that second key.
        std::set<std::string> seen;
        for (const auto& kv : map) {
            if (!kv.first.IsScalar())
                throw CaseError(at(kv.first), "expected a key (a name) in " + what + ", found " + found(kv.first));
            const std::string key = kv.first.Scalar();
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                throw CaseError(at(kv.first), "unknown key '" + key + "' in " + what + "; expected one of: " +
                                                  joined(allowed));
            if (!seen.insert(key).second) throw CaseError(at(kv.first), "key '" + key + "' repeated in " + what);
        }
    }

    /// The value of a required key.
    YAML::Node require(const YAML::Node& map, const std::string& key, const std::string& what) const {
        // The lookup goes through a const node, so a missing key does not alter the map. A key
        // that is present but empty passes here, since it is defined; the typed reader that gets
        // the value next then rejects it as "nothing". A missing key is reported at the position
        // of the enclosing map, as it has none of its own.
        const YAML::Node v = map[key];
        if (!v.IsDefined()) fail(map, "missing required field '" + key + "' in " + what);
        return v;
    }

    std::string text(const YAML::Node& n, const std::string& what) const {
        if (!n.IsScalar()) fail(n, "expected " + what + " (a text), found " + found(n));
        return n.Scalar();
    }

    double number(const YAML::Node& n, const std::string& what) const {
        if (!n.IsScalar()) fail(n, "expected " + what + " (a number), found " + found(n));
        const std::string& s = n.Scalar();
        char* end = nullptr;
        // `strtod` stops at the first character it cannot use, and `*end` must then be the end of
        // the text: "1e3" is accepted, "5 mol" is not. An empty text would satisfy that test as
        // well, so it is refused separately. "nan", "inf" and an overflowing "1e400" parse but
        // fail `isfinite`.
        const double v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end != '\0' || !std::isfinite(v))
            fail(n, "expected " + what + " (a number), found " + Reader::quoted(s));
        return v;
    }

    double nonNegative(const YAML::Node& n, const std::string& what) const {
        const double v = number(n, what);
        if (v < 0) fail(n, "expected " + what + " (a number not below 0), found " + Reader::quoted(n.Scalar()));
        return v;
    }

    double quantity(const YAML::Node& n, Quantity kind, const std::string& what) const {
        if (!n.IsScalar()) fail(n, "expected " + what + " (a number with an optional unit), found " + found(n));
        // `parseQuantity` knows units but not files. Its `UnitError` is caught here and thrown
        // again as a `CaseError` that adds the field's description and the node's position, so no
        // `UnitError` from it leaves the reader.
        try {
            return parseQuantity(n.Scalar(), kind);
        } catch (const UnitError& e) {
            fail(n, what + ": " + e.what());
        }
    }

    double positiveQuantity(const YAML::Node& n, Quantity kind, const std::string& what) const {
        const double v = quantity(n, kind, what);
        // Written as `!(v > 0)` rather than `v <= 0` so that a NaN would be refused too. The
        // message quotes the text from the file, not the converted value, which could be in
        // another unit than the one the user wrote.
        if (!(v > 0)) fail(n, "expected " + what + " above 0, found " + Reader::quoted(n.Scalar()));
        return v;
    }

    double nonNegativeQuantity(const YAML::Node& n, Quantity kind, const std::string& what) const {
        const double v = quantity(n, kind, what);
        if (v < 0) fail(n, "expected " + what + " not below 0, found " + Reader::quoted(n.Scalar()));
        return v;
    }

    std::int64_t integer(const YAML::Node& n, const std::string& what, std::int64_t lo, std::int64_t hi) const {
        // An upper limit of INT64_MAX means "no limit" to callers, so the message says "1 or more"
        // instead of printing a nineteen-digit number. With both limits it reads, for example,
        // "1..1000".
        const std::string range = hi == INT64_MAX ? std::to_string(lo) + " or more"
                                                  : std::to_string(lo) + ".." + std::to_string(hi);
        if (!n.IsScalar()) fail(n, "expected " + what + " (a whole number, " + range + "), found " + found(n));
        const std::string& s = n.Scalar();
        char* end = nullptr;
        // `strtoll` sets `errno` on overflow but does not clear it on success, so a value left by
        // an earlier call would make a good number look out of range. Clearing it just before the
        // call is required.
        errno = 0;
        // Base 10 is fixed, so "010" is ten and "0x10" stops at the x and is refused. "2.0" and
        // "1e3" are refused as well: a whole number must be written as plain digits with an
        // optional sign.
        const long long v = std::strtoll(s.c_str(), &end, 10);
        if (s.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
            fail(n, "expected " + what + " (a whole number, " + range + "), found " + Reader::quoted(s));
        return v;
    }

    bool boolean(const YAML::Node& n, const std::string& what) const {
        // Works on the scalar's text, so only the exact spellings `true` and `false` count. Other
        // YAML habits such as `yes`, `on` or `True` are errors, and a quoted "true" is accepted,
        // because quotes are not part of the scalar.
        if (n.IsScalar() && n.Scalar() == "true") return true;
        if (n.IsScalar() && n.Scalar() == "false") return false;
        fail(n, "expected " + what + " (true or false), found " + found(n));
    }

    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// ---- the case being read: names defined so far -------------------------------------------

struct Scope {
    // Both members are references, so a `Scope` must not outlive the reader and the case it was
    // made from. A `const Scope&` still lets the section readers write to the case through `c`,
    // and each name check sees what has been read up to that moment. The order of sections in
    // `readCase` depends on this.
    const Reader& in;
    Case& c;

    /// A defined component name.
    std::string component(const YAML::Node& n, const std::string& what) const {
        // Returns the name, not a pointer, so results stay valid while the case is still growing.
        // The error lists the components defined so far, which by the time a `Scope` is used is
        // the complete list.
        const std::string name = in.text(n, what);
        if (!c.findComponent(name)) {
            std::vector<std::string> names;
            for (const auto& comp : c.components) names.push_back(comp.name);
            in.fail(n, "unknown component '" + name + "'; expected one of the components: " + joined(names));
        }
        return name;
    }

    /// A component that has the role `role` (one of `members`).
    std::string member(const YAML::Node& n, const std::vector<std::string>& members, const std::string& role,
                       const std::string& roleList) const {
        // Two steps give two different messages: a name that is no component at all gets the list
        // of components, while a component without the role gets the list of those that have it. A
        // misspelling and a forgotten role entry can thus be told apart.
        const std::string name = component(n, article(role));
        if (std::find(members.begin(), members.end(), name) == members.end())
            in.fail(n, "component '" + name + "' is not " + article(role) + "; " + roleList + ": " +
                           (members.empty() ? std::string("none") : joined(members)));
        return name;
    }

    std::int64_t site(const YAML::Node& n, const std::string& what) const {
        // Read from the case at each call, so the polymer section must have been read before any
        // site type is checked. Until then the count is not the one from the file.
        const std::int64_t nSite = c.polymer.nSite;
        if (!n.IsScalar()) in.fail(n, "expected " + what + " (a site type, 1.." + std::to_string(nSite) + "), found " +
                                          Reader::found(n));
        const std::string& s = n.Scalar();
        char* end = nullptr;
        // No `errno` check is needed: on overflow `strtoll` returns the largest or smallest value
        // it can hold, and both lie outside 1..`nSite`, as `readPolymer` limits `nSite` to 1000.
        // The range test below then reports the text as written. Site types stay 1-based in the
        // case.
        const long long v = std::strtoll(s.c_str(), &end, 10);
        if (s.empty() || *end != '\0')
            in.fail(n, "expected " + what + " (a site type, 1.." + std::to_string(nSite) + "), found " + Reader::quoted(s));
        if (v < 1 || v > nSite)
            in.fail(n, "site type " + s + " is outside 1.." + std::to_string(nSite) + " (the polymer has " +
                           std::to_string(nSite) + (nSite == 1 ? " site type)" : " site types)"));
        return v;
    }

    std::vector<std::string> monomers() const {
        std::vector<std::string> v;
        for (const auto& m : c.roles.monomers) v.push_back(m.monomer);
        return v;
    }
    // Holds the segments that some monomer forms, which can be fewer than the polymer's segments.
    // Reactions are checked against this list, attribute values against `polymer.segments`. Two
    // monomers may share a segment, and it then appears twice here, which does not disturb the
    // membership test.
    std::vector<std::string> segments() const {
        std::vector<std::string> v;
        for (const auto& m : c.roles.monomers) v.push_back(m.segment);
        return v;
    }
};

// ---- reaction families: an explicit registry of builders -----------------------------------

enum class Field {
    // The three agent fields share the case-file key "agent" and fill the same member of
    // `Reaction`. They are separate values because each one is checked against a different role
    // list in `readFamily`.
    Site, PartnerSite, ToSite, AssociatedInitiator, Initiator, CoInitiator, Monomer, Segment, PartnerSegment,
    ExchangeAgent, TransferAgent, TerminatingAgent,
};
// `InitiatorYield` and `AgentOrder` both read the key "order", but as a whole number from 1 up and
// as a number not below 0 respectively. One family must not list both, as a single entry would
// then feed both.
enum class Option { InitiatorYield, AgentOrder, UsesCoInitiator, CionYield, WithCion, FormsP0, AssociationOption };

// These keys serve twice in `readFamily`, for the list of allowed keys and for the lookup, so a
// spelling changed here changes both together. The switch has no default, which lets a compiler
// warn when a new enumerator lacks a case; "?" is reached only by a value outside the enum.
const char* fieldKey(Field f) {
    switch (f) {
        case Field::Site: return "site";
        case Field::PartnerSite: return "partner-site";
        case Field::ToSite: return "to-site";
        case Field::AssociatedInitiator: return "associated-initiator";
        case Field::Initiator: return "initiator";
        case Field::CoInitiator: return "co-initiator";
        case Field::Monomer: return "monomer";
        case Field::Segment: return "segment";
        case Field::PartnerSegment: return "partner-segment";
        case Field::ExchangeAgent:
        case Field::TransferAgent:
        case Field::TerminatingAgent: return "agent";
    }
    return "?";
}

const char* optionKey(Option o) {
    switch (o) {
        case Option::InitiatorYield:
        case Option::AgentOrder: return "order";
        case Option::UsesCoInitiator: return "uses-co-initiator";
        case Option::CionYield: return "cion-number";
        case Option::WithCion: return "with-cion";
        case Option::FormsP0: return "forms-p0";
        case Option::AssociationOption: return "option";
    }
    return "?";
}

/// What a reaction family reads: its index fields, whether it has a reverse constant, its
/// options. InitDissoc's order has no default and is required.
struct FamilyDescriptor {
    ReactionType type;
    // Each field listed here is required in the reaction's map, and the fields are read in this
    // order, so with several mistakes the first one listed is reported first.
    std::vector<Field> fields;
    bool reversible;
    // Options may be left out, in which case the reaction keeps the value `makeReaction` gave it.
    // An option that a family does not list is an unknown key there.
    std::vector<Option> options;
};

const std::vector<FamilyDescriptor>& familyDescriptors() {
    using F = Field;
    using O = Option;
    using T = ReactionType;
    // A function-local static, built on first use and kept until the program ends. That lifetime
    // matters: the builders made by `standardReactions` hold references to these elements. To add
    // a family, add a row here; new code in `readFamily` is needed only when the family uses a new
    // field or option.
    static const std::vector<FamilyDescriptor> d{
        {T::InitDissoc, {F::AssociatedInitiator, F::Initiator}, true, {O::InitiatorYield}},
        {T::IonFormation, {F::Site, F::Initiator, F::CoInitiator}, true, {O::UsesCoInitiator, O::CionYield}},
        {T::DirectInitiation, {F::Site, F::Initiator, F::Monomer}, false, {O::CionYield}},
        {T::InitiationP0, {F::Site, F::Monomer}, false, {}},
        {T::InitiationPT0, {F::Site, F::Monomer}, false, {}},
        {T::Propagation, {F::Site, F::Segment, F::Monomer}, false, {}},
        {T::Association, {F::Site, F::Segment}, true, {O::AssociationOption}},
        {T::EndExchange, {F::Site, F::Segment, F::PartnerSite, F::PartnerSegment}, false, {}},
        {T::AgentSiteConversion, {F::Site, F::Segment, F::ToSite, F::ExchangeAgent}, true, {O::FormsP0}},
        {T::SiteConversion, {F::Site, F::Segment, F::ToSite}, true, {O::WithCion}},
        {T::SpontaneousTransfer, {F::Site, F::Segment}, false, {}},
        {T::TransferToMonomer, {F::Site, F::Segment, F::Monomer}, false, {}},
        {T::TransferToMonomerSite, {F::Site, F::Segment, F::ToSite, F::Monomer}, false, {}},
        {T::TransferToAgent, {F::Site, F::Segment, F::TransferAgent}, false, {O::AgentOrder}},
        {T::TerminationCion, {F::Site, F::Segment}, false, {O::WithCion}},
        {T::TerminationAgent, {F::Site, F::Segment, F::TerminatingAgent}, false, {O::AgentOrder}},
        {T::Coupling, {F::Site, F::PartnerSite, F::ToSite}, true, {}},
    };
    return d;
}

/// Reads one reaction of a family from its map node.
using ReactionBuilder = std::function<Reaction(const YAML::Node&, const Scope&)>;

/// Reaction families by case-file name. An object, built where it is used.
class ReactionRegistry {
public:
    // Adding a name a second time replaces the earlier builder.
    void add(const std::string& name, ReactionBuilder builder) { builders_[name] = std::move(builder); }
    // The pointer goes into the map and stays good as long as the registry lives and the entry is
    // not replaced. Null means an unknown name, which the caller turns into an error with the list
    // from `names`.
    const ReactionBuilder* find(const std::string& name) const {
        auto it = builders_.find(name);
        return it == builders_.end() ? nullptr : &it->second;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        // Walks the reaction types in their own order instead of the map's alphabetical one, so
        // the error message lists them in that order. A builder added under a name that is not a
        // reaction type's would be found by `find` but not be listed.
        for (ReactionType t : allReactionTypes())
            if (builders_.count(reactionTypeName(t))) v.emplace_back(reactionTypeName(t));
        return v;
    }

private:
    std::map<std::string, ReactionBuilder> builders_;
};

Reaction readFamily(const FamilyDescriptor& fam, const YAML::Node& n, const Scope& s) {
    const Reader& in = s.in;
    const std::string what = article(std::string(reactionTypeName(fam.type)) + " reaction");
    // The allowed keys are put together from the same descriptor that drives the reading below.
    // For a family without a reverse constant, "reverse" is therefore an unknown key and is
    // reported, not silently ignored. The same holds for a "monomer" given to a family that has no
    // such field.
    std::vector<std::string> keys{"type"};
    for (Field f : fam.fields) keys.emplace_back(fieldKey(f));
    keys.insert(keys.end(), {"k0", "E", "Tref"});
    if (fam.reversible) keys.emplace_back("reverse");
    for (Option o : fam.options) keys.emplace_back(optionKey(o));
    in.checkKeys(n, keys, what);

    // The reaction starts with the values set for its type, and the code below overwrites only
    // what the file gives. Fields the family does not read keep these values, so they are equal
    // for two reactions of one family and do not affect `reactionKey`.
    Reaction r = makeReaction(fam.type);
    r.where = in.at(n);
    const Roles& roles = s.c.roles;
    for (Field f : fam.fields) {
        const std::string key = fieldKey(f);
        const YAML::Node v = in.require(n, key, what);
        switch (f) {
            case Field::Site: r.site = s.site(v, "the site type"); break;
            case Field::PartnerSite: r.partnerSite = s.site(v, "the partner's site type"); break;
            case Field::ToSite: r.toSite = s.site(v, "the new site type"); break;
            case Field::AssociatedInitiator:
                r.associatedInitiator = s.member(v, roles.associatedInitiators, "associated initiator",
                                                 "the associated initiators are");
                break;
            case Field::Initiator: r.initiator = s.member(v, roles.initiators, "initiator", "the initiators are"); break;
            case Field::CoInitiator:
                r.coInitiator = s.member(v, roles.coInitiators, "co-initiator", "the co-initiators are");
                break;
            // `monomers()` returns a temporary vector, which lives until the end of this full
            // call. `member` returns a name by value, so nothing refers to the temporary
            // afterwards.
            case Field::Monomer: r.monomer = s.member(v, s.monomers(), "monomer", "the monomers are"); break;
            case Field::Segment: r.segment = s.member(v, s.segments(), "segment", "the monomers' segments are"); break;
            case Field::PartnerSegment:
                r.partnerSegment = s.member(v, s.segments(), "segment", "the monomers' segments are");
                break;
            case Field::ExchangeAgent:
                r.agent = s.member(v, roles.exchangeAgents, "exchange agent", "the exchange agents are");
                break;
            case Field::TransferAgent:
                r.agent = s.member(v, roles.transferAgents, "transfer agent", "the transfer agents are");
                break;
            case Field::TerminatingAgent:
                r.agent = s.member(v, roles.terminatingAgents, "terminating agent", "the terminating agents are");
                break;
        }
    }

    // `k0` is required and is a plain number: a unit after it is an error. The activation energy
    // and reference temperature go through `quantity`, so they may carry one.
    r.forward.k0 = in.nonNegative(in.require(n, "k0", what), "the pre-exponential factor k0");
    if (n["E"]) r.forward.E = in.quantity(n["E"], Quantity::ActivationEnergy, "the activation energy E");
    if (n["Tref"]) r.Tref = in.positiveQuantity(n["Tref"], Quantity::Temperature, "the reference temperature Tref");
    // The reverse block may be absent, and then the reverse constant stays as `makeReaction` left
    // it. Once the block is given, its `k0` is required, so a reverse activation energy cannot
    // stand alone. There is no reverse Tref: that key is refused inside the block.
    if (fam.reversible && n["reverse"]) {
        const YAML::Node rev = n["reverse"];
        const std::string rwhat = "the reverse constant of " + what;
        in.expectMap(rev, rwhat);
        in.checkKeys(rev, {"k0", "E"}, rwhat);
        r.reverse.k0 = in.nonNegative(in.require(rev, "k0", rwhat), "the reverse pre-exponential factor k0");
        if (rev["E"]) r.reverse.E = in.quantity(rev["E"], Quantity::ActivationEnergy, "the reverse activation energy E");
    }

    for (Option o : fam.options) {
        const YAML::Node v = n[optionKey(o)];
        if (!v) {
            // `require` serves here just to throw its usual "missing required field" message: `v`
            // was undefined, so the lookup of the same key fails for certain. The `continue` below
            // is thus reached by the other options alone.
            if (o == Option::InitiatorYield) in.require(n, "order", what);
            continue;
        }
        switch (o) {
            case Option::InitiatorYield:
                r.initiatorYield = in.integer(v, "the number of initiators formed per associated initiator", 1, INT64_MAX);
                break;
            case Option::AgentOrder: r.agentOrder = in.nonNegative(v, "the order in the agent"); break;
            case Option::UsesCoInitiator: r.usesCoInitiator = in.boolean(v, "uses-co-initiator"); break;
            case Option::CionYield: r.cionYield = in.integer(v, "the number of counter-ions formed", 0, INT64_MAX); break;
            case Option::WithCion: r.withCion = in.boolean(v, "with-cion"); break;
            case Option::FormsP0: r.formsP0 = in.boolean(v, "forms-p0"); break;
            case Option::AssociationOption: r.associationOption = in.integer(v, "the association option", 0, INT64_MAX); break;
        }
    }
    return r;
}

ReactionRegistry standardReactions() {
    // Builders are made from the descriptor table, so the registry and the table cannot disagree
    // on which families exist. The lambda captures `fam` by reference, which remains valid after
    // the loop because it refers to an element of the static table, not to a copy.
    ReactionRegistry reg;
    for (const FamilyDescriptor& fam : familyDescriptors())
        reg.add(reactionTypeName(fam.type),
                [&fam](const YAML::Node& n, const Scope& s) { return readFamily(fam, n, s); });
    return reg;
}

/// The table element or list entry a reaction addresses, for finding repeats.
std::string reactionKey(const Reaction& r) {
    // Rate constants and options are left out on purpose: two reactions that differ only in `k0`
    // or in `order` address the same entry and count as a repeat. The bars keep neighbouring
    // numbers apart: site 1 with partner 12 gives "1|12", site 11 with partner 2 gives "11|2";
    // without them both would be "112".
    std::ostringstream k;
    k << reactionTypeName(r.type) << '|' << r.site << '|' << r.partnerSite << '|' << r.toSite << '|'
      << r.associatedInitiator << '|' << r.initiator << '|' << r.coInitiator << '|' << r.monomer << '|' << r.segment
      << '|' << r.partnerSegment << '|' << r.agent;
    return k.str();
}

// ---- sections -------------------------------------------------------------------------------

void readComponents(const YAML::Node& list, const Reader& in, Case& c) {
    in.expectList(list, "the components");
    for (const auto& n : list) {
        in.expectMap(n, "a component");
        in.checkKeys(n, {"name", "MW", "molar-volume"}, "a component");
        Component comp;
        comp.where = in.at(n);
        comp.name = in.text(in.require(n, "name", "a component"), "the component name");
        // Compared with the components read so far, before this one is added, so the error points
        // at the second definition. Later sections refer to components by name alone, which is why
        // names must be unique.
        if (c.findComponent(comp.name)) in.fail(n["name"], "component '" + comp.name + "' defined twice");
        // From here on the messages can name the component, since its name has been read. That is
        // the reason for reading `name` first.
        comp.molWeight = in.positiveQuantity(in.require(n, "MW", "component '" + comp.name + "'"),
                                             Quantity::MolWeight, "the molecular weight");
        if (n["molar-volume"])
            comp.molarVolume = in.positiveQuantity(n["molar-volume"], Quantity::MolarVolume, "the molar volume");
        c.components.push_back(comp);
    }
    // Reported at the list itself, because there is no entry to point at.
    if (c.components.empty()) in.fail(list, "expected at least one component, found an empty list");
}

// Keeps the order of the file. For the polymer's segments this order matters: `segmentPosition`
// takes an index from it, and the site and pair layouts in `attributeValues` are built on that
// index. An empty list is accepted here; callers that need an entry check for it themselves.
std::vector<std::string> componentList(const YAML::Node& n, const Scope& s, const std::string& what) {
    s.in.expectList(n, what);
    std::vector<std::string> names;
    for (const auto& item : n) {
        const std::string name = s.component(item, "a component name");
        if (std::find(names.begin(), names.end(), name) != names.end())
            s.in.fail(item, "component '" + name + "' listed twice in " + what);
        names.push_back(name);
    }
    return names;
}

void readPolymer(const YAML::Node& n, const Scope& s) {
    const Reader& in = s.in;
    Polymer& p = s.c.polymer;
    in.expectMap(n, "the polymer");
    in.checkKeys(n, {"component", "segments", "site-types", "attributes", "omit-attributes"}, "the polymer");
    p.component = s.component(in.require(n, "component", "the polymer"), "the polymer component");
    const YAML::Node segs = in.require(n, "segments", "the polymer");
    p.segments = componentList(segs, s, "the polymer's segments");
    if (p.segments.empty()) in.fail(segs, "expected at least one segment, found an empty list");
    // The upper limit keeps the sizes derived from the site count small, since attribute arrays
    // are allocated with `nSite` as a factor. The lower limit guarantees that site type 1 exists.
    p.nSite = in.integer(in.require(n, "site-types", "the polymer"), "the number of site types", 1, 1000);

    // Used for both the chosen and the omitted attributes, so both accept the same names: those in
    // `defaultPolymerAttributes`. That function is at once the default and the full set of known
    // names, so the file can narrow or reorder the attributes but not invent one.
    const auto attributeNames = [&](const YAML::Node& list, const std::string& what) {
        in.expectList(list, what);
        std::vector<std::string> names;
        std::vector<std::string> known = defaultPolymerAttributes();
        for (const auto& item : list) {
            const std::string a = in.text(item, "an attribute name");
            if (std::find(known.begin(), known.end(), a) == known.end())
                in.fail(item, "unknown polymer attribute '" + a + "'; expected one of: " + joined(known));
            if (std::find(names.begin(), names.end(), a) != names.end())
                in.fail(item, "attribute '" + a + "' listed twice in " + what);
            names.push_back(a);
        }
        return names;
    };
    p.attributes = n["attributes"] ? attributeNames(n["attributes"], "the polymer's attributes")
                                   : defaultPolymerAttributes();
    // Omission works on whichever list was settled just above. With no `attributes` key it takes
    // names out of the defaults; with one, out of the given list. Omitting a known attribute that
    // the list does not hold changes nothing.
    if (n["omit-attributes"]) {
        for (const auto& a : attributeNames(n["omit-attributes"], "the omitted attributes"))
            p.attributes.erase(std::remove(p.attributes.begin(), p.attributes.end(), a), p.attributes.end());
    }
}

void readRoles(const YAML::Node& n, const Scope& s) {
    const Reader& in = s.in;
    Roles& r = s.c.roles;
    in.expectMap(n, "the roles");
    in.checkKeys(n,
                 {"associated-initiators", "initiators", "co-initiators", "monomers", "exchange-agents",
                  "transfer-agents", "terminating-agents"},
                 "the roles");
    // A role key that is absent leaves its list as it was in the case. Only a reaction that needs
    // the role then complains, through `member`.
    const auto list = [&](const char* key, std::vector<std::string>& out) {
        if (n[key]) out = componentList(n[key], s, std::string("the ") + key);
    };
    list("associated-initiators", r.associatedInitiators);
    list("initiators", r.initiators);
    list("co-initiators", r.coInitiators);
    list("exchange-agents", r.exchangeAgents);
    list("transfer-agents", r.transferAgents);
    list("terminating-agents", r.terminatingAgents);
    if (n["monomers"]) {
        const YAML::Node mons = n["monomers"];
        in.expectList(mons, "the monomers");
        for (const auto& m : mons) {
            in.expectMap(m, "a monomer");
            in.checkKeys(m, {"monomer", "segment"}, "a monomer");
            MonomerRole role;
            role.monomer = s.component(in.require(m, "monomer", "a monomer"), "the monomer");
            const YAML::Node seg = in.require(m, "segment", "monomer '" + role.monomer + "'");
            // Checked against the polymer's segments, so `readPolymer` must have run. It also
            // makes sure that each segment in `Scope::segments` has a position in the polymer's
            // list.
            role.segment = s.member(seg, s.c.polymer.segments, "segment of the polymer", "the polymer's segments are");
            // Only the monomer must be unique. Two monomers may form the same segment, and nothing
            // is reported for that.
            for (const auto& other : r.monomers)
                if (other.monomer == role.monomer) in.fail(m["monomer"], "monomer '" + role.monomer + "' listed twice");
            r.monomers.push_back(role);
        }
    }
    // `readStream` decides which attributes a component may carry by asking first whether it is
    // the polymer, then whether it is an initiator. Forbidding the overlap keeps that answer
    // unique. The loop body runs only when `initiators` was given, so the node used for the
    // location exists.
    for (const auto& init : r.initiators)
        if (init == s.c.polymer.component) in.fail(n["initiators"], "the polymer component cannot be an initiator");
}

void readReactions(const YAML::Node& list, const Scope& s) {
    const Reader& in = s.in;
    in.expectList(list, "the reactions");
    const ReactionRegistry registry = standardReactions();
    // Holds the line of the first reaction for each key, so the message can point to the earlier
    // one while its own location is that of the repeat.
    std::map<std::string, int> seen;  // reaction key -> line
    for (const auto& n : list) {
        in.expectMap(n, "a reaction");
        // The type is read before the other keys are checked, because which keys are allowed
        // depends on the family. A mistyped `type` value is therefore reported before any wrong
        // key in the same entry.
        const YAML::Node typeNode = in.require(n, "type", "a reaction");
        const std::string type = in.text(typeNode, "the reaction type");
        const ReactionBuilder* build = registry.find(type);
        if (!build)
            in.fail(typeNode, "unknown reaction type '" + type + "'; expected one of: " + joined(registry.names()));
        // The reaction is fully read and checked before the search for repeats, so the key is
        // built from valid names and site numbers only.
        Reaction r = (*build)(n, s);
        // `emplace` leaves an existing entry alone, so on a repeat `it` still refers to the first
        // reaction and `it->second` is its line.
        const auto [it, fresh] = seen.emplace(reactionKey(r), r.where.line);
        if (!fresh)
            in.fail(n, std::string("this ") + type + " reaction names the same sites and components as the one at line " +
                           std::to_string(it->second));
        s.c.reactions.push_back(r);
    }
}

PhaseKind phaseFromName(const YAML::Node& n, const Reader& in) {
    const std::string name = in.text(n, "a phase");
    // Compares with `phaseName`, which also supplies the keys looked up in `readStream`. The list
    // in the error text below is written out by hand and has to be kept in step with these four.
    for (PhaseKind k : {PhaseKind::Vapor, PhaseKind::Liquid, PhaseKind::Liquid1, PhaseKind::Liquid2})
        if (name == phaseName(k)) return k;
    in.fail(n, "unknown phase '" + name + "'; expected one of: vapor, liquid, liquid-1, liquid-2");
}

void readReactionPhase(const YAML::Node& n, const Scope& s) {
    const Reader& in = s.in;
    in.expectMap(n, "the reaction phase");
    in.checkKeys(n, {"phase", "no-phase-warning", "use-total-liquid"}, "the reaction phase");
    PhaseSelection& p = s.c.phase;
    // The three keys are independent, and one that is missing leaves the default in
    // `PhaseSelection`. An empty map is therefore valid and changes nothing.
    if (n["phase"]) p.phase = phaseFromName(n["phase"], in);
    if (n["no-phase-warning"]) p.noPhaseWarning = in.boolean(n["no-phase-warning"], "no-phase-warning");
    if (n["use-total-liquid"]) p.useTotalLiquid = in.boolean(n["use-total-liquid"], "use-total-liquid");
}

/// A site-resolved value: a list of nSite values, or one value when there is one site type.
std::vector<double> siteValues(const YAML::Node& n, const Scope& s, const std::string& what) {
    const std::int64_t nSite = s.c.polymer.nSite;
    // The short form applies with one site type only. With three, a lone 0.5 is refused instead of
    // being spread over the sites, and the message asks for a list of 3 values. With one site
    // type, a list holding a single value works as well.
    if (n.IsScalar() && nSite == 1) return {s.in.nonNegative(n, what)};
    if (!n.IsSequence() || static_cast<std::int64_t>(n.size()) != nSite)
        s.in.fail(n, "expected " + what + " as a list of " + std::to_string(nSite) + " value" + (nSite == 1 ? "" : "s") +
                         " (one per site type), found " +
                         (n.IsSequence() ? "a list of " + std::to_string(n.size()) : Reader::found(n)));
    std::vector<double> v;
    for (const auto& item : n) v.push_back(s.in.nonNegative(item, what));
    return v;
}

std::size_t segmentPosition(const YAML::Node& key, const Scope& s) {
    // Returns a 0-based position in the polymer's segment order. `member` has already thrown if
    // the name is not in the list, so the search cannot end at `end()`. Passing the key node keeps
    // the error location on the segment name.
    const auto& segs = s.c.polymer.segments;
    const std::string name = s.member(key, segs, "segment of the polymer", "the polymer's segments are");
    return static_cast<std::size_t>(std::find(segs.begin(), segs.end(), name) - segs.begin());
}

std::vector<double> attributeValues(const YAML::Node& n, AttributeShape shape, const Scope& s, const std::string& what) {
    const Reader& in = s.in;
    const auto nPolySeg = static_cast<std::int64_t>(s.c.polymer.segments.size());
    const std::int64_t nSite = s.c.polymer.nSite;
    // The array gets its full length from the shape and starts at zero, so a segment or pair the
    // file does not mention counts as 0 and is not an error. Site lists differ: `siteValues`
    // insists on one value for each site type.
    std::vector<double> v(static_cast<std::size_t>(attributeLength(shape, nPolySeg, nSite)), 0.0);
    switch (shape) {
        case AttributeShape::Scalar: v[0] = in.nonNegative(n, what); break;
        case AttributeShape::Site: v = siteValues(n, s, what); break;
        case AttributeShape::Segment:
            in.expectMap(n, what + " by segment");
            for (const auto& kv : n) v[segmentPosition(kv.first, s)] = in.nonNegative(kv.second, what);
            break;
        case AttributeShape::SegmentSite:
            in.expectMap(n, what + " by segment");
            for (const auto& kv : n) {
                const std::size_t p = segmentPosition(kv.first, s);
                const auto sites = siteValues(kv.second, s, what);
                // Segments run fastest, then sites: all segments for site 1, then all for site 2.
                // With 2 segments and 3 site types, the second segment (p = 1) at the third site
                // (m = 2) goes to 1 + 2 * 2 = 5, the last of 6. `siteValues` returned exactly
                // `nSite` values, so the read index stays in range.
                for (std::int64_t m = 0; m < nSite; ++m)
                    v[p + static_cast<std::size_t>(nPolySeg * m)] = sites[static_cast<std::size_t>(m)];
            }
            break;
        case AttributeShape::SegmentPair:
            in.expectMap(n, what + " by pair of segments");
            for (const auto& kv : n) {
                const std::size_t a = segmentPosition(kv.first, s);
                in.expectMap(kv.second, what + " by second segment");
                for (const auto& kv2 : kv.second) {
                    const std::size_t b = segmentPosition(kv2.first, s);
                    // upper triangle, row by row: (1,1), (1,2), ..., (1,n), (2,2), ...
                    const auto lo = static_cast<std::int64_t>(std::min(a, b)) + 1;
                    const auto hi = static_cast<std::int64_t>(std::max(a, b)) + 1;
                    // Gives the 1-based place in that triangle. With 3 segments and the pair (3,
                    // 2), lo = 2 and hi = 3: (3 - 3) + (2 * 3 - 1 * 2 / 2) = 5, stored at index 4.
                    // The pair (1, 1) gives (1 - 3) + (3 - 0) = 1. Taking min and max first makes
                    // "3 under 2" and "2 under 3" address the same element.
                    const std::int64_t idx = (hi - nPolySeg) + (lo * nPolySeg - (lo - 1) * lo / 2);
                    v[static_cast<std::size_t>(idx - 1)] = in.nonNegative(kv2.second, what);
                }
            }
            break;
    }
    return v;
}

void readPhaseState(const YAML::Node& n, const std::string& name, const Scope& s, PhaseState& p) {
    const Reader& in = s.in;
    const std::string what = "the " + name + " phase";
    in.expectMap(n, what);
    in.checkKeys(n, {"fraction", "volume", "molar-volume", "composition"}, what);
    // Both the fraction and the volume are required even for a phase that holds nothing, and both
    // may be 0. Only the molar volume, when given, must be above 0.
    p.fraction = in.nonNegative(in.require(n, "fraction", what), "the phase fraction");
    if (p.fraction > 1) in.fail(n["fraction"], "expected the phase fraction (0..1), found " + Reader::quoted(n["fraction"].Scalar()));
    p.volume = in.nonNegativeQuantity(in.require(n, "volume", what), Quantity::Volume, "the phase volume");
    if (n["molar-volume"])
        p.molarVolume = in.positiveQuantity(n["molar-volume"], Quantity::MolarVolume, "the phase molar volume");
    if (n["composition"]) {
        const YAML::Node comp = n["composition"];
        // `from-amounts` leaves `p.composition` unset, exactly as if the key were absent, and
        // `readStream` takes an unset composition as "use the stream amounts". Any other scalar
        // falls into the branch below, where `expectMap` refuses it and quotes it.
        if (comp.IsScalar() && comp.Scalar() == "from-amounts") {
            // the default: mole fractions from the stream amounts
        } else {
            in.expectMap(comp, "the composition (mole fractions by component, or from-amounts)");
            // Collected in a local map and stored at the end. Even an empty map is then stored, so
            // an explicit empty composition is not the same as `from-amounts`: it names no
            // component as present.
            std::map<std::string, double> x;
            for (const auto& kv : comp) {
                const std::string c = s.component(kv.first, "a component");
                const double v = in.nonNegative(kv.second, "a mole fraction");
                if (v > 1) in.fail(kv.second, "expected a mole fraction (0..1), found " + Reader::quoted(kv.second.Scalar()));
                x[c] = v;
            }
            p.composition = x;
        }
    }
}

void readStream(const YAML::Node& n, const Scope& s) {
    const Reader& in = s.in;
    Case& c = s.c;
    Stream& st = c.stream;
    in.expectMap(n, "the stream");
    in.checkKeys(n, {"temperature", "amounts", "phases", "attributes"}, "the stream");
    st.temperature = in.positiveQuantity(in.require(n, "temperature", "the stream"), Quantity::Temperature,
                                         "the temperature");
    // Amounts are read before the phases because the molar-volume check below looks at them.
    // Without this order, a phase whose composition comes from the amounts would find no component
    // present and the check would pass too easily.
    if (n["amounts"]) {
        const YAML::Node am = n["amounts"];
        in.expectMap(am, "the amounts (amount by component)");
        for (const auto& kv : am) {
            const std::string comp = s.component(kv.first, "a component");
            // A linear search, since the amounts are a list that keeps the file's order. Checking
            // here gives a message in terms of amounts; `rejectRepeatedKeys` would otherwise
            // report the same repeat later in general words.
            for (const auto& [name, v] : st.amounts)
                if (name == comp) in.fail(kv.first, "amount of '" + comp + "' given twice");
            const double v = in.quantity(kv.second, Quantity::Amount, "the amount of '" + comp + "'");
            if (v < 0) in.fail(kv.second, "negative amount of '" + comp + "': expected a value not below 0, found " +
                                             Reader::quoted(kv.second.Scalar()));
            st.amounts.emplace_back(comp, v);
        }
    }

    const YAML::Node phases = in.require(n, "phases", "the stream");
    in.expectMap(phases, "the phases");
    // The phases map is required but may be empty: which phases occur is left to the file. A phase
    // not mentioned keeps its initial state in `st.phases`.
    in.checkKeys(phases, {"vapor", "liquid", "liquid-1", "liquid-2"}, "the phases");
    for (PhaseKind k : {PhaseKind::Vapor, PhaseKind::Liquid, PhaseKind::Liquid1, PhaseKind::Liquid2}) {
        const YAML::Node pn = phases[phaseName(k)];
        if (!pn) continue;
        // Turns the enum value into an array index; it relies on the four phase kinds being
        // numbered from 1 in a row. A new kind needs a matching place in the array.
        PhaseState& ps = st.phases[static_cast<int>(k) - 1];
        readPhaseState(pn, phaseName(k), s, ps);
        // A molar volume mixed from the components needs each present component's own.
        if (!ps.molarVolume && ps.fraction > 0) {
            // The sum is used only to see whether there is material at all: amounts cannot be
            // negative, so a total above 0 means that at least one component is present. A phase
            // with its own composition does not look at it.
            double total = 0;
            for (const auto& [name, v] : st.amounts) total += v;
            std::vector<std::string> present;
            if (ps.composition) {
                for (const auto& [name, x] : *ps.composition)
                    if (x > 0) present.push_back(name);
            } else if (total > 0) {
                for (const auto& [name, v] : st.amounts)
                    if (v > 0) present.push_back(name);
            }
            // Only components actually present are asked, so one with amount 0 or mole fraction 0
            // may lack a molar volume. A phase with its own molar volume, or with fraction 0,
            // skips the check altogether. `findComponent` cannot give null here, as each name went
            // through `Scope::component` when it was read.
            for (const auto& name : present)
                if (!c.findComponent(name)->molarVolume)
                    in.fail(pn, "missing required field 'molar-volume' in the " + std::string(phaseName(k)) +
                                    " phase: component '" + name + "' has no molar-volume to mix it from");
        }
    }

    if (n["attributes"]) {
        const YAML::Node attrs = n["attributes"];
        in.expectMap(attrs, "the attribute values (by component)");
        for (const auto& kv : attrs) {
            const std::string comp = s.component(kv.first, "a component");
            // Stays empty for a component that is neither the polymer nor an initiator, so an
            // attribute given for it fails with "it carries: none". The polymer's list is the one
            // left after omissions, so values for an omitted attribute are errors too.
            std::vector<std::string> carried;
            if (comp == c.polymer.component) carried = c.polymer.attributes;
            else if (std::find(c.roles.initiators.begin(), c.roles.initiators.end(), comp) != c.roles.initiators.end())
                carried = initiatorAttributes();
            in.expectMap(kv.second, "the attribute values of '" + comp + "'");
            for (const auto& av : kv.second) {
                const std::string attr = in.text(av.first, "an attribute name");
                if (std::find(carried.begin(), carried.end(), attr) == carried.end())
                    throw CaseError(in.at(av.first), "component '" + comp + "' does not carry attribute '" + attr +
                                                         "'; it carries: " +
                                                         (carried.empty() ? std::string("none") : joined(carried)));
                // Dereferenced below without a test. That relies on `attributeShape` knowing each
                // name that the polymer and initiator lists can hold; an attribute added to either
                // list needs its shape defined as well.
                const auto shape = attributeShape(attr);
                st.attributes.push_back(
                    {comp, attr, attributeValues(av.second, *shape, s, "the values of " + attr)});
            }
        }
    }
}

// Copies a section into plain nodes that no longer depend on yaml-cpp, so that the code which
// interprets an extra section needs no YAML header. Each node keeps its location, so later errors
// can still point into the file. A null node gets none of the branches and keeps its initial kind.
DataNode toData(const YAML::Node& n, const Reader& in) {
    DataNode d;
    d.where = in.at(n);
    if (n.IsScalar()) {
        d.kind = DataNode::Kind::Scalar;
        d.scalar = n.Scalar();
    } else if (n.IsSequence()) {
        d.kind = DataNode::Kind::List;
        for (const auto& item : n) d.items.push_back(toData(item, in));
    } else if (n.IsMap()) {
        d.kind = DataNode::Kind::Map;
        for (const auto& kv : n) {
            DataNode value = toData(kv.second, in);
            // A value left empty has no text of its own to point at, so it takes the location of
            // its key. An error about it then lands on the line the user has to complete.
            if (value.kind == DataNode::Kind::Null) value.where = in.at(kv.first);
            d.entries.emplace_back(kv.first.IsScalar() ? kv.first.Scalar() : std::string(), std::move(value));
        }
    }
    return d;
}

/// YAML lets a map repeat a key and keeps one of the values; a case file may not. The sections
/// report repeats in their own words where they check their keys; this catches the others
/// (attribute values, segment and composition maps, the simulate section).
void rejectRepeatedKeys(const YAML::Node& n, const Reader& in) {
    // Goes through the whole tree, lists included, and compares keys within one map only: the same
    // key in two different maps is normal. Keys that are not scalars are not compared, but the
    // values under them are still searched.
    if (n.IsSequence()) {
        for (const auto& item : n) rejectRepeatedKeys(item, in);
    } else if (n.IsMap()) {
        std::map<std::string, int> lines;
        for (const auto& kv : n) {
            if (kv.first.IsScalar()) {
                // As in `readReactions`, `emplace` keeps the first entry, so the message gives the
                // line of the earlier key while the location is that of the repeat.
                const auto [it, fresh] = lines.emplace(kv.first.Scalar(), in.at(kv.first).line);
                if (!fresh)
                    throw CaseError(in.at(kv.first), "key " + Reader::quoted(kv.first.Scalar()) +
                                                         " repeated; it is already given at line " +
                                                         std::to_string(it->second));
            }
            rejectRepeatedKeys(kv.second, in);
        }
    }
}

Case readCase(const YAML::Node& root, const Reader& in, const LoadOptions& options) {
    Case c;
    c.file = in.file();
    if (!root.IsMap()) {
        if (!root.IsDefined() || root.IsNull()) throw CaseError({in.file(), 1, 1}, "empty case file: expected a map of sections");
        in.fail(root, "expected the case (a map of sections), found " + Reader::found(root));
    }
    std::vector<std::string> sections{"name", "description", "components", "polymer", "roles",
                                      "reactions", "reaction-phase", "stream"};
    // Extra sections are allowed by name only; their content is not checked here but handed on as
    // `DataNode` trees. A section not named in the options remains an unknown key.
    sections.insert(sections.end(), options.extraSections.begin(), options.extraSections.end());
    in.checkKeys(root, sections, "the case");

    // The order from here on follows what refers to what, not the order in the file: components
    // first, then the polymer built from them, then roles that name components and segments, then
    // reactions that need roles and site types, and last the stream. Moving a call up would check
    // names against lists that are still empty.
    const Scope s{in, c};
    if (root["name"]) c.name = in.text(root["name"], "the case name");
    if (root["description"]) c.description = in.text(root["description"], "the description");
    readComponents(in.require(root, "components", "the case"), in, c);
    readPolymer(in.require(root, "polymer", "the case"), s);
    readRoles(in.require(root, "roles", "the case"), s);
    if (root["reactions"]) readReactions(root["reactions"], s);
    if (root["reaction-phase"]) readReactionPhase(root["reaction-phase"], s);
    readStream(in.require(root, "stream", "the case"), s);
    for (const auto& key : options.extraSections)
        if (root[key]) c.sections[key] = toData(root[key], in);
    // Runs last so that the more specific messages of the sections come first. It must run before
    // the case is returned, because maps read by plain iteration, such as compositions, would
    // otherwise accept a repeated key and keep the later value.
    rejectRepeatedKeys(root, in);
    return c;
}

}  // namespace

Case loadCaseFromString(const std::string& text, const std::string& file, const LoadOptions& options) {
    const Reader in(file);
    YAML::Node root;
    try {
        // `LoadAll` is used because `Load` would return the first document and say nothing about
        // the others. With it, a second document is seen and refused instead of being ignored.
        const std::vector<YAML::Node> documents = YAML::LoadAll(text);
        if (documents.size() > 1) {
            // the second document's first node; a '---' line without content has no mark
            const SourceLocation where = in.at(documents[1]);
            throw CaseError(where.line > 0 ? where : SourceLocation{file, 1, 1},
                            "a case file holds one YAML document, found " + std::to_string(documents.size()) +
                                " (a second '---' line begins another)");
        }
        // With no document at all, `root` stays a default node, which is null, and `readCase`
        // reports the empty file. A single leading "---" still makes one document and is fine.
        if (!documents.empty()) root = documents.front();
    } catch (const YAML::ParserException& e) {
        throw CaseError(in.at(e.mark), "YAML syntax error: " + e.msg + syntaxHint(e.msg));
    }
    try {
        // A separate `try`, so that trouble met while walking the tree is not called a syntax
        // error. A `CaseError` is no yaml-cpp exception and passes through both handlers
        // unchanged, with the location it was given.
        return readCase(root, in, options);
    } catch (const YAML::Exception& e) {
        // yaml-cpp reports a structural surprise (for example a map key that is itself a map)
        throw CaseError(in.at(e.mark), std::string("unexpected YAML structure: ") + e.msg);
    }
}

Case loadCase(const std::string& path, const LoadOptions& options) {
    // The overload with an error code does not throw. If the path cannot be examined, the answer
    // is false and the attempt to open it below reports the problem. Directories are tested first
    // because on some systems one can be opened like a file and fails only when read.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw CaseError({path, 0, 0}, "cannot read the case file: it is a directory");
    std::ifstream f(path, std::ios::binary);
    if (!f) throw CaseError({path, 0, 0}, "cannot open the case file");
    std::ostringstream text;
    // For an empty file this sets the fail flag on `text`, not on `f`, and leaves the text empty.
    // The empty file thus goes on to `loadCaseFromString` and gets the "empty case file" message.
    text << f.rdbuf();
    if (f.bad()) throw CaseError({path, 0, 0}, "cannot read the case file");
    return loadCaseFromString(text.str(), path, options);
}

}  // namespace qelt::tool
