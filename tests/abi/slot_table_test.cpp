// The slot table as the host sees it: its values, entry 13, and readers that come before the
// host has asked for the table.
#include <algorithm>
#include <cstring>

#include "abi/abi_support.h"

namespace qelt::abitest {
namespace {

// The table of input positions written out entry by entry from the paragraph's layout: the
// list words 3..17, then the parameter words 19..176 in runs that skip the words without an
// entry of their own (18, 28, 40, 47, 56, 63, 71, 81, 91, 104, 115, 122, 130, 140, 149, 157,
// 166, 176), with words 73, 76, 77 and 78 placed out of order at entries 142..145.
constexpr std::int64_t kExpected[156] = {
    1,   1,   2,   1,                                            // 0-3
    3,   5,   7,   9,   11,  13,  15,  16,  17,                  // 4-12
    0,                                                           // 13
    19,  20,  21,  22,  23,  24,  25,  26,  27,                  // 14-22
    29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,        // 23-33
    41,  42,  43,  44,  45,  46,                                 // 34-39
    48,  49,  50,  51,  52,  53,  54,  55,                       // 40-47
    57,  58,  59,  60,  61,  62,                                 // 48-53
    64,  65,  66,  67,  68,  69,  70,                            // 54-60
    72,  74,  75,  79,  80,                                      // 61-65
    82,  83,  84,  85,  86,  87,  88,  89,  90,                  // 66-74
    92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103,  // 75-86
    105, 106, 107, 108, 109, 110, 111, 112, 113, 114,            // 87-96
    116, 117, 118, 119, 120, 121,                                // 97-102
    123, 124, 125, 126, 127, 128, 129,                           // 103-109
    131, 132, 133, 134, 135, 136, 137, 138, 139,                 // 110-118
    141, 142, 143, 144, 145, 146, 147, 148,                      // 119-126
    150, 151, 152, 153, 154, 155, 156,                           // 127-133
    158, 159, 160, 161, 162, 163, 164, 165,                      // 134-141
    78,  73,  76,  77,                                           // 142-145
    167, 168, 169, 170, 171, 172, 173, 174, 175,                 // 146-154
    177,                                                         // 155
};

using SlotTableTest = HostTest;

TEST_F(SlotTableTest, MatchesTheParagraphLayoutEntryByEntry)
{
    lib.irxnio();
    for (int i = 0; i < 156; ++i) EXPECT_EQ(lib.crxnio[i], kExpected[i]) << "entry " << i;
}

TEST_F(SlotTableTest, EntryThirteenIsNeverWrittenAndARefillChangesNothing)
{
    std::memset(lib.crxnio, 0, 156 * sizeof(std::int64_t));
    lib.irxnio();
    EXPECT_EQ(lib.crxnio[13], 0);
    lib.crxnio[13] = 99;  // a host's own word: not the library's to overwrite
    lib.irxnio();
    EXPECT_EQ(lib.crxnio[13], 99);
    lib.crxnio[13] = 0;
    EXPECT_TRUE(std::equal(lib.crxnio, lib.crxnio + 156, kExpected));
}

// A host that asks a question before it has had the table filled: the reader fills it
// itself, with the same values, instead of reading word 0 in front of the integer block.
class ReaderBeforeFillTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        std::memset(lib.crxnio, 0, 156 * sizeof(std::int64_t));
    }
    void expectTableFilled() const { EXPECT_TRUE(std::equal(lib.crxnio, lib.crxnio + 156, kExpected)); }
};

TEST_F(ReaderBeforeFillTest, ComponentQuery)
{
    const auto mono = host().addComponent("STY", 104.15);
    const auto poly = host().addComponent("PS", 104.15, true);
    simhost::ReactionSet set;
    set.monomers = {mono};
    set.segments = {mono};
    set.polymer = poly;
    const auto id = host().layParagraph(set);
    const std::int64_t base = host().integerBlockBase(id);
    std::int64_t takesPart = 0;
    lib.iopack(&base, nullptr, &mono, &takesPart);
    EXPECT_EQ(takesPart, 1);
    expectTableFilled();
}

TEST_F(ReaderBeforeFillTest, RequiredAttributeCheck)
{
    host().addComponent("STY", 104.15);
    const auto poly = host().addComponent("PS", 104.15, true);
    host().definePolymer({1}, 1);
    for (const char* name : {"SFLOW", "ZMOM", "LSEFLOW", "LSSFLOW", "SZMOM"}) host().addAttribute(poly, name, 1);
    simhost::ReactionSet set;
    set.polymer = poly;
    const auto id = host().layParagraph(set);
    lib.zrxnio(host().integerBlock(id));
    // Only SSFLOW is missing on the polymer (word 15, reached through entry 10).
    ASSERT_EQ(host().messageLines().size(), 2u);
    EXPECT_EQ(host().messageLines()[0], line80("      Component attribute \"SSFLOW  \" is required by the ionic"));
    expectTableFilled();
}

TEST_F(ReaderBeforeFillTest, KineticsCall)
{
    const auto mono = host().addComponent("STY", 104.15);
    const auto seg = host().addComponent("STY-SEG", 104.15);
    const auto poly = host().addComponent("PS", 104.15, true);
    host().definePolymer({seg}, 1);
    simhost::ReactionSet set;
    set.monomers = {mono};
    set.segments = {seg};
    set.polymer = poly;
    const auto id = host().layParagraph(set);
    auto call = host().newCall(id);
    call.invoke(lib);
    expectTableFilled();
    // The segment list was found through entry 12: the one segment is polymer segment type 1.
    EXPECT_EQ(call.intSub(127, 1), 1);
}

}  // namespace
}  // namespace qelt::abitest
