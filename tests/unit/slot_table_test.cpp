// The slot table's fill and its reader (the values entry by entry are checked through the
// exported table in the ABI tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "paragraph/slot_table.h"

extern "C" std::int64_t QELT_CRXNIO[156];

namespace qelt {
namespace {

TEST(SlotTable, FillLeavesEntryThirteenAndPlacesTheOutOfOrderWords)
{
    std::int64_t table[kSlotCount];
    for (auto& e : table) e = -1;
    fillSlotTable(table);
    EXPECT_EQ(table[13], -1);
    for (int i = 0; i < kSlotCount; ++i) {
        if (i == 13) continue;
        EXPECT_GT(table[i], 0) << "entry " << i;
    }
    // The association tables' words 73, 76, 77, 78 have entries of their own after 141.
    EXPECT_EQ(table[141], 165);
    EXPECT_EQ(table[142], 78);
    EXPECT_EQ(table[143], 73);
    EXPECT_EQ(table[144], 76);
    EXPECT_EQ(table[145], 77);
    EXPECT_EQ(table[146], 167);
}

TEST(SlotTable, ReaderFillsAnEmptyTableFirst)
{
    std::memset(QELT_CRXNIO, 0, sizeof QELT_CRXNIO);
    EXPECT_EQ(slot(12), 17);  // the segment list's first-entry word
    EXPECT_EQ(QELT_CRXNIO[155], 177);
    EXPECT_EQ(QELT_CRXNIO[13], 0);
}

TEST(SlotTable, ReaderKeepsATableThatIsNotEmpty)
{
    fillSlotTable(QELT_CRXNIO);
    QELT_CRXNIO[155] = 0;  // a host that cleared one entry only: the table is not refilled
    EXPECT_EQ(slot(155), 0);
    EXPECT_EQ(slot(10), 15);
    fillSlotTable(QELT_CRXNIO);
}

}  // namespace
}  // namespace qelt
