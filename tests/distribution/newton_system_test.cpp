// The direct solve of Newton's matrix I - gamma J against the matrix itself, formed column by
// column from central differences of the balance's derivative: for every family whose Jacobian
// the solve holds whole (all but the coupling convolution), (I - gamma J) x must give back the
// right-hand side to rounding. And the populations left out of the integration as constant:
// their derivative is zero, nothing else reads them, and the balance and the solve on the other
// populations alone give what they give on the whole state, to the bit.
#include "newton_system.h"
#include "balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qelt::simulate::distribution::testing {
namespace {

RateConstant k(double k0) { return RateConstant{k0, 0.0, kNoReferenceTemperature}; }

struct NewtonCase {
    std::string name;
    std::function<Mechanism()> mechanism;
    double outflow = 0;
};

Mechanism oneSite(std::size_t segments)
{
    Mechanism m;
    m.nSite = 1, m.nSeg = segments, m.nInit = 1, m.nTransAgent = 1, m.nTermAgent = 1;
    for (std::size_t l = 0; l < segments; ++l) m.directInitiation.push_back({0, 0, l, k(0.7)});
    for (std::size_t t = 0; t < segments; ++t)
        for (std::size_t l = 0; l < segments; ++l) m.propagation.push_back({0, t, l, k(3.0 + t + 2.0 * l)});
    return m;
}

std::vector<NewtonCase> cases()
{
    return {
        {"transfer_and_termination",
         [] {
             Mechanism m = oneSite(1);
             m.transferToMonomer.push_back({0, 0, 0, k(0.4)});
             m.transferToAgent.push_back({0, 0, 0, k(0.9), 1.0});
             m.terminationByAgent.push_back({0, 0, 0, k(0.3), 2.0});
             m.spontaneousTransfer.push_back({0, 0, k(0.05)});
             return m;
         }},
        {"association_with_pairs",
         [] {
             Mechanism m = oneSite(1);
             m.association.push_back({0, 0, k(40.0), k(2.0)});
             return m;
         }},
        {"copolymer_with_association_in_a_tank",
         [] {
             Mechanism m = oneSite(2);
             m.transferToMonomer.push_back({0, 1, 0, k(0.2)});
             m.association.push_back({0, 0, k(25.0), k(1.5)});
             m.association.push_back({0, 1, k(10.0), k(3.0)});
             return m;
         },
         0.3},
        {"more_rank_one_terms_than_are_solved_side_by_side",
         [] {
             // Three new-chain terms and two association terms: five Woodbury columns, solved in
             // groups of at most four.
             Mechanism m = oneSite(2);
             m.transferToMonomer.push_back({0, 0, 0, k(0.3)});
             m.transferToMonomer.push_back({0, 1, 1, k(0.2)});
             m.transferToMonomer.push_back({0, 0, 1, k(0.1)});
             m.association.push_back({0, 0, k(20.0), k(1.0)});
             m.association.push_back({0, 1, k(12.0), k(2.5)});
             return m;
         }},
        {"two_sites_exchanging_ends",
         [] {
             Mechanism m;
             m.nSite = 2, m.nSeg = 1, m.nInit = 1, m.nExchAgent = 1;
             for (std::size_t s = 0; s < 2; ++s) {
                 m.directInitiation.push_back({s, 0, 0, k(0.5 + s)});
                 m.propagation.push_back({s, 0, 0, k(4.0 - s)});
             }
             m.siteConversion.push_back({0, 0, 1, k(0.6), k(0.2), false});
             m.agentConversion.push_back({1, 0, 0, 0, k(0.8), k(0.1), false});
             m.endExchange.push_back({0, 0, 1, 0, k(5.0)});
             m.endExchange.push_back({1, 0, 0, 0, k(2.0)});
             m.transferMonomerSite.push_back({0, 0, 1, 0, k(0.3)});
             return m;
         }},
    };
}

void PrintTo(const NewtonCase& c, std::ostream* os) { *os << c.name; }

class NewtonSystemTest : public ::testing::TestWithParam<NewtonCase> {};

TEST_P(NewtonSystemTest, SolvesTheMatrixOfTheBalancesOwnDerivative)
{
    const NewtonCase& c = GetParam();
    GridOptions grid;
    grid.exactLength = 12, grid.ratio = 1.1, grid.maxLength = 400;  // exact and widening bins
    ChainLengthBalance b(c.mechanism(), grid);
    const Mechanism& m = b.mechanism();
    const std::size_t n = b.stateSize(), bins = b.grid().size();

    // Chains in every bin (none negligible), pair moments of two-arm pairs.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    std::vector<double> y(n);
    for (std::size_t kb = 0; kb < bins; ++kb)
        for (std::size_t p = 0; p < b.slots(); ++p) y[kb * b.slots() + p] = 1e-3 * u(rng) * std::exp(-0.05 * kb);
    for (std::size_t i = bins * b.slots(); i < n; i += 3) y[i] = 2e-4, y[i + 1] = 0.1, y[i + 2] = 80.0;

    std::vector<double> I(m.nInit, 0.2), M(m.nSeg), G(m.nExchAgent, 0.4), S(m.nTransAgent, 0.3), X(m.nTermAgent, 0.6),
        p0(m.nSite, 0.05), pt0(m.nSite, 0.0), cion(m.nSite, 0.02);
    for (std::size_t l = 0; l < m.nSeg; ++l) M[l] = 1.5 + l;
    ReactorState r;
    r.temperature = 320, r.volume = 0.8, r.outflow = c.outflow, r.concentrationFloor = 1e-15;
    r.initiators = I, r.monomers = M, r.exchangeAgents = G, r.transferAgents = S, r.terminatingAgents = X;
    r.p0 = p0, r.pt0 = pt0, r.cion = cion;

    // Newton's matrix by columns of central differences: the derivative is at most quadratic in
    // the chains, so these are exact for any step but for rounding, and a large step keeps the
    // rounding small.
    const double gamma = 0.05;
    std::vector<double> A(n * n), plus(n), minus(n), yp(y);
    for (std::size_t j = 0; j < n; ++j) {
        const double h = 0.1 * std::max(std::abs(y[j]), 1e-6);
        yp[j] = y[j] + h;
        b.derivative(r, yp, plus);
        yp[j] = y[j] - h;
        b.derivative(r, yp, minus);
        yp[j] = y[j];
        for (std::size_t i = 0; i < n; ++i)
            A[i * n + j] = (i == j ? 1.0 : 0.0) - gamma * (plus[i] - minus[i]) / (2 * h);
    }

    JacobianParts parts;
    b.jacobianParts(r, y, parts);
    NewtonSystem newton(b.grid(), b.slots(), bins, n);
    ASSERT_TRUE(newton.factor(parts, y, gamma));
    std::vector<double> rhs(n), x(n);
    for (double& v : rhs) v = u(rng) - 1.0;
    x = rhs;
    newton.solve(x);
    // Each row's backward error: the residual over the size of the terms that make it.
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0, size = std::abs(rhs[i]);
        for (std::size_t j = 0; j < n; ++j) {
            v += A[i * n + j] * x[j];
            size += std::abs(A[i * n + j] * x[j]);
        }
        worst = std::max(worst, std::abs(v - rhs[i]) / size);
    }
    EXPECT_LT(worst, 1e-11) << c.name << ": residual of the solve against the difference quotients";
}

INSTANTIATE_TEST_SUITE_P(Families, NewtonSystemTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<NewtonCase>& i) { return i.param.name; });

// The families above, each family that ends chains on its own (it alone keeps the dead chains
// from being constant), and living arms coupling into stars (no reaction ends a chain: the dead
// chains stay as they are).
std::vector<NewtonCase> withCoupling()
{
    std::vector<NewtonCase> all = cases();
    const std::vector<std::pair<std::string, std::function<void(Mechanism&)>>> ends = {
        {"transfer_to_monomer_alone", [](Mechanism& m) { m.transferToMonomer.push_back({0, 0, 0, k(0.4)}); }},
        {"spontaneous_transfer_alone", [](Mechanism& m) { m.spontaneousTransfer.push_back({0, 0, k(0.05)}); }},
        {"termination_by_counter_ion_alone",
         [](Mechanism& m) { m.terminationCion.push_back({0, 0, k(0.2), true}); }},
        {"transfer_to_agent_alone", [](Mechanism& m) { m.transferToAgent.push_back({0, 0, 0, k(0.9), 1.0}); }},
        {"termination_by_agent_alone",
         [](Mechanism& m) { m.terminationByAgent.push_back({0, 0, 0, k(0.3), 2.0}); }},
    };
    for (const auto& [name, end] : ends)
        all.push_back({name, [end] {
                           Mechanism m = oneSite(1);
                           end(m);
                           return m;
                       }});
    all.push_back({"living_arms_coupling",
                   [] {
                       Mechanism m = oneSite(1);
                       m.coupling.push_back({0, 0, 0, k(30.0), k(0.5)});
                       return m;
                   }});
    return all;
}

class ConstantPopulationsTest : public ::testing::TestWithParam<NewtonCase> {};

TEST_P(ConstantPopulationsTest, LeftOutPopulationsStayConstantAndTheRestIsIntegratedAsInTheWholeState)
{
    const NewtonCase& c = GetParam();
    GridOptions grid;
    grid.exactLength = 12, grid.ratio = 1.1, grid.maxLength = 400;
    ChainLengthBalance b(c.mechanism(), grid);
    const Mechanism& m = b.mechanism();
    const std::size_t n = b.stateSize(), bins = b.grid().size(), slots = b.slots();

    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.5, 1.5);
    std::vector<double> y(n);
    for (std::size_t kb = 0; kb < bins; ++kb)
        for (std::size_t p = 0; p < slots; ++p) y[kb * slots + p] = 1e-3 * u(rng) * std::exp(-0.05 * kb);
    for (std::size_t i = bins * slots; i < n; i += 3) y[i] = 2e-4, y[i + 1] = 0.1, y[i + 2] = 80.0;
    // Every agent present, so that every family acts.
    std::vector<double> I(m.nInit, 0.2), M(m.nSeg, 1.5), G(m.nExchAgent, 0.4), S(m.nTransAgent, 0.3),
        X(m.nTermAgent, 0.6), p0(m.nSite, 0.05), pt0(m.nSite, 0.01), cion(m.nSite, 0.02);
    ReactorState r;
    r.temperature = 320, r.volume = 0.8, r.outflow = c.outflow, r.concentrationFloor = 1e-15;
    r.initiators = I, r.monomers = M, r.exchangeAgents = G, r.transferAgents = S, r.terminatingAgents = X;
    r.p0 = p0, r.pt0 = pt0, r.cion = cion;

    const std::vector<bool> constant = b.constantSlots(c.outflow);
    std::vector<std::size_t> kept;
    for (std::size_t p = 0; p < slots; ++p)
        if (!constant[p]) kept.push_back(p);
    // Only populations that no reaction names are left out: the dead chains where no reaction ends
    // a chain and no outflow takes them.
    const bool ends = !m.transferToMonomer.empty() || !m.spontaneousTransfer.empty() || !m.transferToAgent.empty()
                      || !m.terminationByAgent.empty() || !m.terminationCion.empty();
    EXPECT_EQ(kept.size(), slots - (ends || c.outflow != 0 ? 0 : m.nSite)) << c.name;

    std::vector<double> whole(n);
    b.derivative(r, y, whole);
    // Their chains do not change, and the others' derivatives do not read them.
    std::vector<double> changed(y), again(n);
    for (std::size_t kb = 0; kb < bins; ++kb)
        for (std::size_t p = 0; p < slots; ++p)
            if (constant[p]) {
                EXPECT_EQ(whole[kb * slots + p], 0.0) << c.name << ": slot " << p << ", bin " << kb;
                changed[kb * slots + p] *= 1.5;
            }
    b.derivative(r, changed, again);
    EXPECT_EQ(again, whole) << c.name;

    // The balance and Newton's solve on the integrated populations alone.
    const std::size_t nk = kept.size(), pairs = n - bins * slots, ni = bins * nk + pairs;
    const auto integrated = [&](const std::vector<double>& full) {
        std::vector<double> v(ni);
        for (std::size_t kb = 0; kb < bins; ++kb)
            for (std::size_t j = 0; j < nk; ++j) v[kb * nk + j] = full[kb * slots + kept[j]];
        std::copy(full.begin() + static_cast<std::ptrdiff_t>(bins * slots), full.end(),
                  v.begin() + static_cast<std::ptrdiff_t>(bins * nk));
        return v;
    };
    const double gamma = 0.05;
    std::vector<double> rhs(n);
    for (double& v : rhs) v = u(rng) - 1.0;
    JacobianParts parts;
    b.jacobianParts(r, y, parts);
    NewtonSystem full(b.grid(), slots, bins, n);
    ASSERT_TRUE(full.factor(parts, y, gamma));
    std::vector<double> x = rhs;
    full.solve(x);

    b.leaveOut(constant, y);
    ASSERT_EQ(b.integratedSlots(), nk);
    const std::vector<double> yi = integrated(y);
    std::vector<double> di(ni);
    b.derivative(r, yi, di);
    EXPECT_EQ(di, integrated(whole)) << c.name;
    b.jacobianParts(r, yi, parts);
    NewtonSystem part(b.grid(), nk, bins, ni);
    ASSERT_TRUE(part.factor(parts, yi, gamma));
    std::vector<double> xi = integrated(rhs);
    part.solve(xi);
    EXPECT_EQ(xi, integrated(x)) << c.name;
    // The bins that count as occupied: with the other chains only in the shorter half of the
    // grid, the left-out ones reach further.
    std::vector<double> shorter(y);
    for (std::size_t kb = bins / 2; kb < bins; ++kb)
        for (const std::size_t p : kept) shorter[kb * slots + p] = 0.0;
    EXPECT_EQ(b.occupiedIntegratedBins(integrated(shorter), bins), b.occupiedBins(shorter, bins)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Families, ConstantPopulationsTest, ::testing::ValuesIn(withCoupling()),
                         [](const ::testing::TestParamInfo<NewtonCase>& i) { return i.param.name; });

}  // namespace
}  // namespace qelt::simulate::distribution::testing
