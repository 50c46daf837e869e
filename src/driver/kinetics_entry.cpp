/*
 * Turns the host's raw argument pointers into a BodyArgs and passes it to the body function.
 * Locations in the host's plex lead from the paragraph to the polymer definition and on to its
 * segment and site lists; the list counts come from the paragraph itself, and the work arrays can
 * be carved only once those are known. Counts and options go first into the shared EntryState,
 * where they outlast the call, and are copied from there into the call's own arguments.
 */
#include "driver/kinetics_entry.h"

#include "core/work_arrays.h"
#include "host/host.h"
#include "paragraph/slot_table.h"
#include "paragraph/words.h"

namespace qelt {

namespace {

/// A list count as the paragraph holds it; a negative count is an empty list.
std::int64_t listCount(std::int64_t word) { return word > 0 ? word : 0; }

// -1 has every bit set, so the low-bit tests further down read it as true.
std::int64_t logical(bool v) { return v ? -1 : 0; }

}  // namespace

const driver::EntryState& entryState() { return driver::driverState().entry; }

void kineticsEntry(const IoniArgs& a, ModelBodyFn body)
{
    driver::EntryState& entry = driver::driverState().entry;

    // The paragraph and its header.
    const host::ParagraphLocation where = host::locateParagraph(*a.paragraphId);
    // Stored ahead of the polymer check: a by-passed call still replaces these header values,
    // while the counts and options keep those of an earlier call.
    entry.paragraphLoc = where.loc;
    entry.realBlockLoc = where.rloc;
    entry.headerWord5 = host::plexInt(where.loc + 5);
    entry.headerWord7 = host::plexInt(where.loc + 7);
    // Header words 6 and 11 are relative to loc. With loc 1000, a 40 in word 6 puts the integer
    // block at plex word 1040, and a 200 in word 11 puts the pointer section at 1201.
    const std::int64_t intBlockLoc = where.loc + host::plexInt(where.loc + 6);
    const std::int64_t pointerLoc = where.loc + host::plexInt(where.loc + 11) + 1;

    // The polymer definition; without one there is nothing to compute.
    entry.polymerDefId = host::polymerDefinitionId();
    if (entry.polymerDefId <= 0) {
        host::report(host::noPolymerCheck(), {{6, {"POLYMER PARAGRAPH NOT FOUND; "}},
                                              {6, {"IONIC POLYMERIZATION KINETICS ROUTINE BY-PASSED."}}});
        return;
    }
    const std::int64_t defLoc = host::locateRecord(entry.polymerDefId);
    entry.segListId = host::plexInt(defLoc + 1);
    entry.siteListId = host::plexInt(defLoc + 7);
    const std::int64_t segListLoc = host::locateRecord(entry.segListId);
    // The record's first word is its count; the segment ids start one word later, where the
    // mapping below reads them.
    entry.nPolySeg = host::plexInt(segListLoc);
    entry.nSite = host::plexInt(host::locateRecord(entry.siteListId));

    // Counts and options of the reaction set.
    const ParagraphBlocks paragraph{host::plexAddress(intBlockLoc), host::plexAddress(where.rloc)};
    entry.nAssocInit = listCount(paragraph.w(slot(words::kAssocInitList.entry)));
    entry.nInit = listCount(paragraph.w(slot(words::kInitList.entry)));
    entry.nCoInit = listCount(paragraph.w(slot(words::kCoInitList.entry)));
    entry.nExchAgent = listCount(paragraph.w(slot(words::kExchAgentList.entry)));
    entry.nTransAgent = listCount(paragraph.w(slot(words::kTransAgentList.entry)));
    entry.nTermAgent = listCount(paragraph.w(slot(words::kTermAgentList.entry)));
    entry.nMon = listCount(paragraph.w(slot(words::kMonomerList.entry) + words::kMonomerCountOffset));
    // Segments pair one to one with monomers, so both groups have the same length.
    entry.nSeg = entry.nMon;
    entry.nPolymerEntries = 1;
    const std::int64_t phaseWord = slot(words::kPhaseOption.entry);
    entry.phaseOption = paragraph.w(phaseWord);
    // Only the value 1 switches an option on; any other word leaves it off.
    entry.noPhaseWarning = logical(paragraph.w(phaseWord + words::kNoPhaseWarningOffset) == 1);
    entry.useTotalLiquid = logical(paragraph.w(phaseWord + words::kUseTotalLiquidOffset) == 1);

    Counts n;
    n.ncc = *a.componentCount;
    n.nSite = entry.nSite;
    n.nPolySeg = entry.nPolySeg;
    n.nAssocInit = entry.nAssocInit;
    n.nInit = entry.nInit;
    n.nCoInit = entry.nCoInit;
    n.nMon = entry.nMon;
    n.nSeg = entry.nSeg;
    n.nExchAgent = entry.nExchAgent;
    n.nTransAgent = entry.nTransAgent;
    n.nTermAgent = entry.nTermAgent;

    // The work arrays, carved at the pointer section's positions.
    BodyArgs b;
    carveWorkArrays(b.ws, n, host::plexAddress(pointerLoc), a.intWork, a.realWork);

    // Where each paragraph segment sits among the polymer's segment types.
    const std::int64_t* polymerSegments = host::plexAddress(segListLoc + 1);
    // This word holds the position of the first segment id, not the id itself: with 31 here,
    // segment 2 is read from word 32.
    const std::int64_t firstSegment = paragraph.w(slot(words::kSegmentList.entry));
    // Rate assembly turns these positions into attribute indices and skips a segment whose
    // position is outside 1..nPolySeg.
    for (std::int64_t t = 1; t <= entry.nSeg; ++t)
        b.ws.segPolyPos(t) = host::indexOf(polymerSegments, entry.nPolySeg, paragraph.w(firstSegment + t - 1));

    b.streamVector = a.streamVector;
    b.componentCount = *a.componentCount;
    // The view lies directly over the host's array, so what the body writes needs no copying back.
    b.componentRates = View<double, 1>(a.componentRates, {*a.componentCount});
    b.attributeRateCount = *a.attributeRateCount;
    b.attributeRates = View<double, 1>(a.attributeRates, {*a.attributeRateCount});
    b.polymerIndex = a.polymerIndex;
    b.packing1 = a.packing1;
    b.packing2 = a.packing2;
    // The order must stay as it is, because phase selection indexes this array with phaseOption -
    // 1.
    for (int p = 0; p < 4; ++p) b.phases[p] = {a.volume[p], a.fraction[p], a.composition[p], a.molarVolume[p]};
    b.paragraph = paragraph;
    b.headerWord5 = entry.headerWord5;
    b.headerWord7 = entry.headerWord7;
    b.counts = n;
    b.phaseOption = entry.phaseOption;
    b.noPhaseWarning = (entry.noPhaseWarning & 1) != 0;
    b.useTotalLiquid = (entry.useTotalLiquid & 1) != 0;

    body(b);
}

}  // namespace qelt
