/*
 * Answers three host questions by reading the reaction paragraph and the polymer's records afresh
 * on each call, keeping no state in between. The first two reach the same integer block by
 * different routes: the attribute check takes a pointer to word 1, while the membership test takes
 * a DMS_PLEX base to which word numbers are added. Both get the word numbers of lists and polymer
 * from the slot table, so a table the host has rewritten redirects them. The attribute flag leaves
 * the paragraph alone and walks from the polymer definition to its site-type list.
 */
#include "paragraph/queries.h"

#include "host/host.h"
#include "paragraph/paragraph.h"
#include "paragraph/slot_table.h"
#include "paragraph/words.h"

namespace qelt {

namespace {

using host::HollerithName;

/// Attributes the model cannot do without, in the order they are checked.
constexpr HollerithName kRequiredAttributes[] = {
    HollerithName::fromText("SFLOW"),   HollerithName::fromText("ZMOM"),  HollerithName::fromText("LSEFLOW"),
    HollerithName::fromText("LSSFLOW"), HollerithName::fromText("SZMOM"), HollerithName::fromText("SSFLOW"),
};

/// Polymer attributes whose values the model itself accounts for.
constexpr HollerithName kModelAttributes[] = {
    HollerithName::fromText("SFLOW"), HollerithName::fromText("LSFLOW"), HollerithName::fromText("LEFLOW"),
    HollerithName::fromText("SEQL"),  HollerithName::fromText("LSEQL"),  HollerithName::fromText("ZMOM"),
    HollerithName::fromText("SMOM"),  HollerithName::fromText("TMOM"),   HollerithName::fromText("LCB"),
    HollerithName::fromText("SCB"),   HollerithName::fromText("LSMOM"),
};

/// Whether `component` is among the n members that start at block word `first`.
bool inList(std::int64_t blockBase, std::int64_t count, std::int64_t first, std::int64_t component)
{
    // `first` is a word number within the block, so the base is added again: base 1000, first 200
    // and count 2 compare words 1200 and 1201. A count of zero or less reads nothing.
    for (std::int64_t k = 0; k < count; ++k)
        if (host::plexInt(blockBase + first + k) == component) return true;
    return false;
}

}  // namespace

void checkRequiredAttributes(const std::int64_t* block)
{
    // This test comes before the first read of `block`, which therefore goes unread when there is
    // no polymer.
    if (host::polymerDefinitionId() <= 0) return;
    const ParagraphBlocks paragraph{block, nullptr};
    const std::int64_t polymer = paragraph.w(slot(words::kPolymer.entry));
    for (const HollerithName& name : kRequiredAttributes) {
        if (host::attributeOffset(polymer, name) != 0) continue;
        const std::string quoted = name.text8();
        host::report(host::missingAttributeCheck(),
                     {{6, {"Component attribute ", "\"", quoted, "\"", " is required by the ", "ionic"}},
                      {6, {"reaction model. Check the list ", "of attributes on the polymer form."}}});
    }
}

bool takesPart(std::int64_t blockBase, std::int64_t component)
{
    // Word numbers are 1-based and added to the base unchanged, so `blockBase` is the location
    // just before word 1. With the standard table, the initiators have entry 5: word 5 is their
    // count and word 6 their first-entry word.
    auto w = [&](std::int64_t k) { return host::plexInt(blockBase + k); };
    auto inCountedList = [&](const words::ParagraphWord& list) {
        const std::int64_t countWord = slot(list.entry);
        return inList(blockBase, w(countWord), w(countWord + words::kListFirstEntryOffset), component);
    };
    // Lists 1-3: count word, then first-entry word.
    for (const words::ParagraphWord& list : {words::kAssocInitList, words::kInitList, words::kCoInitList})
        if (inCountedList(list)) return true;
    // The monomers: first-entry word, their count further on.
    const std::int64_t monomers = slot(words::kMonomerList.entry);
    // The counted-list helper does not fit here: the standard table puts the monomers' first-entry
    // word at 16 and their count at 18, with the segments' first-entry word between them.
    if (inList(blockBase, w(monomers + words::kMonomerCountOffset), w(monomers), component)) return true;
    // Lists 6-8.
    for (const words::ParagraphWord& list : {words::kExchAgentList, words::kTransAgentList, words::kTermAgentList})
        if (inCountedList(list)) return true;
    // The polymer's word holds the component itself, not the start of a list, so it is compared
    // directly.
    return w(slot(words::kPolymer.entry)) == component;
}

std::int64_t attributeFlag(const std::int64_t* keyA, const std::int64_t* component, const std::int64_t* keyB)
{
    const HollerithName name = host::attributeName(keyA, component, keyB);
    if (!host::isPolymer(*component)) return 1;
    // Without a polymer definition there is no record to ask for: the flag stays 1.
    const std::int64_t defId = host::polymerDefinitionId();
    if (defId <= 0) return 1;
    // Two lookups are chained: the word 7 past the definition's location gives the list record's
    // id, and the word at that list's own location is the site count.
    const std::int64_t siteListId = host::plexInt(host::locateRecord(defId) + 7);
    const std::int64_t nSite = host::plexInt(host::locateRecord(siteListId));
    // Tested before the names, so even SFLOW gives 1 on a polymer with no site types.
    if (nSite <= 0) return 1;
    for (const HollerithName& handled : kModelAttributes)
        if (name == handled) return 0;
    // Being required does not make an attribute handled: SZMOM is checked for above, yet gives 1
    // here.
    return 1;
}

}  // namespace qelt
