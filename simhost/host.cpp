// The stand-in's typed front: components and their molecular weights, the polymer
// definition records, attributes and their stream offsets, globals, the DMS_IRRCHK script
// and the logs.
#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "qelt/host_abi.h"
#include "state.h"

namespace qelt::simhost {

namespace detail {

State& state()
{
    static State st;
    return st;
}

// Hands out words from the store by moving top forward. There is no way to give back a single
// block; Host::reset starts the whole store again.
std::int64_t allocate(std::int64_t n)
{
    State& st = state();
    // A request for zero or fewer words still takes one, so no two calls return the same location.
    const std::int64_t words = n < 1 ? 1 : n;
    // Comparing with the space left, and not adding words to top, keeps a huge request from
    // overflowing the sum. The throw comes before top moves, so a refused request changes nothing.
    if (words > kPlexWords - st.top)
        throw std::length_error("the stand-in's word store is full: " + std::to_string(words) + " words asked, "
                                + std::to_string(kPlexWords - st.top) + " free");
    const std::int64_t at = st.top;
    st.top += words;
    return at;
}

// Packs a name into two words of four characters each; the last four bytes of both words are
// blanks. "ABCDEF" becomes "ABCD" plus four blanks and "EF" plus six blanks. A shorter name is
// padded and an empty one gives two blank words.
std::array<std::int64_t, 2> encodeName(const std::string& text)
{
    if (text.size() > 8) throw std::invalid_argument("host name longer than eight characters: " + text);
    std::array<std::int64_t, 2> words{};
    for (int half = 0; half < 2; ++half) {
        char bytes[8];
        for (int k = 0; k < 8; ++k) {
            const std::size_t at = static_cast<std::size_t>(half * 4 + k);
            // The test k < 4 keeps the first word from running on into the characters of the
            // second: for half 0 and k = 4, at is 4, which belongs to half 1.
            bytes[k] = (k < 4 && at < text.size()) ? text[at] : ' ';
        }
        std::memcpy(&words[static_cast<std::size_t>(half)], bytes, 8);
    }
    return words;
}

// The reverse of encodeName: it takes the first four bytes of each word and ignores the other
// four. Trailing blanks of the original name cannot be recovered.
std::string decodeName(const std::int64_t words[2])
{
    std::string s;
    for (int half = 0; half < 2; ++half) {
        char bytes[8];
        std::memcpy(bytes, &words[half], 8);
        s.append(bytes, 4);
    }
    // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Works out all offsets afresh, because one addition moves others: a new component shifts each
// offset by one, and a new attribute shifts those of later components. Offsets fetched earlier are
// stale after either.
void rebuildAttributeIndex()
{
    State& st = state();
    st.attributeByKey.clear();
    const std::int64_t ncc = static_cast<std::int64_t>(st.components.size());
    // Attributes follow the components and the kStateWords state words. If the first component has
    // attributes of lengths 3 and 1, they start at ncc + kStateWords and three places later.
    std::int64_t offset = ncc + kStateWords;
    // Two attributes of one component never share a name (addAttribute refuses it), but two
    // names that differ only in trailing blanks share their words: the first one entered, in
    // the order of a walk over the attributes, keeps the key.
    for (std::int64_t c = 1; c <= ncc; ++c) {
        for (const Attribute& a : st.components[static_cast<std::size_t>(c - 1)].attributes) {
            st.attributeByKey.insert(c, a.words, offset);
            // The offset advances even if insert kept an earlier equal key, so the attributes
            // after it still get their right places. An attribute of length 0 shares its offset
            // with the next one.
            offset += a.length;
        }
    }
}

// Returns 0 for an attribute the component does not carry; SHS_LCATT passes that answer straight
// on to its caller.
std::int64_t attributeOffset(std::int64_t component, const std::array<std::int64_t, 2>& name)
{
    return state().attributeByKey.find(component, name);
}

// Mixes the three words of the key with wrapping unsigned products. The table picks a slot by the
// low bits, so the last step folds the high bits down into them.
std::size_t AttributeTable::hash(std::int64_t component, const std::array<std::int64_t, 2>& words)
{
    std::uint64_t h = static_cast<std::uint64_t>(component) * 0x9E3779B97F4A7C15ull;
    h = (h ^ static_cast<std::uint64_t>(words[0])) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ static_cast<std::uint64_t>(words[1])) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(h ^ (h >> 31));
}

void AttributeTable::insert(std::int64_t component, const std::array<std::int64_t, 2>& words, std::int64_t offset)
{
    // With 64 slots the 32nd key still fits, as 64 > 64 is false, but the 33rd gives 66 > 64 and
    // doubles the table. The test comes before the search for an equal key, so entering a key
    // again can also grow it.
    if (2 * (used_ + 1) > slots_.size()) {
        // Grow to keep the table at most half full, entering the keys again in slot order
        // (no two of them are equal, so the order decides nothing).
        std::vector<Slot> old = std::move(slots_);
        // Sizes start at 64 and double, so they stay powers of two, as the masks below require.
        // Entering the old keys again cannot trigger another growth: they fill about a quarter of
        // the new table.
        slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
        used_ = 0;
        for (const Slot& s : old)
            if (s.component != 0) insert(s.component, s.words, s.offset);
    }
    const std::size_t mask = slots_.size() - 1;
    // Linear probing, wrapping at the end through the mask. It ends because the table always has
    // free slots.
    for (std::size_t k = hash(component, words) & mask;; k = (k + 1) & mask) {
        Slot& s = slots_[k];
        // Component numbers start at 1, so 0 marks a free slot and can never be a key.
        if (s.component == 0) {
            s = {component, words, offset};
            ++used_;
            return;
        }
        if (s.component == component && s.words == words) return;
    }
}

std::int64_t AttributeTable::find(std::int64_t component, const std::array<std::int64_t, 2>& words) const
{
    // An empty table has no valid mask, since its size minus one would wrap around.
    if (slots_.empty() || component == 0) return 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = hash(component, words) & mask;; k = (k + 1) & mask) {
        const Slot& s = slots_[k];
        // A free slot ends the search. That holds as long as keys are not removed one at a time,
        // which would break the chain to keys placed further along.
        if (s.component == 0) return 0;
        if (s.component == component && s.words[0] == words[0] && s.words[1] == words[1]) return s.offset;
    }
}

}  // namespace detail

using detail::state;

Host& Host::instance()
{
    static Host host;
    // The initialiser runs reset exactly once, before the first caller gets the host, so the
    // global blocks are already filled. Later calls leave the state alone.
    static const bool once = (host.reset(), true);
    (void)once;
    return host;
}

void Host::reset()
{
    detail::State& st = state();
    // The old top must be read before the state is replaced: resetStore needs it to know how many
    // words were in use.
    const std::int64_t used = st.top;
    st = detail::State{};
    // Room for the logs up front, so that the services a kinetics call uses ask the free store
    // for nothing (an emitted message line still does).
    st.serviceRecords.reserve(1 << 14);
    st.irrchkCalls.reserve(1 << 10);
    st.errprtCounts.reserve(1 << 10);
    st.messageLines.reserve(1 << 10);
    detail::resetStore(used);
}

std::int64_t Host::addComponent(const std::string& name, double molWeight, bool polymer)
{
    detail::State& st = state();
    if (static_cast<std::int64_t>(st.components.size()) >= detail::kMaxComponents)
        throw std::length_error("too many components for the stand-in");
    // The component number is the size after the append, so numbers start at 1. Names are not
    // checked for repeats; componentIndex finds the first of two equal ones.
    st.components.push_back({name, molWeight, polymer, {}});
    const std::int64_t c = static_cast<std::int64_t>(st.components.size());
    DMS_NCOMP[0] = c;
    detail::putReal(detail::kMolWeightOffset + c, molWeight);
    detail::rebuildAttributeIndex();
    return c;
}

std::int64_t Host::componentCount() const { return static_cast<std::int64_t>(state().components.size()); }

// Returns the component number counted from 1, or 0 for an unknown name, where componentName
// throws for an unknown number.
std::int64_t Host::componentIndex(const std::string& name) const
{
    const auto& comps = state().components;
    for (std::size_t k = 0; k < comps.size(); ++k)
        if (comps[k].name == name) return static_cast<std::int64_t>(k) + 1;
    return 0;
}

const std::string& Host::componentName(std::int64_t component) const
{
    const auto& comps = state().components;
    if (component < 1 || component > static_cast<std::int64_t>(comps.size()))
        throw std::out_of_range("no component " + std::to_string(component));
    return comps[static_cast<std::size_t>(component - 1)].name;
}

// Writes three linked records into the word store and enters each under its own id, which is how
// DMS_LOCATI finds them. A second call makes new records and leaves the old ones in place.
void Host::definePolymer(const std::vector<std::int64_t>& segmentComponents, std::int64_t nSite)
{
    detail::State& st = state();
    const std::int64_t nSeg = static_cast<std::int64_t>(segmentComponents.size());

    // The segment-type list and the site-type list: count, then the entries.
    const std::int64_t segListId = st.nextRecordId++;
    // One word more than the segments, for the count: segments {3, 4} are stored as 2, 3, 4.
    const std::int64_t segLoc = detail::allocate(nSeg + 1);
    detail::plex(segLoc) = nSeg;
    for (std::int64_t k = 0; k < nSeg; ++k)
        detail::plex(segLoc + 1 + k) = segmentComponents[static_cast<std::size_t>(k)];
    st.records[segListId] = segLoc;

    const std::int64_t siteListId = st.nextRecordId++;
    // With nSite at zero or below, the record is a single word that holds the count, and the loop
    // below writes nothing.
    const std::int64_t siteLoc = detail::allocate((nSite > 0 ? nSite : 0) + 1);
    detail::plex(siteLoc) = nSite;
    for (std::int64_t m = 1; m <= nSite; ++m) detail::plex(siteLoc + m) = m;
    st.records[siteListId] = siteLoc;

    // The polymer definition: word 1 its segment-list id, word 7 its site-type-list id.
    const std::int64_t defId = st.nextRecordId++;
    const std::int64_t defLoc = detail::allocate(10);
    detail::plex(defLoc) = defId;
    detail::plex(defLoc + 1) = segListId;
    detail::plex(defLoc + 7) = siteListId;
    st.records[defId] = defLoc;

    // The polymer is switched on last, so if an allocation above throws, the previous polymer
    // settings still stand.
    st.hasPolymer = true;
    st.polymerDefId = defId;
    st.polymerSegments = segmentComponents;
    st.nSite = nSite;
}

// The records stay in the store and can still be located by id; what changes is the answer of
// SHS_FIPOLM and the two counts below.
void Host::removePolymer(std::int64_t fipolmAnswer)
{
    if (fipolmAnswer > 0) throw std::invalid_argument("without a polymer SHS_FIPOLM answers 0 or less");
    detail::State& st = state();
    st.hasPolymer = false;
    st.noPolymerAnswer = fipolmAnswer;
    st.polymerSegments.clear();
    st.nSite = 0;
}

std::int64_t Host::siteTypeCount() const { return state().hasPolymer ? state().nSite : 0; }

std::int64_t Host::polymerSegmentCount() const
{
    return state().hasPolymer ? static_cast<std::int64_t>(state().polymerSegments.size()) : 0;
}

void Host::addAttribute(std::int64_t component, const std::string& name, std::int64_t length)
{
    detail::State& st = state();
    if (component < 1 || component > static_cast<std::int64_t>(st.components.size()))
        throw std::out_of_range("no component " + std::to_string(component));
    if (length < 0) throw std::invalid_argument("negative attribute length");
    // Encoding comes before the list is touched, so a name over eight characters throws and leaves
    // the component as it was.
    const auto words = detail::encodeName(name);
    auto& attrs = st.components[static_cast<std::size_t>(component - 1)].attributes;
    for (const auto& a : attrs)
        if (a.name == name) throw std::invalid_argument("component already carries " + name);
    attrs.push_back({name, length, words});
    detail::rebuildAttributeIndex();
}

// The lookup uses the encoded words, so trailing blanks in the name make no difference. A name
// over eight characters throws instead of giving 0.
std::int64_t Host::attributeOffset(std::int64_t component, const std::string& name) const
{
    return detail::attributeOffset(component, detail::encodeName(name));
}

std::vector<std::pair<std::string, std::int64_t>> Host::attributes(std::int64_t component) const
{
    std::vector<std::pair<std::string, std::int64_t>> out;
    const auto& comps = state().components;
    // An unknown component gives an empty list here, unlike componentName, which throws.
    if (component < 1 || component > static_cast<std::int64_t>(comps.size())) return out;
    for (const auto& a : comps[static_cast<std::size_t>(component - 1)].attributes) out.emplace_back(a.name, a.length);
    return out;
}

// Counts places, not attributes: lengths 3 and 1 give 4, the same number of places that
// rebuildAttributeIndex deals out.
std::int64_t Host::attributeRateCount() const
{
    std::int64_t n = 0;
    for (const auto& c : state().components)
        for (const auto& a : c.attributes) n += a.length;
    return n;
}

void Host::defineAttributeKey(std::int64_t keyA, std::int64_t component, std::int64_t keyB, const std::string& name)
{
    // Called just for its length check, so that a name too long fails here and not later inside
    // SHS_CAID, which encodes it during a library call.
    detail::encodeName(name);
    state().attributeKeys[{keyA, component, keyB}] = name;
}

// This and the next setter last until the next reset, which writes the default values again.
void Host::setEpsilon(double eps) { DMS_RGLOB[1] = eps; }
void Host::setLargestReal(double big) { DMS_RGLOB[0] = big; }

void Host::setGlobalWord(int k, std::int64_t v)
{
    if (k < 1 || k > 64) throw std::out_of_range("DMS_GLOBAL has words 1..64");
    DMS_GLOBAL[k - 1] = v;
}

void Host::scriptIrrchk(const std::vector<std::int64_t>& answers)
{
    // Replaces what was left of an earlier script. Once the answers are used up, DMS_IRRCHK gives
    // the default answer.
    state().irrchkScript.assign(answers.begin(), answers.end());
}

void Host::setDefaultIrrchkAnswer(std::int64_t answer) { state().irrchkDefault = answer; }
const std::vector<IrrchkCall>& Host::irrchkCalls() const { return state().irrchkCalls; }
const std::vector<std::string>& Host::messageLines() const { return state().messageLines; }
const std::vector<std::int64_t>& Host::errprtCounts() const { return state().errprtCounts; }
std::int64_t Host::indxCallCount() const { return state().indxCalls; }
const std::vector<ServiceCall>& Host::serviceLog() const
{
    detail::State& st = state();
    // The log is built again from the compact records at each call, into one shared vector, so a
    // reference from an earlier call shows the new content.
    st.serviceLog.clear();
    for (const detail::ServiceRecord& r : st.serviceRecords) st.serviceLog.push_back({r.service, r.argument});
    return st.serviceLog;
}

// Empties the logs but keeps the components, the polymer and the DMS_IRRCHK script. Clearing a
// vector keeps its capacity, so the room reserved by reset is still there.
void Host::clearLog()
{
    detail::State& st = state();
    st.irrchkCalls.clear();
    st.messageLines.clear();
    st.errprtCounts.clear();
    st.serviceRecords.clear();
    st.serviceLog.clear();
    st.indxCalls = 0;
}

}  // namespace qelt::simhost
