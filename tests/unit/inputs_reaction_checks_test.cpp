// Checks of the reaction set: INIT-DISSOC stoichiometry, the ASSOCIATION and COUPLING flags
// and their exclusion, with the exact message lines.
#include "inputs/reaction_checks.h"

#include "driver/species_vector.h"
#include "inputs/rate_tables.h"
#include "unit/driver_fixture.h"

namespace qelt::testing {
namespace {

// The four lines expected when molecular weights and dissociation order disagree. Tests compare
// them as a whole vector with `host.messageLines()`, so a changed word, line order or extra line
// fails the comparison.
const std::vector<std::string> kInitDissocLines = {
    line80(6, "**ERROR - The Stoichiometry and MW for INIT-DISSOC reaction are"),
    line80(16, "inconsistent. Please use a property paragraph to enter the"),
    line80(16, "correct molecular weights for ASSOCIATED INITIATOR and"),
    line80(16, "INITIATOR and run the simulation again."),
};

// Expected when both flags come out true. The blanks that end some of these literals are part of
// the text passed to `line80`.
const std::vector<std::string> kExclusionLines = {
    line80(6, "**ERROR - You can use only one of the following reactions : "),
    line80(16, "COUPLING, ASSOCIATION. ASSOCIATION reaction is a "),
    line80(16, "subset of COUPLING reaction. You may have to close"),
    line80(16, "and reopen the case file."),
};

// A test fills `set`, calls `gather()` and then reads the returned flags, the gathered arrays in
// `args.ws` and the calls and lines the host recorded.
class ReactionChecks : public BodyFixture {
protected:
    // Component numbers handed out by the host, 0 until `addMonomerAndPolymer` runs. Tests use
    // `seg` as a table index, so that call has to come before such a `setTableElement`.
    std::int64_t mono = 0, seg = 0, poly = 0;

    void SetUp() override
    {
        BodyFixture::SetUp();
        host.setEpsilon(1e-10);
        // Three different values, so `expectInputCheckWords` can tell from a recorded call which
        // global word landed in which position.
        host.setGlobalWord(8, 88);
        host.setGlobalWord(18, 180);
        host.setGlobalWord(45, 450);
    }

    // Changes only the monomer, segment and polymer members of `set`, so initiator lists may be
    // filled before or after it. `nSite` must cover the highest site number a test later puts in a
    // table: 2 where `k0Rev` is set for site 2.
    void addMonomerAndPolymer(std::int64_t nSite)
    {
        mono = host.addComponent("M", 104.0);
        seg = host.addComponent("S", 104.0);
        poly = host.addComponent("P", 1000.0, true);
        definePolymer({seg}, nSite);
        set.monomers = {mono};
        set.segments = {seg};
        set.polymer = poly;
    }

    // Lays and binds on each call, so changes to `set` must come first. The species vector goes
    // into the same `args.ws` that the rate tables are then gathered into.
    inputs::ReactionSetFlags gather()
    {
        lay();
        bind();
        driver::laySpeciesVector(args.paragraph, args.counts, args.componentCount, 1.0, args.ws);
        return inputs::gatherRateTables(args.paragraph, args.counts, args.ws);
    }

    void expectInputCheckWords()
    {
        // Global words 18, 45 and 8 in that order, followed by the constants 0 and 2.
        const std::array<std::int64_t, 5> words = {180, 450, 88, 0, 2};
        // With no recorded call the loop checks nothing, so the number of calls has to be asserted
        // separately.
        for (const auto& c : host.irrchkCalls()) EXPECT_EQ(c.words, words);
    }
};

TEST_F(ReactionChecks, InitDissocMolecularWeights)
{
    // One associated initiator, one initiator of 100.00, order 2: 200.00 agrees exactly,
    // 200.02 and 199.98 differ by 0.02 > 0.01 (the tolerance is absolute), 200.005 by 0.005.
    const std::pair<double, std::int64_t> cases[] = {{200.00, 0}, {200.02, 1}, {199.98, 1}, {200.005, 0}};
    for (const auto& [assocMw, reports] : cases) {
        SCOPED_TRACE(assocMw);
        // The reset comes after the values laid in `SetUp`, so the three global words are given
        // again for each case.
        host.reset();
        host.setGlobalWord(8, 88);
        host.setGlobalWord(18, 180);
        host.setGlobalWord(45, 450);
        // A fresh set drops the lists and the order of the previous case, whose component numbers
        // belong to the host before its reset.
        set = simhost::ReactionSet{};
        const std::int64_t ai = host.addComponent("AI", assocMw);
        const std::int64_t in = host.addComponent("I", 100.00);
        addMonomerAndPolymer(1);
        set.assocInits = {ai};
        set.inits = {in};
        host.setTableElement(set, "init-dissoc", "initDissOrder", ai, in, 1, 2);
        gather();
        EXPECT_EQ(irrchkCount("QELT", 1, 5), reports);
        // Four lines for a report and none otherwise, so a consistent case also proves that
        // nothing was printed.
        EXPECT_EQ(host.messageLines().size(), static_cast<std::size_t>(4 * reports));
        if (reports == 1) {
            EXPECT_EQ(host.messageLines(), kInitDissocLines);
        }
        expectInputCheckWords();
    }
}

TEST_F(ReactionChecks, EveryPairIsTestedIncludingOrderZero)
{
    // 200 = 2 x 100 for the first initiator; the second has order 0, so 200 - 0 x 50 = 200.
    const std::int64_t ai = host.addComponent("AI", 200.0);
    const std::int64_t i1 = host.addComponent("I1", 100.0);
    const std::int64_t i2 = host.addComponent("I2", 50.0);
    addMonomerAndPolymer(1);
    set.assocInits = {ai};
    set.inits = {i1, i2};
    // Only the pair with `i1` gets an order. The pair with `i2` is left at 0 and misses by 200,
    // far beyond 0.01, which accounts for the single report.
    host.setTableElement(set, "init-dissoc", "initDissOrder", ai, i1, 1, 2);
    gather();
    EXPECT_EQ(irrchkCount("QELT", 1, 5), 1);
    EXPECT_EQ(host.messageLines(), kInitDissocLines);
    EXPECT_EQ(host.errprtCounts(), std::vector<std::int64_t>{4});
}

TEST_F(ReactionChecks, InputChecksAreAllowedByAnyNonZeroAnswer)
{
    const std::int64_t ai = host.addComponent("AI", 300.0);
    const std::int64_t in = host.addComponent("I", 100.0);
    addMonomerAndPolymer(1);
    set.assocInits = {ai};
    set.inits = {in};  // order 0 in every pair: always inconsistent
    // Each pair is the host's answer and the number of lines expected. The -1 case would fail if
    // the code asked for an answer above zero, and the 2 case if it asked for exactly 1.
    const std::pair<std::int64_t, std::size_t> answers[] = {{0, 0}, {2, 4}, {-1, 4}};
    for (const auto& [answer, lines] : answers) {
        SCOPED_TRACE(answer);
        // Clears the recorded calls and lines but keeps components and `set`, so each count below
        // belongs to one answer.
        host.clearLog();
        host.scriptIrrchk({answer});
        gather();
        EXPECT_EQ(irrchkCount("QELT", 1, 5), 1);
        EXPECT_EQ(host.messageLines().size(), lines);
    }
}

TEST_F(ReactionChecks, NoInitiatorsNoStoichiometryTest)
{
    const std::int64_t ai = host.addComponent("AI", 300.0);
    addMonomerAndPolymer(1);
    // 300.0 would fail against any order 0 pair, but with `inits` empty there is no pair, and the
    // host is not even asked.
    set.assocInits = {ai};
    gather();
    EXPECT_TRUE(host.irrchkCalls().empty());
}

TEST_F(ReactionChecks, OnePositiveDissociationFactorMakesAssociationPresent)
{
    addMonomerAndPolymer(2);
    host.setTableElement(set, "association", "k0", 1, seg, 1, -5.0);  // negative: does not count
    host.setTableElement(set, "association", "k0Rev", 2, seg, 1, 1e-3);
    const inputs::ReactionSetFlags flags = gather();
    EXPECT_TRUE(flags.assocFlag);
    EXPECT_FALSE(flags.siteCouplingFlag);
    EXPECT_TRUE(host.irrchkCalls().empty());
}

TEST_F(ReactionChecks, NegativeCouplingFactorsDoNotCount)
{
    addMonomerAndPolymer(2);
    host.setTableElement(set, "coupling", "k0", 1, 2, 1, -1.0);
    host.setTableElement(set, "coupling", "k0Rev", 2, 2, 2, 0.0);
    EXPECT_FALSE(gather().siteCouplingFlag);
    // The fresh set removes the two earlier factors, so the flag can come only from the 1e-9
    // below. The host keeps its components, so the same numbers are filled in again.
    set = simhost::ReactionSet{};
    set.monomers = {mono};
    set.segments = {seg};
    set.polymer = poly;
    host.setTableElement(set, "coupling", "k0Rev", 2, 1, 2, 1e-9);
    EXPECT_TRUE(gather().siteCouplingFlag);
}

TEST_F(ReactionChecks, BothFamiliesPresentAreReportedOnceAndTheCallGoesOn)
{
    addMonomerAndPolymer(1);
    host.setTableElement(set, "association", "k0", 1, seg, 1, 2.0);
    host.setTableElement(set, "coupling", "k0", 1, 1, 1, 3.0);
    const inputs::ReactionSetFlags flags = gather();
    EXPECT_TRUE(flags.assocFlag);
    EXPECT_TRUE(flags.siteCouplingFlag);
    EXPECT_EQ(irrchkCount("QELT", 0, 6), 1);
    // The total of one shows that the stoichiometry check asked nothing: the set has no
    // initiators.
    EXPECT_EQ(host.irrchkCalls().size(), 1u);
    EXPECT_EQ(host.messageLines(), kExclusionLines);
    expectInputCheckWords();
    // The parameters of both stay as given.
    EXPECT_EQ(args.ws.assocK0(1, 1), 2.0);
    EXPECT_EQ(args.ws.couplK0a(1, 1, 1), 3.0);
}

TEST_F(ReactionChecks, ExclusionMessageWithTheHostSayingNo)
{
    addMonomerAndPolymer(1);
    host.setTableElement(set, "association", "k0", 1, seg, 1, 2.0);
    host.setTableElement(set, "coupling", "k0", 1, 1, 1, 3.0);
    // The answer 0 suppresses the text only; the question itself is still counted below.
    host.scriptIrrchk({0});
    gather();
    EXPECT_EQ(irrchkCount("QELT", 0, 6), 1);
    EXPECT_TRUE(host.messageLines().empty());
}

TEST_F(ReactionChecks, SiteCouplingFlagIsClearedAtTheStartOfEveryBody)
{
    // A previous call left the flag set; this call ends at the phase selection, before any
    // parameter is gathered, and still leaves the flag clear.
    addMonomerAndPolymer(1);
    set.phaseOption = 1;
    lay();
    bind();
    // Set after `lay()` and `bind()`, so nothing but the body itself can clear it before the
    // check.
    driver::driverState().siteCouplingFlag = true;
    modelBody(args);
    EXPECT_EQ(irrchkCount("QELT", 3, 30), 1);
    EXPECT_FALSE(driver::driverState().siteCouplingFlag);
}

}  // namespace
}  // namespace qelt::testing
