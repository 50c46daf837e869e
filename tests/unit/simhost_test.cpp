// The host stand-in itself: what its services answer and how it lays a reaction paragraph,
// the stream vector and the work arrays out. Values are read back through the host symbols,
// the way the library reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qelt/host_abi.h"
#include "qelt/simhost.h"

namespace qelt {
namespace {

std::int64_t plex(std::int64_t k) { return DMS_PLEX[k - 1]; }
double plexReal(std::int64_t k)
{
    double v;
    std::memcpy(&v, &DMS_PLEX[k - 1], sizeof v);
    return v;
}

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override { host.reset(); }
    simhost::Host& host = simhost::Host::instance();
};

TEST_F(StandInTest, ComponentsCarryMolecularWeightsAndPolymerFlag)
{
    const auto sty = host.addComponent("STY", 104.15);
    const auto ps = host.addComponent("PS", 2.0e4, true);
    EXPECT_EQ(DMS_NCOMP[0], 2);
    EXPECT_EQ(plexReal(DMS_IPOFF1[305] + sty), 104.15);
    EXPECT_EQ(plexReal(DMS_IPOFF1[305] + ps), 2.0e4);
    EXPECT_EQ(SHS_ISPOLY(&ps), -1);
    EXPECT_EQ(SHS_ISPOLY(&sty), 0);
}

TEST_F(StandInTest, PolymerDefinitionRecords)
{
    std::int64_t id = 0;
    SHS_FIPOLM(&id);
    EXPECT_EQ(id, 0);
    host.addComponent("A", 1);
    host.addComponent("B", 1);
    host.definePolymer({2, 1}, 3);
    SHS_FIPOLM(&id);
    ASSERT_GT(id, 0);
    const std::int64_t def = DMS_LOCATI(&id);
    const std::int64_t segList = plex(def + 1), siteList = plex(def + 7);
    const std::int64_t segLoc = DMS_LOCATI(&segList);
    EXPECT_EQ(plex(segLoc), 2);
    EXPECT_EQ(plex(segLoc + 1), 2);
    EXPECT_EQ(plex(segLoc + 2), 1);
    EXPECT_EQ(plex(DMS_LOCATI(&siteList)), 3);
    host.removePolymer(-1);
    SHS_FIPOLM(&id);
    EXPECT_EQ(id, -1);
}

// SHS_LCATT answers from an index that every added component or attribute moves: after each
// step of a layout that adds components and attributes in mixed order, every attribute's
// offset is the one found by walking the stream (NCC + 9, then each component's attributes
// in the order they were added), and names a component does not carry, or components that do
// not exist, give 0.
TEST_F(StandInTest, AttributeLookupFollowsEveryAddition)
{
    struct Added {
        std::int64_t component;
        std::string name;
        std::int64_t length;
    };
    std::vector<Added> added;
    std::int64_t ncc = 0;
    const auto check = [&](const std::string& step) {
        const std::int64_t kind = 1;
        const auto walk = [&](const Added& a) {
            std::int64_t offset = ncc + 9;
            for (std::int64_t c = 1; c <= ncc; ++c)
                for (const Added& b : added) {
                    if (b.component != c) continue;
                    if (&b == &a) return offset;
                    offset += b.length;
                }
            return std::int64_t{-1};
        };
        for (const Added& a : added) {
            // The host's name: four characters and four blanks in each of two words.
            std::int64_t words[2];
            for (int half = 0; half < 2; ++half) {
                char bytes[8];
                for (std::size_t k = 0; k < 8; ++k) {
                    const std::size_t at = static_cast<std::size_t>(half) * 4 + k;
                    bytes[k] = k < 4 && at < a.name.size() ? a.name[at] : ' ';
                }
                std::memcpy(&words[half], bytes, 8);
            }
            EXPECT_EQ(SHS_LCATT(&kind, &a.component, words), walk(a)) << step << ": " << a.name;
            for (const std::int64_t other : {std::int64_t{0}, a.component % ncc + 1, ncc + 1}) {
                bool carried = false;
                for (const Added& b : added) carried = carried || (b.component == other && b.name == a.name);
                if (!carried) {
                    EXPECT_EQ(SHS_LCATT(&kind, &other, words), 0) << step << ": " << a.name;
                }
            }
        }
    };
    const auto component = [&](const char* name) {
        ncc = host.addComponent(name, 1);
        check(std::string("component ") + name);
    };
    const auto attribute = [&](std::int64_t c, const char* name, std::int64_t length) {
        host.addAttribute(c, name, length);
        added.push_back({c, name, length});
        check(std::string("attribute ") + name);
    };
    component("X");
    component("Y");
    attribute(2, "SFLOW", 4);
    attribute(1, "ZMOM", 1);
    attribute(2, "LSEFLOW", 6);
    component("Z");
    attribute(3, "SFLOW", 2);
    attribute(1, "LSEFLOW", 3);
    attribute(2, "A", 0);
    attribute(2, "B", 5);
    component("W");
    attribute(1, "SSFLOW", 1);
}

// Component 1 carries A (2 values), component 2 carries B (3) and C (1); with NCC = 2 the
// attribute section begins behind element 2 + 9 = 11: A at 11, B at 13, C at 16.
TEST_F(StandInTest, AttributeOffsetsFollowTheStreamOrder)
{
    host.addComponent("X", 1);
    host.addComponent("Y", 1);
    host.addAttribute(1, "A", 2);
    host.addAttribute(2, "B", 3);
    host.addAttribute(2, "C", 1);
    const std::int64_t kind = 1, c1 = 1, c2 = 2;
    const std::int64_t nameB[2] = {0x2020202020202042, 0x2020202020202020};  // "B" and blanks
    EXPECT_EQ(SHS_LCATT(&kind, &c2, nameB), 13);
    EXPECT_EQ(SHS_LCATT(&kind, &c1, nameB), 0);
    EXPECT_EQ(host.attributeOffset(1, "A"), 11);
    EXPECT_EQ(host.attributeOffset(2, "C"), 16);
    EXPECT_EQ(host.attributeRateCount(), 6);

    simhost::ReactionSet set;
    auto call = host.newCall(host.layParagraph(set));
    EXPECT_EQ(call.stream.size(), 2u + 9u + 6u);
    call.setAttribute(2, "B", 2, 0.5);
    EXPECT_EQ(call.stream[13 + 2 - 1], 0.5);
    call.attributeRates[13 - 2 - 9 + 2 - 1] = 7.0;  // element a - NCC - 9 + k
    EXPECT_EQ(call.attributeRate(2, "B", 2), 7.0);
    EXPECT_THROW(call.setAttribute(1, "B", 1, 0.0), std::invalid_argument);
}

// Hundreds of attributes over a few components (more than the lookup table's first size
// holds, so that it grows while they are added): every one is found at its stream offset, by
// its component only, and names that differ in one character from a carried one give 0.
TEST_F(StandInTest, AttributeLookupAmongManyAttributes)
{
    constexpr std::int64_t kComponents = 3, kPerComponent = 150;
    const auto numbered = [](char prefix, std::int64_t k) {
        std::string s(1, prefix);
        s += std::to_string(k);
        return s;
    };
    for (std::int64_t c = 1; c <= kComponents; ++c) host.addComponent(numbered('C', c), 1);
    const auto attrName = [&](std::int64_t k) { return numbered('A', k); };
    for (std::int64_t c = 1; c <= kComponents; ++c)
        for (std::int64_t k = 1; k <= kPerComponent; ++k) host.addAttribute(c, attrName(k), 1 + (k + c) % 3);
    std::int64_t offset = kComponents + 9;
    for (std::int64_t c = 1; c <= kComponents; ++c)
        for (std::int64_t k = 1; k <= kPerComponent; ++k) {
            EXPECT_EQ(host.attributeOffset(c, attrName(k)), offset) << c << " " << k;
            offset += 1 + (k + c) % 3;
        }
    EXPECT_EQ(host.attributeOffset(1, attrName(kPerComponent + 1)), 0);
    EXPECT_EQ(host.attributeOffset(2, "B1"), 0);
    EXPECT_EQ(host.attributeOffset(kComponents + 1, attrName(1)), 0);
    EXPECT_EQ(host.attributeOffset(0, attrName(1)), 0);
    EXPECT_EQ(host.attributeOffset(-1, attrName(1)), 0);
}

TEST_F(StandInTest, ServicesAnswerAsTheHostDoes)
{
    host.addComponent("P", 1);
    host.addComponent("Q", 1);
    host.addComponent("R", 1);
    host.addComponent("S", 1);
    host.addComponent("T", 1);
    // SHS_UNPACK: zeros for all NCC, then the packed values at their components.
    const double packed[2] = {0.3, 0.7};
    const std::int64_t packing1[2] = {2, 4}, packing2 = 2;
    double full[5] = {9, 9, 9, 9, 9};
    SHS_UNPACK(packed, packing1, &packing2, full);
    EXPECT_EQ(std::vector<double>(full, full + 5), (std::vector<double>{0, 0.3, 0, 0.7, 0}));
    // SHS_INDX: 1-based position, 0 when absent.
    const std::int64_t list[3] = {5, 7, 9}, three = 3, nine = 9, four = 4;
    EXPECT_EQ(SHS_INDX(list, &three, &nine), 3);
    EXPECT_EQ(SHS_INDX(list, &three, &four), 0);
    EXPECT_EQ(host.indxCallCount(), 2);
    // SHS_CAID: the registered name, blanks for an unknown triple.
    host.defineAttributeKey(1, 3, 8, "LSEFLOW");
    const std::int64_t a = 1, c = 3, b = 8, other = 9;
    std::int64_t name[2];
    SHS_CAID(&a, &c, &b, name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), 16), "LSEF    LOW     ");
    SHS_CAID(&a, &c, &other, name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), 16), std::string(16, ' '));
}

TEST_F(StandInTest, MessageServiceFollowsItsScriptAndRecords)
{
    host.scriptIrrchk({0, 5});
    const std::int64_t routine[2] = {0x202020204e58525a, 0x2020202020204f49};  // "ZRXN", "IO"
    const std::int64_t a = 1, b = 2, w[5] = {6, 8, 0, 0, 2};
    EXPECT_EQ(DMS_IRRCHK(routine, &a, &b, &w[0], &w[1], &w[2], &w[3], &w[4]), 0);
    EXPECT_EQ(DMS_IRRCHK(routine, &a, &b, &w[0], &w[1], &w[2], &w[3], &w[4]), 5);
    EXPECT_EQ(DMS_IRRCHK(routine, &a, &b, &w[0], &w[1], &w[2], &w[3], &w[4]), 1);  // the default
    ASSERT_EQ(host.irrchkCalls().size(), 3u);
    EXPECT_EQ(host.irrchkCalls()[0].routine, "ZRXNIO");
    EXPECT_EQ(host.irrchkCalls()[0].words, (std::array<std::int64_t, 5>{6, 8, 0, 0, 2}));

    std::memset(DMS_ERROUT, ' ', 160);
    std::memcpy(DMS_ERROUT, "first", 5);
    std::memcpy(DMS_ERROUT + 80, "second", 6);
    const std::int64_t two = 2;
    DMS_ERRPRT(&two);
    ASSERT_EQ(host.messageLines().size(), 2u);
    EXPECT_EQ(host.messageLines()[1], "second" + std::string(74, ' '));
    EXPECT_EQ(host.errprtCounts(), std::vector<std::int64_t>{2});
}

// A set with NCC = 6 and two site types, read back word by word.
class ParagraphLayoutTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        for (const char* n : {"BULI", "STY", "TICL4", "STY-M", "STY-SEG", "PS"})
            host.addComponent(n, 50.0, n[0] == 'P');
        host.definePolymer({5}, 2);
        set.inits = {1};
        set.coInits = {3, 1};
        set.monomers = {4};
        set.segments = {5};
        set.polymer = 6;
        set.phaseOption = 3;
        set.useTotalLiquid = true;
        host.setTableElement(set, "propagation", "k0", 2, 5, 4, 12.5);
        host.setTableElement(set, "association", "assocOption", 1, 5, 1, 3);
        set.endExchange = {{1, 5, 2, 5, 1.0, 2.0, 300.0}, {2, 5, 1, 5, 4.0, 5.0, 310.0}};
        set.wordOverrides = {{9, -1}};
        id = host.layParagraph(set);
        const std::int64_t pid = id;
        std::int64_t extra = 0;
        DMS_LOCATM(&pid, &loc, &rloc, &extra);
    }

    std::int64_t w(std::int64_t k) const { return plex(loc + plex(loc + 6) + k - 1); }
    double r(std::int64_t k) const { return plexReal(rloc + k - 1); }

    simhost::ReactionSet set;
    std::int64_t id = 0, loc = 0, rloc = 0;
};

TEST_F(ParagraphLayoutTest, ListsCountsAndOptions)
{
    EXPECT_EQ(host.integerBlockBase(id), loc + plex(loc + 6) - 1);
    EXPECT_EQ(w(5), 1);
    EXPECT_EQ(w(w(6)), 1);
    EXPECT_EQ(w(7), 2);
    EXPECT_EQ(w(w(8) + 1), 1);
    EXPECT_EQ(w(3), 0);
    EXPECT_EQ(w(9), -1);  // the override, applied last
    EXPECT_EQ(w(15), 6);
    EXPECT_EQ(w(w(16)), 4);
    EXPECT_EQ(w(w(17)), 5);
    EXPECT_EQ(w(18), 1);
    EXPECT_EQ(w(177), 3);
    EXPECT_EQ(w(178), 0);
    EXPECT_EQ(w(179), 1);
}

// propagation k0 (word 67), nSite x NCC x NCC at (2, 5, 4): 1 + 4*2 + 3*2*6 = 45;
// assocOption (word 78, integer), nSite x NCC at (1, 5): 0 + 4*2 = 8.
TEST_F(ParagraphLayoutTest, DenseTablesAtTheirStartWords)
{
    EXPECT_EQ(r(w(67) + 45), 12.5);
    EXPECT_EQ(w(w(78) + 8), 3);
    // A table not given is all zeros of its full shape: propagation Tref, 2*6*6 elements.
    for (std::int64_t o = 0; o < 72; ++o) EXPECT_EQ(r(w(69) + o), 0.0);
    // Every table has a start of its own.
    std::vector<std::int64_t> realStarts, intStarts;
    for (const auto& fam : simhost::denseFamilies())
        for (const auto& t : fam.tables) (t.integer ? intStarts : realStarts).push_back(w(t.word));
    for (auto* v : {&realStarts, &intStarts}) {
        std::sort(v->begin(), v->end());
        EXPECT_EQ(std::adjacent_find(v->begin(), v->end()), v->end());
    }
    EXPECT_EQ(simhost::denseFamilies().size(), 14u);
}

TEST_F(ParagraphLayoutTest, SparseListColumns)
{
    EXPECT_EQ(w(91), 2);
    EXPECT_EQ(w(w(83) + 1), 2);    // site a of entry 2
    EXPECT_EQ(w(w(86)), 5);        // second segment of entry 1
    EXPECT_EQ(r(w(87) + 1), 4.0);  // k0 of entry 2
    EXPECT_EQ(r(w(89)), 300.0);    // Tref of entry 1
    EXPECT_EQ(w(104), 0);
    EXPECT_EQ(w(140), 0);
}

// Work sub-arrays: each at its own start, the gap to the next start at least its size.
// Sizes by hand for NCC = 6, nSite = 2, nSeg = nMon = 1, nInit = 1, nCoInit = 2, and
// nExchAgent = 0 (its count word is -1), which still leaves sub-array 45 one element.
TEST_F(ParagraphLayoutTest, WorkSubArraysDoNotOverlap)
{
    const auto call = host.newCall(id);
    for (int s = 0; s < 158; ++s)
        EXPECT_EQ(plex(loc + plex(loc + 11) + 1 + s), call.subArrayStart[static_cast<std::size_t>(s)]) << s;
    auto room = [&](int s) {
        const bool isInt = simhost::KineticsCall::subArrayIsInteger(s);
        const std::int64_t start = call.subArrayStart[static_cast<std::size_t>(s)];
        std::int64_t next = static_cast<std::int64_t>(isInt ? call.intWork.size() : call.realWork.size()) + 1;
        for (int u = 0; u < 158; ++u) {
            const std::int64_t other = call.subArrayStart[static_cast<std::size_t>(u)];
            if (u != s && simhost::KineticsCall::subArrayIsInteger(u) == isInt) {
                EXPECT_NE(other, start) << s << " and " << u;
                if (other > start) next = std::min(next, other);
            }
        }
        return next - start;
    };
    const struct {
        int s;
        std::int64_t size;
    } sizes[] = {{0, 2}, {26, 16}, {30, 6}, {31, 4}, {45, 1}, {49, 4}, {63, 16}, {127, 1}, {150, 8}, {157, 1}};
    for (const auto& c : sizes) EXPECT_GE(room(c.s), c.size) << "sub-array " << c.s;
}

}  // namespace
}  // namespace qelt
