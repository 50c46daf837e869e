// The case-file reader: the data tree of a case file -> Case. It reads the sections in the
// order their names are defined (components, polymer, roles, then reactions and stream, see
// section_readers.h) and keeps the sections other commands read (simulate) as they are.
//
// Everything in a case file is named; the reader checks every name against what the file
// defines (components, segments, roles, site types, reaction types, keys) and converts units
// while reading. Every problem becomes a CaseError at the line and column of the offending
// node, saying what was expected and what was found.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "case/case.h"
#include "case/document.h"
#include "case/limits.h"
#include "case/node_reader.h"
#include "case/section_readers.h"
#include "text_path.h"

namespace qelt::tool {

/// A defined component name.
std::string Scope::component(const Node& n, const std::string& what) const
{
    const std::string name = in.text(n, what);
    // The lookup sees only the components read so far, so c.components must be filled before the
    // polymer and the roles are read. The list of known names is built only on a miss, for the
    // message.
    if (!c.findComponent(name)) {
        std::vector<std::string> names;
        for (const auto& comp : c.components) names.push_back(comp.name);
        in.fail(n, "unknown component " + quoted(name) + "; expected one of the components: " + joined(names));
    }
    return name;
}

/// A component that has the role `role` (one of `members`).
std::string Scope::member(const Node& n, const std::vector<std::string>& members, const std::string& role,
                          const std::string& roleList) const
{
    // component() runs first, so a name defined nowhere is reported as unknown and only a defined
    // one as lacking the role. With members A and B, a defined C fails with "A, B" in the message.
    const std::string name = component(n, article(role));
    if (std::find(members.begin(), members.end(), name) == members.end())
        in.fail(n, "component '" + name + "' is not " + article(role) + "; " + roleList + ": "
                       + (members.empty() ? std::string("none") : joined(members)));
    return name;
}

// Reads a 1-based site type. It depends on c.polymer.nSite, so readPolymer must have run: with
// nSite 3, "3" gives 3, while "0" and "4" are out of range.
std::int64_t Scope::site(const Node& n, const std::string& what) const
{
    const std::int64_t nSite = c.polymer.nSite;
    if (!n.isScalar())
        in.fail(n, "expected " + what + " (a site type, 1.." + std::to_string(nSite) + "), found " + Reader::found(n));
    const std::string& s = n.text;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "2a" leaves `end` at the a and is
    // refused; an empty text needs its own test because it too ends at '\0'. An overflowing number
    // saturates at a limit of long long, which the range test below refuses, since readPolymer
    // caps nSite at limits::kSiteTypes.
    if (s.empty() || *end != '\0')
        in.fail(n, "expected " + what + " (a site type, 1.." + std::to_string(nSite) + "), found " + quoted(s));
    // Twenty characters hold any 64-bit integer with its sign, so ordinary numbers are shown bare;
    // a longer run of digits goes through quoted(), which cuts very long texts.
    if (v < 1 || v > nSite)
        in.fail(n, "site type " + (s.size() <= 20 ? s : quoted(s)) + " is outside 1.." + std::to_string(nSite)
                       + " (the polymer has " + std::to_string(nSite) + (nSite == 1 ? " site type)" : " site types)"));
    return v;
}

// Index k here and in segments() belongs to the same entry of c.roles.monomers: the monomer at k
// becomes the segment at k. Both lists are empty until readRoles has stored a monomer.
std::vector<std::string> Scope::monomers() const
{
    std::vector<std::string> v;
    for (const auto& m : c.roles.monomers) v.push_back(m.monomer);
    return v;
}

// Not the same list as c.polymer.segments: a segment that no monomer forms is absent, and one
// formed by two monomers appears twice, which keeps the indices aligned with monomers().
std::vector<std::string> Scope::segments() const
{
    std::vector<std::string> v;
    for (const auto& m : c.roles.monomers) v.push_back(m.segment);
    return v;
}

namespace {

void readComponents(const Node& list, const Reader& in, Case& c)
{
    in.expectList(list, "the components");
    // Tested before any component is read, so an oversized list is refused at once. Items count
    // from 0, so items[kComponents] is the first one past the bound: with 4096 allowed, the error
    // points at the 4097th.
    if (static_cast<std::int64_t>(list.items.size()) > limits::kComponents)
        in.fail(list.items[static_cast<std::size_t>(limits::kComponents)],
                "more than " + std::to_string(limits::kComponents) + " components (the list holds "
                    + std::to_string(list.items.size()) + "), the most a case may have");
    for (const Node& n : list.items) {
        in.expectMap(n, "a component");
        in.checkKeys(n, {"name", "MW", "molar-volume"}, "a component");
        Component comp;
        comp.where = n.where;
        const Node& name = in.require(n, "name", "a component");
        comp.name = in.text(name, "the component name");
        if (comp.name.empty()) in.fail(name, "a component name cannot be empty");
        if (comp.name.size() > limits::kNameBytes)
            in.fail(name, "the component name " + tool::quoted(comp.name) + " is longer than "
                              + std::to_string(limits::kNameBytes) + " bytes, the most a name may have");
        if (hasInvisibleCharacters(comp.name))
            in.fail(name, "the component name " + tool::quoted(comp.name)
                              + " holds a control or invisible character; a name is printed with the results");
        // comp is appended only at the end of the loop body, so a hit here is an earlier entry of
        // the list. Appending it before this test would make each component a duplicate of itself.
        if (c.findComponent(comp.name)) in.fail(name, "component " + tool::quoted(comp.name) + " defined twice");
        comp.molWeight = in.positiveQuantity(in.require(n, "MW", "component '" + comp.name + "'"), Quantity::MolWeight,
                                             "the molecular weight");
        // Without the key, comp.molarVolume keeps the default that Component gives it. A key with
        // an empty value is not treated as absent: find() returns its null node, and the quantity
        // helper refuses it.
        if (const Node* v = n.find("molar-volume"))
            comp.molarVolume = in.positiveQuantity(*v, Quantity::MolarVolume, "the molar volume");
        c.components.push_back(comp);
    }
    if (c.components.empty()) in.fail(list, "expected at least one component, found an empty list");
}

// Returns one name per item, in file order, because an unknown or repeated item throws. Callers
// rely on this to use index k of the result for the node of the same name in n.items. An empty
// list is returned as such; whether that is acceptable is the caller's decision.
std::vector<std::string> componentList(const Node& n, const Scope& s, const std::string& what)
{
    s.in.expectList(n, what);
    std::vector<std::string> names;
    for (const Node& item : n.items) {
        const std::string name = s.component(item, "a component name");
        if (std::find(names.begin(), names.end(), name) != names.end())
            s.in.fail(item, "component '" + name + "' listed twice in " + what);
        names.push_back(name);
    }
    return names;
}

void readPolymer(const Node& n, const Scope& s)
{
    const Reader& in = s.in;
    Polymer& p = s.c.polymer;
    in.expectMap(n, "the polymer");
    in.checkKeys(n, {"component", "segments", "site-types", "attributes", "omit-attributes"}, "the polymer");
    p.component = s.component(in.require(n, "component", "the polymer"), "the polymer component");
    const Node& segs = in.require(n, "segments", "the polymer");
    p.segments = componentList(segs, s, "the polymer's segments");
    if (p.segments.empty()) in.fail(segs, "expected at least one segment, found an empty list");
    for (std::size_t k = 0; k < p.segments.size(); ++k)
        if (p.segments[k] == p.component)
            in.fail(segs.items[k], "the polymer component " + tool::quoted(p.component)
                                       + " cannot be one of its own segments: a segment is a unit inside the chains");
    // Scope::site checks against this value, so it must be stored before any section that refers
    // to a site type is read.
    p.nSite = in.integer(in.require(n, "site-types", "the polymer"), "the number of site types", 1, limits::kSiteTypes);

    // Shared by `attributes` and `omit-attributes`, so both accept only the names in
    // defaultPolymerAttributes() and both refuse repeats. `what` tells the two lists apart in the
    // messages.
    const auto attributeNames = [&](const Node& list, const std::string& what) {
        in.expectList(list, what);
        std::vector<std::string> names;
        std::vector<std::string> known = defaultPolymerAttributes();
        for (const Node& item : list.items) {
            const std::string a = in.text(item, "an attribute name");
            if (std::find(known.begin(), known.end(), a) == known.end())
                in.fail(item, "unknown polymer attribute " + quoted(a) + "; expected one of: " + joined(known));
            if (std::find(names.begin(), names.end(), a) != names.end())
                in.fail(item, "attribute '" + a + "' listed twice in " + what);
            names.push_back(a);
        }
        return names;
    };
    const Node* attributes = n.find("attributes");
    // An absent key selects all the default attributes, while an empty list selects none.
    p.attributes = attributes ? attributeNames(*attributes, "the polymer's attributes") : defaultPolymerAttributes();
    if (const Node* omitted = n.find("omit-attributes")) {
        // Omission works on whichever list was chosen above: A, B, C with B omitted leaves A, C in
        // the same order. Omitting a known attribute that the list does not hold changes nothing
        // and is no error.
        for (const auto& a : attributeNames(*omitted, "the omitted attributes"))
            p.attributes.erase(std::remove(p.attributes.begin(), p.attributes.end(), a), p.attributes.end());
    }
}

// Runs after readComponents and readPolymer, because each role name is checked against the
// components, the polymer component and the polymer's segments.
void readRoles(const Node& n, const Scope& s)
{
    const Reader& in = s.in;
    Roles& r = s.c.roles;
    in.expectMap(n, "the roles");
    in.checkKeys(n,
                 {"associated-initiators", "initiators", "co-initiators", "monomers", "exchange-agents",
                  "transfer-agents", "terminating-agents"},
                 "the roles");
    // The polymer is the chains themselves and a segment a unit inside them: neither is a species
    // that reacts as an initiator, a monomer or an agent.
    const Polymer& polymer = s.c.polymer;
    // Only reports and stores nothing. `item` is passed beside `name` so that the error lands on
    // the name itself rather than on the whole list.
    const auto speciesRole = [&](const Node& item, const std::string& name, const std::string& role) {
        if (name == polymer.component)
            in.fail(item, "the polymer component " + quoted(name) + " cannot be " + article(role)
                              + ": it stands for the chains themselves");
        if (std::find(polymer.segments.begin(), polymer.segments.end(), name) != polymer.segments.end())
            in.fail(item, "component " + quoted(name) + " is a segment of the polymer and cannot be " + article(role)
                              + ": a segment is a unit inside the chains");
    };
    // An absent key leaves `out` untouched, so a role nobody fills stays an empty list. `key` is
    // the spelling in the file and must also be among the keys allowed above; `role` is the
    // singular word for messages.
    const auto list = [&](const char* key, const char* role, std::vector<std::string>& out) {
        const Node* v = n.find(key);
        if (!v) return;
        out = componentList(*v, s, std::string("the ") + key);
        for (std::size_t k = 0; k < out.size(); ++k) speciesRole(v->items[k], out[k], role);
    };
    list("associated-initiators", "associated initiator", r.associatedInitiators);
    list("initiators", "initiator", r.initiators);
    list("co-initiators", "co-initiator", r.coInitiators);
    list("exchange-agents", "exchange agent", r.exchangeAgents);
    list("transfer-agents", "transfer agent", r.transferAgents);
    list("terminating-agents", "terminating agent", r.terminatingAgents);
    if (const Node* found = n.find("monomers")) {
        const Node& mons = *found;
        in.expectList(mons, "the monomers");
        for (const Node& m : mons.items) {
            in.expectMap(m, "a monomer");
            in.checkKeys(m, {"monomer", "segment"}, "a monomer");
            MonomerRole role;
            role.monomer = s.component(in.require(m, "monomer", "a monomer"), "the monomer");
            const Node& seg = in.require(m, "segment", "monomer '" + role.monomer + "'");
            role.segment = s.member(seg, s.c.polymer.segments, "segment of the polymer", "the polymer's segments are");
            // Tested before speciesRole, so the more specific message wins. With segments A and B,
            // monomer A with segment A fails here, while monomer A with segment B passes here and
            // is refused by speciesRole as a segment of the polymer.
            if (role.segment == role.monomer)
                in.fail(seg, "monomer " + tool::quoted(role.monomer) +
                                 " cannot be its own segment: the segment is the unit the monomer becomes inside "
                                 "the chains, a component of its own");
            speciesRole(*m.find("monomer"), role.monomer, "monomer");
            // Only the monomer has to be unique; two monomers may name the same segment. The
            // find() result can be dereferenced because require() has already found the key.
            for (const auto& other : r.monomers)
                if (other.monomer == role.monomer)
                    in.fail(*m.find("monomer"), "monomer '" + role.monomer + "' listed twice");
            r.monomers.push_back(role);
        }
    }
}
/// A section kept for the command that reads it: the tree as parsed, except that an empty value
/// is placed at its key (the parser places it just past the colon, or at the next token).
Node sectionData(const Node& n)
{
    // The copy brings over kind, text, quoting and position; the children are then cleared and
    // rebuilt so that the correction reaches every depth. Only map values move: an empty list item
    // has no key to take a position from.
    Node d = n;
    d.items.clear();
    d.entries.clear();
    for (const Node& item : n.items) d.items.push_back(sectionData(item));
    for (const MapEntry& kv : n.entries) {
        Node value = sectionData(kv.value);
        if (value.isNull()) value.where = kv.key.where;
        d.entries.push_back({kv.key, std::move(value)});
    }
    return d;
}

/// YAML lets a map repeat a key and keeps one of the values; a case file may not. The sections
/// report repeats in their own words where they check their keys; this catches the others
/// (attribute values, segment and composition maps, the simulate section).
void rejectRepeatedKeys(const Node& n, const Reader& in)
{
    if (n.isSequence()) {
        for (const Node& item : n.items) rejectRepeatedKeys(item, in);
    } else if (n.isMap()) {
        std::map<std::string, int> lines;
        for (const MapEntry& kv : n.entries) {
            if (kv.key.isScalar()) {
                const auto [it, fresh] = lines.emplace(kv.key.text, kv.key.where.line);
                if (!fresh)
                    throw CaseError(kv.key.where, "key " + quoted(kv.key.text)
                                                      + " repeated; it is already given at line "
                                                      + std::to_string(it->second));
            }
            rejectRepeatedKeys(kv.value, in);
        }
    }
}

// Fills the Case in dependency order and returns it only if every check passes; any problem leaves
// by exception, so a half-read case never reaches the caller.
Case readCase(const Node& root, const Reader& in, const LoadOptions& options)
{
    Case c;
    c.file = in.file();
    if (!root.isMap()) {
        if (root.isNull()) throw CaseError({in.file(), 1, 1}, "empty case file: expected a map of sections");
        in.fail(root, "expected the case (a map of sections), found " + Reader::found(root));
    }
    std::vector<std::string> sections{"name",  "description", "components",     "polymer",
                                      "roles", "reactions",   "reaction-phase", "stream"};
    // The extra names must be added before checkKeys, which would otherwise refuse those sections
    // as unknown keys.
    sections.insert(sections.end(), options.extraSections.begin(), options.extraSections.end());
    in.checkKeys(root, sections, "the case");

    // The Scope refers to this same `c`, so what one section reader stores is visible to the next
    // through `s`.
    const Scope s{in, c};
    if (const Node* v = root.find("name")) c.name = in.text(*v, "the case name");
    if (const Node* v = root.find("description")) c.description = in.text(*v, "the description");
    readComponents(in.require(root, "components", "the case"), in, c);
    readPolymer(in.require(root, "polymer", "the case"), s);
    readRoles(in.require(root, "roles", "the case"), s);
    checkLayoutSize(root, s);  // before the attribute values, which grow with the same counts
    if (const Node* v = root.find("reactions")) {
        readReactions(*v, s);
        // Repeated because some reaction types add to the counts layoutCountsOf takes, and the
        // first check ran while c.reactions was still empty.
        checkLayoutSize(root, s);
    }
    if (const Node* v = root.find("reaction-phase")) readReactionPhase(*v, s);
    readStream(in.require(root, "stream", "the case"), s);
    checkRateConstants(root, s);
    for (const auto& key : options.extraSections)
        if (const Node* v = root.find(key)) c.sections[key] = sectionData(*v);
    // Left until the end so that a section's own message about a repeated key comes first.
    rejectRepeatedKeys(root, in);
    return c;
}

}  // namespace

Case loadCaseFromString(const std::string& text, const std::string& file, const LoadOptions& options)
{
    const Reader in(file);
    const std::vector<Node> documents = parseDocuments(text, file);
    if (documents.size() > 1) {
        // the second document's first node; a '---' line without content has no position
        const SourceLocation where = documents[1].where;
        throw CaseError(where.line > 0 ? where : SourceLocation{file, 1, 1},
                        "a case file holds one YAML document, found " + std::to_string(documents.size())
                            + " (a second '---' line begins another)");
    }
    // A text without documents becomes a null node, which readCase reports as an empty case file.
    return readCase(documents.empty() ? Node{} : documents.front(), in, options);
}

Case loadCase(const std::string& path, const LoadOptions& options)
{
    const std::filesystem::path file = pathFromUtf8(path);
    std::error_code ec;
    // On some platforms a directory opens as a file and fails only when read, so it is tested
    // first for a clear message. With `ec` the test does not throw; if it fails, it returns false
    // and the open below reports the problem.
    if (std::filesystem::is_directory(file, ec))
        throw CaseError({path, 0, 0}, "cannot read the case file: it is a directory");
    std::ifstream f(file, std::ios::binary);
    if (!f) throw CaseError({path, 0, 0}, "cannot open the case file");
    // One byte past the bound at most, so that a file too long (or endless, like /dev/zero) is
    // refused without reading all of it.
    std::string text(limits::kFileBytes + 1, '\0');
    f.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read with eofbit and failbit set, which is the
    // normal case, so only badbit counts as an error. The resize then drops the unused zero bytes:
    // a 500-byte file leaves 500 characters.
    if (f.bad()) throw CaseError({path, 0, 0}, "cannot read the case file");
    text.resize(static_cast<std::size_t>(f.gcount()));
    return loadCaseFromString(text, path, options);
}

}  // namespace qelt::tool
