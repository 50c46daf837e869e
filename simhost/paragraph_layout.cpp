// Laying a reaction set out in the word store the way a host writes a reaction paragraph:
// header, integer block (lists, counts, options, the start words of the parameter tables and
// the columns of the sparse lists), real block and the 158-word pointer section; and sizing
// the two work arrays of a kinetics call so that every sub-array has its own place.
#include <limits>
#include <stdexcept>
#include <string>

#include "qelt/host_abi.h"
#include "state.h"

namespace qelt::simhost {

// ---- dense tables ------------------------------------------------------------------------

std::int64_t tableLength(TableShape shape, std::int64_t ncc, std::int64_t nSite)
{
    // Saturating, so that the size of a layout from counts of any size compares as too large.
    auto mul = [](std::int64_t a, std::int64_t b) {
        std::int64_t r = 0;
        return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::int64_t>::max() : r;
    };
    switch (shape) {
    case TableShape::CompComp: return mul(ncc, ncc);
    case TableShape::SiteComp: return mul(nSite, ncc);
    case TableShape::SiteCompComp: return mul(mul(nSite, ncc), ncc);
    case TableShape::SiteCompSite: return mul(mul(nSite, ncc), nSite);
    case TableShape::SiteSiteSite: return mul(mul(nSite, nSite), nSite);
    }
    return 0;
}

// The first index runs fastest. With nSite = 2 and ncc = 3, element (2, 3, 2) of a SiteCompComp
// table is at 1 + 2 * 2 + 1 * 6 = 11 of 18. Each index is taken as given, so the caller keeps it
// within its own extent.
std::int64_t tableOffset(TableShape shape, std::int64_t ncc, std::int64_t nSite, std::int64_t i1, std::int64_t i2,
                         std::int64_t i3)
{
    switch (shape) {
    case TableShape::CompComp: return (i1 - 1) + (i2 - 1) * ncc;
    case TableShape::SiteComp: return (i1 - 1) + (i2 - 1) * nSite;
    case TableShape::SiteCompComp: return (i1 - 1) + (i2 - 1) * nSite + (i3 - 1) * nSite * ncc;
    // The strides equal those of SiteCompComp, since the first two extents are nSite and NCC in
    // both; the last extent matters only to tableLength.
    case TableShape::SiteCompSite: return (i1 - 1) + (i2 - 1) * nSite + (i3 - 1) * nSite * ncc;
    case TableShape::SiteSiteSite: return (i1 - 1) + (i2 - 1) * nSite + (i3 - 1) * nSite * nSite;
    }
    return 0;
}

const std::vector<DenseFamily>& denseFamilies()
{
    using S = TableShape;
    // Built once and then constant, because findDenseFamily hands out pointers into it. The order
    // here is the order in which layParagraph appends the tables, so moving a row changes the
    // starts of the tables behind it.
    static const std::vector<DenseFamily> families = {
        {"init-dissoc",
         S::CompComp,
         {{21, false, "k0"},
          {22, false, "E"},
          {23, false, "k0Rev"},
          {24, false, "ERev"},
          {25, true, "initDissOrder"},
          {26, false, "Tref"}}},
        {"ion-formation",
         S::SiteCompComp,
         {{32, false, "k0"},
          {33, false, "E"},
          {34, false, "k0Rev"},
          {35, false, "ERev"},
          {36, true, "ionFormUsesCoInit"},
          {37, true, "ionFormCionNum"},
          {38, false, "Tref"}}},
        {"initiation-p0", S::SiteComp, {{43, false, "k0"}, {44, false, "E"}, {45, false, "Tref"}}},
        {"direct-initiation",
         S::SiteCompComp,
         {{51, false, "k0"}, {52, false, "E"}, {53, true, "initDirectCionNum"}, {54, false, "Tref"}}},
        {"initiation-pt0", S::SiteComp, {{59, false, "k0"}, {60, false, "E"}, {61, false, "Tref"}}},
        {"propagation", S::SiteCompComp, {{67, false, "k0"}, {68, false, "E"}, {69, false, "Tref"}}},
        {"association",
         S::SiteComp,
         {{74, false, "k0"},
          {75, false, "E"},
          {76, false, "k0Rev"},
          {77, false, "ERev"},
          {78, true, "assocOption"},
          {79, false, "Tref"}}},
        {"site-conversion",
         S::SiteCompSite,
         {{108, false, "k0"},
          {109, false, "E"},
          {110, false, "k0Rev"},
          {111, false, "ERev"},
          {112, true, "siteConvCionFlag"},
          {113, false, "Tref"}}},
        {"spontaneous-transfer", S::SiteComp, {{118, false, "k0"}, {119, false, "E"}, {120, false, "Tref"}}},
        {"transfer-to-monomer", S::SiteCompComp, {{126, false, "k0"}, {127, false, "E"}, {128, false, "Tref"}}},
        {"transfer-to-agent",
         S::SiteCompComp,
         {{144, false, "k0"}, {145, false, "E"}, {146, false, "transAgentOrder"}, {147, false, "Tref"}}},
        {"termination-cion",
         S::SiteComp,
         {{152, false, "k0"}, {153, false, "E"}, {154, true, "termCionFlag"}, {155, false, "Tref"}}},
        {"termination-agent",
         S::SiteCompComp,
         {{161, false, "k0"}, {162, false, "E"}, {163, false, "termAgentOrder"}, {164, false, "Tref"}}},
        {"coupling",
         S::SiteSiteSite,
         {{170, false, "k0"}, {171, false, "E"}, {172, false, "k0Rev"}, {173, false, "ERev"}, {174, false, "Tref"}}},
    };
    return families;
}

const DenseFamily* findDenseFamily(const std::string& name)
{
    for (const DenseFamily& f : denseFamilies())
        if (name == f.name) return &f;
    return nullptr;
}

// Changes only the set; a paragraph already laid from it is not updated. The index is checked
// before the table is looked up in the map, so a refused element adds no entry.
void Host::setTableElement(ReactionSet& set, const std::string& family, const std::string& field, std::int64_t i1,
                           std::int64_t i2, std::int64_t i3, double value) const
{
    const DenseFamily* fam = findDenseFamily(family);
    if (!fam) throw std::invalid_argument("no dense family " + family);
    const TableSlot* slot = nullptr;
    for (const TableSlot& t : fam->tables)
        if (field == t.field) slot = &t;
    if (!slot) throw std::invalid_argument("family " + family + " has no field " + field);
    const std::int64_t ncc = componentCount();
    const std::int64_t nSite = siteTypeCount();
    const std::int64_t len = tableLength(fam->shape, ncc, nSite);
    const std::int64_t off = tableOffset(fam->shape, ncc, nSite, i1, i2, i3);
    if (off < 0 || off >= len) throw std::out_of_range(family + "." + field + ": element outside the table");
    const auto at = static_cast<std::size_t>(off);
    // An empty table is sized and filled with zeros. One of another length is refused rather than
    // resized, because positions depend on the counts: offset 2 of a SiteComp table is element (1,
    // 2) with two site types but (3, 1) with three.
    auto fit = [&](auto& table) {
        if (table.empty()) table.resize(static_cast<std::size_t>(len));
        if (static_cast<std::int64_t>(table.size()) != len)
            throw std::logic_error(family + "." + field + ": table laid out for other counts");
    };
    if (slot->integer) {
        auto& t = set.intTables[slot->word];
        fit(t);
        // The value arrives as a double and is cut toward zero, so 2.9 is stored as 2.
        t[at] = static_cast<std::int64_t>(value);
    } else {
        auto& t = set.realTables[slot->word];
        fit(t);
        t[at] = value;
    }
}

// ---- work arrays -------------------------------------------------------------------------

namespace {

// Kind and shape of each work sub-array: 'I' integer or 'R' real, then one code per index:
// S nSite, G nSeg, M nMon, A nAssocInit, I nInit, C nCoInit, X nExchAgent, T nTransAgent,
// E nTermAgent, N NCC, V the species vector (NCC + 10); "0" a reserved sub-array.
constexpr const char* kSubArrayShapes[158] = {
    "RSG",   "RS",    "RSG",   "R0",    "RS",    "RSG",   "RS",    "RSG",   "R0",    "RSG",   "RS",    "RS",    "R0",
    "RS",    "RS",    "RS",    "R0",    "RS",    "RS",    "RS",    "RS",    "RS",    "RS",    "RS",    "RSG",   "RSG",
    "RV",    "R0",    "RV",    "RV",    "RN",    "RSGSG", "RSGSG", "RSGSG", "RSGSG", "RSGSM", "RSGSM", "RSGSM", "RSGSM",
    "RSGSX", "RSGSX", "RSGSX", "RSGSX", "RSGSX", "RSGSX", "ISGSX", "RSGSX", "RAI",   "RAI",   "RSIC",  "RSIC",  "RSM",
    "RSIM",  "RSM",   "RSGM",  "RSG",   "RSGS",  "RSGS",  "RSG",   "RSGM",  "RSGT",  "RSG",   "RSGE",  "IV",    "I0",
    "IN",    "IN",    "IN",    "IN",    "IN",    "IN",    "IN",    "RAI",   "RAI",   "RAI",   "RAI",   "RAI",   "IAI",
    "RSIC",  "RSIC",  "RSIC",  "RSIC",  "RSIC",  "ISIC",  "ISIC",  "RSM",   "RSM",   "RSM",   "RSIM",  "RSIM",  "RSIM",
    "ISIM",  "RSM",   "RSM",   "RSM",   "RSGM",  "RSGM",  "RSGM",  "RSG",   "RSG",   "RSG",   "ISG",   "RSGS",  "RSGS",
    "RSGS",  "RSGS",  "RSGS",  "ISGS",  "RSG",   "RSG",   "RSG",   "RSGM",  "RSGM",  "RSGM",  "RSGT",  "RSGT",  "RSGT",
    "RSGT",  "RSG",   "RSG",   "RSG",   "ISG",   "RSGE",  "RSGE",  "RSGE",  "RSGE",  "IN",    "IG",    "R0",    "RSG",
    "RSG",   "RSG",   "RSG",   "RSG",   "RSG",   "RSG",   "RS",    "RS",    "RS",    "RS",    "RSG",   "RSG",   "RSG",
    "RSG",   "RSG",   "RS",    "RS",    "RS",    "RS",    "RSG",   "RSSS",  "RSSS",  "RSSS",  "RSSS",  "RSSS",  "RSSS",
    "RSSS",  "RMG",
};

// Saturating arithmetic for sizes: a count too large for a layout gives INT64_MAX, never a
// wrapped-around small number.
constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max();

std::int64_t satAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? kSaturated : r;
}

std::int64_t satMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? kSaturated : r;
}

std::int64_t nonNegative(std::int64_t n) { return n > 0 ? n : 0; }

// G and M both take the monomer count, since segments are paired one to one with monomers. V is
// the same NCC + 10 against which layParagraph checks the species vector. The default of 1 leaves
// a product unchanged, so a reserved sub-array has one element.
std::int64_t extent(char code, const LayoutCounts& n)
{
    switch (code) {
    case 'S': return nonNegative(n.siteTypes);
    case 'G': return nonNegative(n.monomers);
    case 'M': return nonNegative(n.monomers);
    case 'A': return nonNegative(n.assocInits);
    case 'I': return nonNegative(n.inits);
    case 'C': return nonNegative(n.coInits);
    case 'X': return nonNegative(n.exchAgents);
    case 'T': return nonNegative(n.transAgents);
    case 'E': return nonNegative(n.termAgents);
    case 'N': return nonNegative(n.components);
    case 'V': return satAdd(nonNegative(n.components), 10);
    default: return 1;  // reserved
    }
}

struct WorkLayout {
    std::array<std::int64_t, 158> start{};
    std::int64_t intLength = 0;
    std::int64_t realLength = 0;
};

// Every sub-array gets at least one element of its own, so that no two share a start.
WorkLayout layOutWork(const LayoutCounts& n)
{
    WorkLayout out;
    std::int64_t nextInt = 1, nextReal = 1;
    for (int s = 0; s < 158; ++s) {
        const char* shape = kSubArrayShapes[s];
        std::int64_t size = 1;
        // Starts behind the kind letter and multiplies one extent per code: RSGSX with two site
        // types, three monomers and one exchange agent takes 2 * 3 * 2 * 1 = 12 real elements.
        for (const char* d = shape + 1; *d; ++d) size = satMul(size, extent(*d, n));
        if (size < 1) size = 1;
        std::int64_t& next = shape[0] == 'I' ? nextInt : nextReal;
        out.start[static_cast<std::size_t>(s)] = next;
        next = satAdd(next, size);
    }
    // The counters stand one past the last element used, hence the 1 taken off. After saturation
    // the length is INT64_MAX - 1, which still compares as too large.
    out.intLength = nextInt - 1;
    out.realLength = nextReal - 1;
    return out;
}

// The counts the library will read from the paragraph (negative ones as 0), with the
// components and site types registered now.
LayoutCounts countsOf(const detail::Paragraph& p)
{
    // Reads the counts back from the store rather than from the ReactionSet, so wordOverrides take
    // effect: word 5 overridden with -3 gives inits = 0.
    auto w = [&](std::int64_t k) {
        const std::int64_t v = detail::plex(p.intBlockWord(k));
        return v > 0 ? v : 0;
    };
    LayoutCounts n;
    n.components = static_cast<std::int64_t>(detail::state().components.size());
    n.siteTypes = detail::state().hasPolymer ? nonNegative(detail::state().nSite) : 0;
    n.assocInits = w(3);
    n.inits = w(5);
    n.coInits = w(7);
    n.exchAgents = w(9);
    n.transAgents = w(11);
    n.termAgents = w(13);
    n.monomers = w(18);
    return n;
}

// Writes the starts into the store and returns the same layout, so the arrays a caller sizes from
// it agree with the pointer words. The paragraph's counts must already be in the store.
WorkLayout writePointerSection(const detail::Paragraph& p)
{
    const WorkLayout layout = layOutWork(countsOf(p));
    for (int s = 0; s < 158; ++s) detail::plex(p.pointerWord(s)) = layout.start[static_cast<std::size_t>(s)];
    return layout;
}

const detail::Paragraph& paragraphOf(std::int64_t paragraphId)
{
    const auto& ps = detail::state().paragraphs;
    const auto it = ps.find(paragraphId);
    if (it == ps.end()) throw std::out_of_range("no paragraph " + std::to_string(paragraphId));
    return it->second;
}

// Header words of the stand-in's paragraphs: 12 header words, the integer block right behind.
constexpr std::int64_t kHeaderWords = 12;
// Fixed words of the integer block (counts, options and table start words) before its columns.
constexpr std::int64_t kIntegerBlockWords = 179;
// Words of a paragraph besides its two blocks: word 0, the header, a gap word, the pointer
// section and a gap word.
constexpr std::int64_t kParagraphFrameWords = 1 + kHeaderWords + 1 + 158 + 1;

}  // namespace

namespace detail {

// Word 0 of the paragraph is at loc and header word i at loc + i, so the integer block begins at
// loc + 13, and its word 179 is at loc + 191.
std::int64_t Paragraph::intBlockWord(std::int64_t k) const { return loc + (kHeaderWords + 1) + k - 1; }
// Depends on intBlockLength, which must be set first. With 200 integer words the block ends at loc
// + 212, loc + 213 is the gap word, and the 158 pointers take loc + 214 to loc + 371.
std::int64_t Paragraph::pointerWord(int s) const { return loc + (kHeaderWords + 1 + intBlockLength) + 1 + s; }

}  // namespace detail

// The first letter of the shape is the kind, the same letter by which layOutWork picks its
// counter. s is not checked and must be 0 to 157.
bool KineticsCall::subArrayIsInteger(int s) { return kSubArrayShapes[s][0] == 'I'; }

// ---- the paragraph -----------------------------------------------------------------------

namespace {

struct Blocks {
    // The fixed words start as zeros, so one that layParagraph does not set reads as 0, and the
    // first appended column begins at word 180.
    std::vector<std::int64_t> ints = std::vector<std::int64_t>(kIntegerBlockWords, 0);  ///< word k is ints[k-1]
    std::vector<double> reals;

    // The reference is good only until the next append, which may move the vector. Statements such
    // as b.w(16) = b.appendInts(...) rely on C++17 evaluating the right side of an assignment
    // first, so that w is taken after the growth.
    std::int64_t& w(std::int64_t k) { return ints[static_cast<std::size_t>(k - 1)]; }

    /// Appends a column (at least one word) and returns the number of its first word.
    template <class T>
    std::int64_t appendInts(const std::vector<T>& v)
    {
        // Must be read before the push, as the old size plus one is the new column's first word.
        // An empty column still stores one zero, so its start points at a word of its own.
        const std::int64_t first = static_cast<std::int64_t>(ints.size()) + 1;
        for (const T& x : v) ints.push_back(static_cast<std::int64_t>(x));
        if (v.empty()) ints.push_back(0);
        return first;
    }
    std::int64_t appendReals(const std::vector<double>& v)
    {
        // Real starts count from 1 within the real block, independently of the integer block: with
        // NCC = 3 the first real table starts at 1 and the second at 10.
        const std::int64_t first = static_cast<std::int64_t>(reals.size()) + 1;
        reals.insert(reals.end(), v.begin(), v.end());
        if (v.empty()) reals.push_back(0.0);
        return first;
    }
};

// Turns a list of entries into one array per field, in entry order, so that entry i of the list is
// found at position i of each of its columns.
template <class Entry, class Field>
std::vector<Field> column(const std::vector<Entry>& entries, Field Entry::*member)
{
    std::vector<Field> out;
    for (const Entry& e : entries) out.push_back(e.*member);
    return out;
}

}  // namespace

// Works in two stages: the whole paragraph is checked and built in a local Blocks, then copied
// into the store. The checks here all come before allocate, so a set they refuse takes no words
// and no paragraph id.
std::int64_t Host::layParagraph(const ReactionSet& set)
{
    if (set.monomers.size() != set.segments.size())
        throw std::invalid_argument("the monomer and segment lists must have the same length");
    const std::int64_t ncc = componentCount();
    const std::int64_t nSite = siteTypeCount();

    // The species vector (every list entry, segments included, then the polymer) must fit the
    // NCC + 10 positions of the library's species arrays; the library relies on it.
    const std::size_t species = set.assocInits.size() + set.inits.size() + set.coInits.size() + 2 * set.monomers.size()
                                + set.exchAgents.size() + set.transAgents.size() + set.termAgents.size() + 1;
    // A component in two lists counts twice, and each monomer brings its segment along. With NCC =
    // 4 there are 14 positions; three monomers, two inits and the polymer use 6 + 2 + 1 = 9.
    if (static_cast<std::int64_t>(species) > ncc + 10)
        throw std::invalid_argument("the species vector of the reaction set has " + std::to_string(species)
                                    + " entries (list members, segments and the polymer), more than the "
                                    + std::to_string(ncc + 10) + " positions NCC + 10 gives");

    // The size first, from the counts alone: a set too large for the store is refused before
    // any of its blocks is built.
    LayoutCounts counts;
    // The segment and attribute counts are left at 0: they affect only the record, stream and rate
    // sizes, and paragraphWords is the one figure used here.
    counts.components = ncc;
    counts.siteTypes = nSite;
    counts.assocInits = static_cast<std::int64_t>(set.assocInits.size());
    counts.inits = static_cast<std::int64_t>(set.inits.size());
    counts.coInits = static_cast<std::int64_t>(set.coInits.size());
    counts.monomers = static_cast<std::int64_t>(set.monomers.size());
    counts.exchAgents = static_cast<std::int64_t>(set.exchAgents.size());
    counts.transAgents = static_cast<std::int64_t>(set.transAgents.size());
    counts.termAgents = static_cast<std::int64_t>(set.termAgents.size());
    counts.endExchange = static_cast<std::int64_t>(set.endExchange.size());
    counts.agentConversion = static_cast<std::int64_t>(set.agentConversion.size());
    counts.transferMonomerSite = static_cast<std::int64_t>(set.transferMonomerSite.size());
    const std::int64_t needed = layoutSize(counts).paragraphWords;
    const std::int64_t free = detail::kPlexWords - detail::state().top;
    if (needed > free)
        throw std::length_error("the reaction paragraph of " + std::to_string(ncc) + " components and "
                                + std::to_string(nSite) + " site types needs " + std::to_string(needed)
                                + " words of the stand-in's word store, " + std::to_string(free) + " are free");

    Blocks b;
    // Component lists 1-3 and 6-8: count word and first-entry word.
    const std::pair<int, const std::vector<std::int64_t>*> counted[] = {{3, &set.assocInits},   {5, &set.inits},
                                                                        {7, &set.coInits},      {9, &set.exchAgents},
                                                                        {11, &set.transAgents}, {13, &set.termAgents}};
    // The start goes into the word behind the count. With two assocInits and one init, list 1
    // takes words 180 and 181, so word 4 holds 180 and word 6 holds 182.
    for (const auto& [word, list] : counted) {
        b.w(word) = static_cast<std::int64_t>(list->size());
        b.w(word + 1) = b.appendInts(*list);
    }
    b.w(15) = set.polymer;
    b.w(16) = b.appendInts(set.monomers);
    b.w(17) = b.appendInts(set.segments);
    b.w(18) = static_cast<std::int64_t>(set.monomers.size());

    // Dense tables: every one laid out at its full shape, zeros where the set gives none.
    std::map<int, bool> known;  // start word -> integer table
    for (const DenseFamily& fam : denseFamilies()) {
        const std::int64_t len = tableLength(fam.shape, ncc, nSite);
        for (const TableSlot& t : fam.tables) {
            known[t.word] = t.integer;
            const std::string what = std::string(fam.name) + "." + t.field + " (word " + std::to_string(t.word) + ")";
            if (t.integer) {
                const auto it = set.intTables.find(t.word);
                std::vector<std::int64_t> v =
                    it == set.intTables.end() ? std::vector<std::int64_t>(static_cast<std::size_t>(len)) : it->second;
                // A table of another length is refused rather than padded or cut, since its
                // elements would then stand at other indices than intended.
                if (static_cast<std::int64_t>(v.size()) != len)
                    throw std::invalid_argument(what + " has " + std::to_string(v.size())
                                                + " elements, its shape needs " + std::to_string(len));
                b.w(t.word) = b.appendInts(v);
            } else {
                const auto it = set.realTables.find(t.word);
                std::vector<double> v =
                    it == set.realTables.end() ? std::vector<double>(static_cast<std::size_t>(len)) : it->second;
                if (static_cast<std::int64_t>(v.size()) != len)
                    throw std::invalid_argument(what + " has " + std::to_string(v.size())
                                                + " elements, its shape needs " + std::to_string(len));
                b.w(t.word) = b.appendReals(v);
            }
        }
    }
    // Runs after the loop has filled known. A table filed under a word that starts none, or in the
    // map of the other kind, was not picked up above, and its values would otherwise be lost
    // without notice.
    for (const auto& [word, table] : set.realTables)
        if (!known.count(word) || known[word])
            throw std::invalid_argument("word " + std::to_string(word) + " starts no real table");
    for (const auto& [word, table] : set.intTables)
        if (!known.count(word) || !known[word])
            throw std::invalid_argument("word " + std::to_string(word) + " starts no integer table");

    // Sparse lists: integer columns in the integer block, real columns in the real block.
    using EE = ReactionSet::EndExchange;
    // Only the starts of the columns are stored here; their common length goes into word 91. With
    // no entries each column is one zero word, and the count of 0 is what tells it from a real
    // entry. The next two lists work the same way, with their counts in words 104 and 140.
    b.w(83) = b.appendInts(column(set.endExchange, &EE::siteA));
    b.w(84) = b.appendInts(column(set.endExchange, &EE::segmentA));
    b.w(85) = b.appendInts(column(set.endExchange, &EE::siteB));
    b.w(86) = b.appendInts(column(set.endExchange, &EE::segmentB));
    b.w(87) = b.appendReals(column(set.endExchange, &EE::k0));
    b.w(88) = b.appendReals(column(set.endExchange, &EE::E));
    b.w(89) = b.appendReals(column(set.endExchange, &EE::Tref));
    b.w(91) = static_cast<std::int64_t>(set.endExchange.size());

    using AC = ReactionSet::AgentConversion;
    b.w(93) = b.appendInts(column(set.agentConversion, &AC::siteA));
    b.w(94) = b.appendInts(column(set.agentConversion, &AC::segment));
    b.w(95) = b.appendInts(column(set.agentConversion, &AC::siteB));
    b.w(96) = b.appendInts(column(set.agentConversion, &AC::agent));
    b.w(97) = b.appendReals(column(set.agentConversion, &AC::k0));
    b.w(98) = b.appendReals(column(set.agentConversion, &AC::E));
    b.w(99) = b.appendReals(column(set.agentConversion, &AC::k0Rev));
    b.w(100) = b.appendReals(column(set.agentConversion, &AC::ERev));
    b.w(101) = b.appendInts(column(set.agentConversion, &AC::p0Flag));
    b.w(102) = b.appendReals(column(set.agentConversion, &AC::Tref));
    b.w(104) = static_cast<std::int64_t>(set.agentConversion.size());

    using TM = ReactionSet::TransferMonomerSite;
    b.w(132) = b.appendInts(column(set.transferMonomerSite, &TM::siteA));
    b.w(133) = b.appendInts(column(set.transferMonomerSite, &TM::segment));
    b.w(134) = b.appendInts(column(set.transferMonomerSite, &TM::siteB));
    b.w(135) = b.appendInts(column(set.transferMonomerSite, &TM::monomer));
    b.w(136) = b.appendReals(column(set.transferMonomerSite, &TM::k0));
    b.w(137) = b.appendReals(column(set.transferMonomerSite, &TM::E));
    b.w(138) = b.appendReals(column(set.transferMonomerSite, &TM::Tref));
    b.w(140) = static_cast<std::int64_t>(set.transferMonomerSite.size());

    // Reaction phase and its two switches.
    b.w(177) = set.phaseOption;
    b.w(178) = set.noPhaseWarning ? 1 : 0;
    b.w(179) = set.useTotalLiquid ? 1 : 0;

    // Applied last, so that an override beats the count, start or option laid out before it. The
    // limit is the grown block, so appended columns beyond word 179 can be changed too, but the
    // block does not get longer.
    for (const auto& [word, value] : set.wordOverrides) {
        if (word < 1 || word > static_cast<std::int64_t>(b.ints.size()))
            throw std::out_of_range("override of word " + std::to_string(word) + " outside the integer block");
        b.w(word) = value;
    }

    // Into the store: header, integer block, a gap word, the pointer section, a gap word,
    // the real block.
    detail::Paragraph p;
    p.intBlockLength = static_cast<std::int64_t>(b.ints.size());
    p.realBlockLength = static_cast<std::int64_t>(b.reals.size());
    const std::int64_t total = kParagraphFrameWords + p.intBlockLength + p.realBlockLength;
    p.loc = detail::allocate(total);
    // Skips the second gap word. With 200 integer words the last pointer is at loc + 371 and the
    // first real at loc + 373, which agrees with the total: 173 frame words and 200 integers fill
    // loc to loc + 372.
    p.rloc = p.pointerWord(157) + 2;

    detail::State& st = detail::state();
    const std::int64_t id = st.nextParagraphId++;
    detail::plex(p.loc + 1) = id;
    detail::plex(p.loc + 5) = set.headerWord5;
    detail::plex(p.loc + 6) = kHeaderWords + 1;  // H(6): integer block
    detail::plex(p.loc + 7) = set.headerWord7;
    detail::plex(p.loc + 11) = kHeaderWords + 1 + p.intBlockLength;  // H(11): pointer section
    for (std::int64_t k = 1; k <= p.intBlockLength; ++k)
        detail::plex(p.intBlockWord(k)) = b.ints[static_cast<std::size_t>(k - 1)];
    // The gap word in front of the pointers carries their number, and it is this word that H(11)
    // leads to.
    detail::plex(p.pointerWord(0) - 1) = 158;
    // Reals go through putReal because plex yields an integer word: assigning 0.5 to it would
    // store 0.
    for (std::int64_t k = 1; k <= p.realBlockLength; ++k)
        detail::putReal(p.rloc + k - 1, b.reals[static_cast<std::size_t>(k - 1)]);
    // Has to follow the copy of the integer block, as countsOf reads the list counts from the
    // store.
    writePointerSection(p);

    st.paragraphs[id] = p;
    return id;
}

std::int64_t Host::integerBlockBase(std::int64_t paragraphId) const
{
    // Base + k is the position of integer-block word k: with loc = 100, word 1 is at 113 and the
    // base is 112.
    return paragraphOf(paragraphId).intBlockWord(1) - 1;
}

const std::int64_t* Host::integerBlock(std::int64_t paragraphId) const
{
    // Positions are 1-based and the C array is 0-based, hence the 1 taken off. The pointer leads
    // into the live store, so later writes show through it.
    return &DMS_PLEX[paragraphOf(paragraphId).intBlockWord(1) - 1];
}

// Although const, this rewrites the paragraph's pointer section in the store. Components, polymer
// and attributes should be registered first: if the layout changes and a new call is made, an
// earlier KineticsCall for the same paragraph no longer matches the pointer words. polymerIndex
// stays 0 for the caller to set.
KineticsCall Host::newCall(std::int64_t paragraphId) const
{
    const detail::Paragraph& p = paragraphOf(paragraphId);
    const WorkLayout layout = writePointerSection(p);
    const std::int64_t ncc = componentCount();

    KineticsCall call;
    call.paragraphId = paragraphId;
    call.componentCount = ncc;
    call.attributeRateCount = attributeRateCount();
    call.stream.assign(static_cast<std::size_t>(ncc + detail::kStateWords + call.attributeRateCount), 0.0);
    call.componentRates.assign(static_cast<std::size_t>(ncc), 0.0);
    call.attributeRates.assign(static_cast<std::size_t>(call.attributeRateCount), 0.0);
    call.intWork.assign(static_cast<std::size_t>(layout.intLength), 0);
    call.realWork.assign(static_cast<std::size_t>(layout.realLength), 0.0);
    call.subArrayStart = layout.start;
    for (auto& ph : call.phases) ph.moleFractions.assign(static_cast<std::size_t>(ncc), 0.0);
    return call;
}

// ---- the size of a layout ---------------------------------------------------------------

std::int64_t LayoutSize::storeWords() const { return satAdd(paragraphWords, recordWords); }

std::int64_t LayoutSize::callWords() const
{
    return satAdd(satAdd(intWorkWords, realWorkWords), satAdd(streamWords, rateWords));
}

std::int64_t LayoutSize::bytes() const
{
    return satMul(satAdd(storeWords(), callWords()), static_cast<std::int64_t>(sizeof(std::int64_t)));
}

// Follows layParagraph and definePolymer word for word: every list, table and column takes at
// least one word.
LayoutSize layoutSize(const LayoutCounts& n)
{
    const std::int64_t ncc = nonNegative(n.components);
    const std::int64_t nSite = nonNegative(n.siteTypes);
    // Applies the one-word floor of appendInts and appendReals to a length. Inside this function
    // the name hides the column template above.
    const auto column = [](std::int64_t entries) { return entries > 0 ? entries : 1; };

    std::int64_t ints = kIntegerBlockWords;
    std::int64_t reals = 0;
    for (const std::int64_t list : {n.assocInits, n.inits, n.coInits, n.exchAgents, n.transAgents, n.termAgents})
        ints = satAdd(ints, column(list));
    ints = satAdd(ints, satMul(2, column(n.monomers)));  // lists 4 and 5
    for (const DenseFamily& fam : denseFamilies()) {
        const std::int64_t len = column(tableLength(fam.shape, ncc, nSite));
        for (const TableSlot& t : fam.tables) {
            std::int64_t& block = t.integer ? ints : reals;
            block = satAdd(block, len);
        }
    }
    // Sparse lists: integer and real columns of end exchange, agent site conversion and
    // site-changing transfer to monomer.
    const std::int64_t ee = column(n.endExchange), ac = column(n.agentConversion), tm = column(n.transferMonomerSite);
    // With all three lists empty the floor still gives 4 + 5 + 4 = 13 integer words and 3 + 5 + 3
    // = 11 real words. A column added to one of these lists in layParagraph has to be counted here
    // too.
    ints = satAdd(ints, satAdd(satMul(4, ee), satAdd(satMul(5, ac), satMul(4, tm))));
    reals = satAdd(reals, satAdd(satMul(3, ee), satAdd(satMul(5, ac), satMul(3, tm))));

    LayoutSize size;
    size.paragraphWords = satAdd(kParagraphFrameWords, satAdd(ints, reals));
    // The segment list and the site list each take one extra word, and the definition itself 10:
    // two segments and one site type give 3 + 2 + 10 = 15.
    size.recordWords = satAdd(column(satAdd(nonNegative(n.polymerSegments), 1)), satAdd(nSite, 1 + 10));
    const WorkLayout work = layOutWork(n);
    size.intWorkWords = work.intLength;
    size.realWorkWords = work.realLength;
    const std::int64_t attrs = nonNegative(n.attributeValues);
    size.streamWords = satAdd(satAdd(ncc, detail::kStateWords), attrs);
    size.rateWords = satAdd(ncc, attrs);
    return size;
}

// Measured from the first free word, whereas layParagraph compares with the current top, so
// whatever is already in the store leaves less than this.
std::int64_t storeCapacity() { return detail::kPlexWords - detail::kFirstFreeWord; }

std::int64_t maxComponents() { return detail::kMaxComponents; }

}  // namespace qelt::simhost
