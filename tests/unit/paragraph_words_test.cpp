// Every named paragraph word is the word the slot table's fill puts in its entry; the three
// sparse-list counts, named without an entry, are indeed in no entry of the table.
#include <gtest/gtest.h>

#include <cstdint>

#include "paragraph/slot_table.h"
#include "paragraph/words.h"

namespace qelt {
namespace {

// Compares two independent statements of the same layout: the constants in `words`, which pair a
// table entry with a paragraph word, and the table that `fillSlotTable` writes. For a constant
// with an entry, the table must hold its word at that index. For one without, the word must be
// absent from the whole table. The list is kept by hand, so a new constant is checked only once it
// has a row here.
TEST(ParagraphWords, EveryNamedWordIsTheSlotTablesEntry)
{
    const struct {
        // Used only in failure messages. It is typed separately from the constant beside it, so
        // the two must be kept in step or a failure will point to the wrong name.
        const char* name;
        // Carries both numbers under test: `entry`, the zero-based index into the table, and
        // `word`, the value expected there.
        words::ParagraphWord word;
    } cases[] = {
        {"kAssocInitList", words::kAssocInitList},
        {"kInitList", words::kInitList},
        {"kCoInitList", words::kCoInitList},
        {"kExchAgentList", words::kExchAgentList},
        {"kTransAgentList", words::kTransAgentList},
        {"kTermAgentList", words::kTermAgentList},
        {"kPolymer", words::kPolymer},
        {"kMonomerList", words::kMonomerList},
        {"kSegmentList", words::kSegmentList},
        {"kPhaseOption", words::kPhaseOption},
        {"kInitDissK0", words::kInitDissK0},
        {"kInitDissE", words::kInitDissE},
        {"kInitAssocK0", words::kInitAssocK0},
        {"kInitAssocE", words::kInitAssocE},
        {"kInitDissOrder", words::kInitDissOrder},
        {"kInitDissTref", words::kInitDissTref},
        {"kIonFormK0", words::kIonFormK0},
        {"kIonFormE", words::kIonFormE},
        {"kIonRecombK0", words::kIonRecombK0},
        {"kIonRecombE", words::kIonRecombE},
        {"kIonFormUsesCoInit", words::kIonFormUsesCoInit},
        {"kIonFormCionNum", words::kIonFormCionNum},
        {"kIonFormTref", words::kIonFormTref},
        {"kInitP0K0", words::kInitP0K0},
        {"kInitP0E", words::kInitP0E},
        {"kInitP0Tref", words::kInitP0Tref},
        {"kInitDirectK0", words::kInitDirectK0},
        {"kInitDirectE", words::kInitDirectE},
        {"kInitDirectCionNum", words::kInitDirectCionNum},
        {"kInitDirectTref", words::kInitDirectTref},
        {"kInitPT0K0", words::kInitPT0K0},
        {"kInitPT0E", words::kInitPT0E},
        {"kInitPT0Tref", words::kInitPT0Tref},
        {"kPropK0", words::kPropK0},
        {"kPropE", words::kPropE},
        {"kPropTref", words::kPropTref},
        {"kAssocK0", words::kAssocK0},
        {"kAssocE", words::kAssocE},
        {"kDissocK0", words::kDissocK0},
        {"kDissocE", words::kDissocE},
        {"kAssocOption", words::kAssocOption},
        {"kAssocTref", words::kAssocTref},
        {"kSiteConvK0", words::kSiteConvK0},
        {"kSiteConvE", words::kSiteConvE},
        {"kSiteConvRevK0", words::kSiteConvRevK0},
        {"kSiteConvRevE", words::kSiteConvRevE},
        {"kSiteConvCionFlag", words::kSiteConvCionFlag},
        {"kSiteConvTref", words::kSiteConvTref},
        {"kSpontTransK0", words::kSpontTransK0},
        {"kSpontTransE", words::kSpontTransE},
        {"kSpontTransTref", words::kSpontTransTref},
        {"kTransMonK0", words::kTransMonK0},
        {"kTransMonE", words::kTransMonE},
        {"kTransMonTref", words::kTransMonTref},
        {"kTransAgentK0", words::kTransAgentK0},
        {"kTransAgentE", words::kTransAgentE},
        {"kTransAgentOrder", words::kTransAgentOrder},
        {"kTransAgentTref", words::kTransAgentTref},
        {"kTermCionK0", words::kTermCionK0},
        {"kTermCionE", words::kTermCionE},
        {"kTermCionFlag", words::kTermCionFlag},
        {"kTermCionTref", words::kTermCionTref},
        {"kTermAgentK0", words::kTermAgentK0},
        {"kTermAgentE", words::kTermAgentE},
        {"kTermAgentOrder", words::kTermAgentOrder},
        {"kTermAgentTref", words::kTermAgentTref},
        {"kCouplK0a", words::kCouplK0a},
        {"kCouplEa", words::kCouplEa},
        {"kCouplK0b", words::kCouplK0b},
        {"kCouplEb", words::kCouplEb},
        {"kCouplTref", words::kCouplTref},
        {"kEndExchSiteA", words::kEndExchSiteA},
        {"kEndExchSegmentA", words::kEndExchSegmentA},
        {"kEndExchSiteB", words::kEndExchSiteB},
        {"kEndExchSegmentB", words::kEndExchSegmentB},
        {"kEndExchK0", words::kEndExchK0},
        {"kEndExchE", words::kEndExchE},
        {"kEndExchTref", words::kEndExchTref},
        {"kEndExchCount", words::kEndExchCount},
        {"kAgentConvSiteA", words::kAgentConvSiteA},
        {"kAgentConvSegment", words::kAgentConvSegment},
        {"kAgentConvSiteB", words::kAgentConvSiteB},
        {"kAgentConvAgent", words::kAgentConvAgent},
        {"kAgentConvK0", words::kAgentConvK0},
        {"kAgentConvE", words::kAgentConvE},
        {"kAgentConvRevK0", words::kAgentConvRevK0},
        {"kAgentConvRevE", words::kAgentConvRevE},
        {"kAgentConvP0Flag", words::kAgentConvP0Flag},
        {"kAgentConvTref", words::kAgentConvTref},
        {"kAgentConvCount", words::kAgentConvCount},
        {"kTransMonSiteSiteA", words::kTransMonSiteSiteA},
        {"kTransMonSiteSegment", words::kTransMonSiteSegment},
        {"kTransMonSiteSiteB", words::kTransMonSiteSiteB},
        {"kTransMonSiteMonomer", words::kTransMonSiteMonomer},
        {"kTransMonSiteK0", words::kTransMonSiteK0},
        {"kTransMonSiteE", words::kTransMonSiteE},
        {"kTransMonSiteTref", words::kTransMonSiteTref},
        {"kTransMonSiteCount", words::kTransMonSiteCount},
    };
    // A local table, so the test neither depends on nor disturbs the global one that the entry
    // routine uses.
    std::int64_t table[kSlotCount];
    // Gives each element a known value before the fill. An entry that `fillSlotTable` leaves alone
    // then reads -1 and fails the comparison, where an uninitialised one could match by chance.
    for (auto& e : table) e = -1;
    fillSlotTable(table);
    int withoutEntry = 0;
    for (const auto& c : cases) {
        // `kNoEntry` is a marker and not an index, so these constants take the reverse test and
        // must skip the lookup below.
        if (c.word.entry == words::kNoEntry) {
            ++withoutEntry;
            // Searches all entries, since the word could turn up anywhere. If the fill later gains
            // one of these words, this fails and the constant needs its real entry.
            for (std::int64_t e : table) EXPECT_NE(e, c.word.word) << c.name << " has an entry after all";
            continue;
        }
        // Both bounds use ASSERT, which ends the test at once; an EXPECT would go on and read
        // outside `table`.
        ASSERT_GE(c.word.entry, 0) << c.name;
        ASSERT_LT(c.word.entry, kSlotCount) << c.name;
        // For example, a constant with entry 4 and word 15 passes only if `table[4]` is 15. A
        // swapped pair of constants fails on both rows, each with its own name.
        EXPECT_EQ(table[c.word.entry], c.word.word) << c.name;
    }
    // The three are `kEndExchCount`, `kAgentConvCount` and `kTransMonSiteCount`. Without this
    // total, a constant wrongly marked `kNoEntry` and carrying a wrong word would pass, because a
    // word absent from the table is just what the reverse test accepts.
    EXPECT_EQ(withoutEntry, 3);
}

}  // namespace
}  // namespace qelt
