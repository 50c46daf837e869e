// The stand-in's own state behind its host symbols: the word store allocator, components,
// the polymer definition, paragraphs, the DMS_IRRCHK script and the logs. Private to the
// stand-in; callers use qelt/simhost.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "qelt/simhost.h"

namespace qelt::simhost::detail {

/// Words of DMS_PLEX (the store's length).
inline constexpr std::int64_t kPlexWords = std::int64_t{1} << 22;
/// Words 1..kNullWords stay zero: an unknown record or paragraph id is answered with word 1,
/// so a reader finds counts of 0 there instead of leaving the store.
inline constexpr std::int64_t kNullWords = 256;
/// DMS_IPOFF1 word 306: molecular weight of component c is DMS_PLEX word kMolWeightOffset + c.
inline constexpr std::int64_t kMolWeightOffset = kNullWords;
/// Components the molecular-weight region holds.
inline constexpr std::int64_t kMaxComponents = 4096;
/// First word handed out by the allocator.
inline constexpr std::int64_t kFirstFreeWord = kMolWeightOffset + kMaxComponents + 1;

/// Stream elements before the attribute section: flows 1..NCC, then nine state values.
inline constexpr std::int64_t kStateWords = 9;

struct Attribute {
    std::string name;
    std::int64_t length = 0;
    std::array<std::int64_t, 2> words{};  ///< the name as the two words SHS_LCATT compares
};

/// Every attribute of every component by (component, name words), with its stream offset,
/// in an open-addressed table of a power-of-two size (at most half full): SHS_LCATT answers
/// with a hash and a probe or two instead of walking the components.
class AttributeTable {
public:
    void clear()
    {
        slots_.clear();
        used_ = 0;
    }
    /// Enters the key unless it is there already (the first one entered keeps it).
    void insert(std::int64_t component, const std::array<std::int64_t, 2>& words, std::int64_t offset);
    /// The offset of the key; 0 when it is absent.
    std::int64_t find(std::int64_t component, const std::array<std::int64_t, 2>& words) const;

private:
    struct Slot {
        std::int64_t component = 0;  ///< 0: an empty slot (components are numbered from 1)
        std::array<std::int64_t, 2> words{};
        std::int64_t offset = 0;
    };
    static std::size_t hash(std::int64_t component, const std::array<std::int64_t, 2>& words);
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

struct Component {
    std::string name;
    double molWeight = 0;
    bool polymer = false;
    std::vector<Attribute> attributes;
};

/// Where a laid-out paragraph sits in the store.
struct Paragraph {
    std::int64_t loc = 0;   ///< header word k is DMS_PLEX word loc + k
    std::int64_t rloc = 0;  ///< real-block word 1 is DMS_PLEX word rloc
    std::int64_t intBlockLength = 0;
    std::int64_t realBlockLength = 0;
    std::int64_t intBlockWord(std::int64_t k) const;  ///< DMS_PLEX word of integer-block word k
    std::int64_t pointerWord(int s) const;            ///< DMS_PLEX word of pointer word s
};

/// One call of a host service: its name (a string literal) and the argument it logs.
struct ServiceRecord {
    const char* service;
    std::int64_t argument;
};

struct State {
    std::int64_t top = kFirstFreeWord;  ///< next free DMS_PLEX word
    std::vector<Component> components;  ///< component c is components[c-1]

    bool hasPolymer = false;
    std::int64_t noPolymerAnswer = 0;
    std::vector<std::int64_t> polymerSegments;
    std::int64_t nSite = 0;
    std::int64_t polymerDefId = 0;
    std::map<std::int64_t, std::int64_t> records;  ///< record id -> location
    std::int64_t nextRecordId = 101;

    std::map<std::int64_t, Paragraph> paragraphs;
    std::int64_t nextParagraphId = 1;

    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::string> attributeKeys;
    /// Every attribute of every component, for SHS_LCATT. Rebuilt whenever a component or an
    /// attribute is added (either moves the offsets).
    AttributeTable attributeByKey;

    std::deque<std::int64_t> irrchkScript;
    std::int64_t irrchkDefault = 1;
    std::vector<IrrchkCall> irrchkCalls;
    std::vector<std::string> messageLines;
    std::vector<std::int64_t> errprtCounts;
    /// The host services called, as fixed-size records (a service costs what a host's does);
    /// Host::serviceLog() spells them out when asked.
    std::vector<ServiceRecord> serviceRecords;
    std::vector<ServiceCall> serviceLog;  ///< serviceRecords as last spelled out
    std::int64_t indxCalls = 0;
};

State& state();

/// Sets the globals to their defaults and clears the store up to `top`.
void resetStore(std::int64_t top);

/// Reserves n words (at least 1) of DMS_PLEX and returns the first one's number.
std::int64_t allocate(std::int64_t n);

/// DMS_PLEX word k (1-based).
std::int64_t& plex(std::int64_t k);
void putReal(std::int64_t k, double v);

/// The two words of a host name of up to eight characters.
std::array<std::int64_t, 2> encodeName(const std::string& text);
/// The text of a host name, trailing blanks removed.
std::string decodeName(const std::int64_t words[2]);

/// Attribute offset as SHS_LCATT answers it (0 when absent); names equal when both words are.
std::int64_t attributeOffset(std::int64_t component, const std::array<std::int64_t, 2>& name);

/// Lays the attribute index out again from the components and their attributes.
void rebuildAttributeIndex();

}  // namespace qelt::simhost::detail
