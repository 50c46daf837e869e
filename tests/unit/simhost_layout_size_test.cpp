// The size of a layout from its counts, without laying anything out: checked against what the
// stand-in really takes when it lays the same counts out, against a hand count, and for counts
// far too large for any store (the sizes saturate instead of wrapping around).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "qelt/host_abi.h"
#include "qelt/simhost.h"

namespace qelt {
namespace {

namespace sh = simhost;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// "C1", "C2", ... (appended, not concatenated: g++ 12 at -O3 warns falsely about "C" + string)
std::string componentName(std::int64_t c)
{
    std::string name = "C";
    name += std::to_string(c);
    return name;
}

std::int64_t paragraphLoc(std::int64_t id)
{
    std::int64_t loc = 0, rloc = 0, extra = 0;
    DMS_LOCATM(&id, &loc, &rloc, &extra);
    return loc;
}

// One row: the counts, laid out for real by the stand-in.
struct Counts {
    const char* what;
    std::int64_t ncc, nSite, polySeg, assoc, init, coInit, mon, exch, trans, term, ee, ac, tm, attrValues;
};

class LayoutSizeTest : public ::testing::TestWithParam<Counts> {
protected:
    void SetUp() override { host.reset(); }
    sh::Host& host = sh::Host::instance();
};

// The prediction against the store words the stand-in hands out: the records from the first
// free word to the paragraph, the paragraph from its start to the next paragraph's.
TEST_P(LayoutSizeTest, PredictsWhatTheStandInTakes)
{
    const Counts& n = GetParam();
    for (std::int64_t c = 1; c <= n.ncc; ++c) host.addComponent(componentName(c), 10.0 * c, c == n.ncc);
    std::vector<std::int64_t> segs;
    for (std::int64_t s = 0; s < n.polySeg; ++s) segs.push_back(1 + s % n.ncc);
    host.definePolymer(segs, n.nSite);
    if (n.attrValues > 0) host.addAttribute(n.ncc, "LSEFLOW", n.attrValues);

    sh::ReactionSet set;
    auto list = [&](std::int64_t len) { return std::vector<std::int64_t>(static_cast<std::size_t>(len), 1); };
    set.assocInits = list(n.assoc);
    set.inits = list(n.init);
    set.coInits = list(n.coInit);
    set.monomers = list(n.mon);
    set.segments = list(n.mon);
    set.exchAgents = list(n.exch);
    set.transAgents = list(n.trans);
    set.termAgents = list(n.term);
    set.endExchange.resize(static_cast<std::size_t>(n.ee));
    set.agentConversion.resize(static_cast<std::size_t>(n.ac));
    set.transferMonomerSite.resize(static_cast<std::size_t>(n.tm));
    set.polymer = n.ncc;

    std::int64_t defId = 0;
    SHS_FIPOLM(&defId);
    const std::int64_t segListId = DMS_PLEX[DMS_LOCATI(&defId)];  // word l+1 of the definition
    const std::int64_t firstRecord = DMS_LOCATI(&segListId);
    const std::int64_t first = host.layParagraph(set);
    const std::int64_t second = host.layParagraph(set);
    const sh::KineticsCall call = host.newCall(first);

    sh::LayoutCounts counts{n.ncc,  n.nSite, n.polySeg, n.assoc, n.init, n.coInit, n.mon,
                            n.exch, n.trans, n.term,    n.ee,    n.ac,   n.tm,     n.attrValues};
    const sh::LayoutSize size = sh::layoutSize(counts);
    EXPECT_EQ(size.recordWords, paragraphLoc(first) - firstRecord) << n.what;
    EXPECT_EQ(size.paragraphWords, paragraphLoc(second) - paragraphLoc(first)) << n.what;
    EXPECT_EQ(size.intWorkWords, static_cast<std::int64_t>(call.intWork.size())) << n.what;
    EXPECT_EQ(size.realWorkWords, static_cast<std::int64_t>(call.realWork.size())) << n.what;
    EXPECT_EQ(size.streamWords, static_cast<std::int64_t>(call.stream.size())) << n.what;
    EXPECT_EQ(size.rateWords, static_cast<std::int64_t>(call.componentRates.size() + call.attributeRates.size()))
        << n.what;
    EXPECT_EQ(size.bytes(), 8 * (size.storeWords() + size.callWords())) << n.what;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, LayoutSizeTest,
    ::testing::Values(Counts{"smallest: empty lists and sparse lists take a word each", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0},
                      Counts{"one site, one monomer", 3, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 4},
                      Counts{"every list filled, sparse entries", 9, 3, 2, 1, 2, 2, 2, 1, 2, 1, 3, 2, 1, 17},
                      Counts{"coupling-sized: many site types", 4, 12, 2, 0, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<Counts>& row) { return "row" + std::to_string(row.index); });

// By hand for NCC = 2, one site type and nothing else. Integer block: 179 fixed words, six
// empty lists and the two monomer lists at one word each (8), the integer tables N^2 +
// 3 S N^2 + 2 S N + S^2 N = 4 + 12 + 4 + 2 = 22, and 13 sparse columns: 222. Real block:
// 5 N^2 + 22 S N^2 + 17 S N + 5 S^2 N + 5 S^3 = 20 + 88 + 34 + 10 + 5 = 157, and 11 sparse
// columns: 168. With the 173 frame words: 563.
TEST(LayoutSize, HandCountForTwoComponentsAndOneSite)
{
    sh::LayoutCounts n;
    n.components = 2;
    n.siteTypes = 1;
    EXPECT_EQ(sh::layoutSize(n).paragraphWords, 563);
    EXPECT_EQ(sh::layoutSize(n).recordWords, 1 + 2 + 10);
}

// Counts far beyond any store: every size that grows with them saturates at INT64_MAX, so a
// caller's comparison with a bound refuses them; a negative count counts as none.
TEST(LayoutSize, HugeCountsSaturateAndNegativeCountsCountAsNone)
{
    const struct {
        const char* what;
        sh::LayoutCounts counts;
    } rows[] = {
        {"site types cubed", {.components = 1, .siteTypes = std::int64_t{1} << 22}},
        {"components squared", {.components = std::int64_t{1} << 40, .siteTypes = 1}},
        {"the largest count", {.components = kMax, .siteTypes = kMax, .monomers = kMax, .attributeValues = kMax}},
    };
    for (const auto& r : rows) {
        const sh::LayoutSize s = sh::layoutSize(r.counts);
        EXPECT_GT(s.storeWords(), sh::storeCapacity()) << r.what;
        EXPECT_GT(s.bytes(), std::int64_t{1} << 40) << r.what;
        EXPECT_GT(s.realWorkWords, 0) << r.what;
    }
    EXPECT_EQ(sh::layoutSize({.components = kMax, .siteTypes = kMax}).bytes(), kMax);

    sh::LayoutCounts negative{.components = 2, .siteTypes = -5, .monomers = -1, .attributeValues = -3};
    sh::LayoutCounts none{.components = 2};
    EXPECT_EQ(sh::layoutSize(negative).paragraphWords, sh::layoutSize(none).paragraphWords);
    EXPECT_EQ(sh::layoutSize(negative).bytes(), sh::layoutSize(none).bytes());
}

// A set whose tables would not fit is refused by its counts, before any block is built, and
// the store stays usable.
TEST(LayoutSize, TooLargeAParagraphIsRefusedBeforeItIsBuilt)
{
    sh::Host& host = sh::Host::instance();
    host.reset();
    for (int c = 1; c <= 1200; ++c) host.addComponent(componentName(c), 1.0);
    host.definePolymer({1}, 2);
    sh::ReactionSet set;
    set.polymer = 1;
    try {
        host.layParagraph(set);
        FAIL() << "a paragraph of 1200 components and 2 site types fits nowhere in the store";
    } catch (const std::length_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("1200 components and 2 site types needs"), std::string::npos) << text;
        EXPECT_NE(text.find("words of the stand-in's word store"), std::string::npos) << text;
    }
    host.reset();
    host.addComponent("A", 1.0);
    host.definePolymer({1}, 1);
    set.polymer = 1;
    EXPECT_GT(host.layParagraph(set), 0);
    EXPECT_LE(sh::layoutSize({.components = 1, .siteTypes = 1}).storeWords(), sh::storeCapacity());
}

}  // namespace
}  // namespace qelt
