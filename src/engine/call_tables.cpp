#include "engine/call_tables.h"

#include "engine/simd/arrhenius.h"
#include "engine/species_layout.h"

namespace qelt::engine {
namespace {

/// The buffer for tables that do not fit on the stack: grown to the largest case seen,
/// rewritten before every read.
std::vector<double>& spillBuffer()
{
    static std::vector<double> buffer;
    return buffer;
}

/// Fills power(m,t,g) = C_g^order(m,t,g) for every agent g present, in one pass of the
/// kernel over the whole table: the base of each entry is written into the table first (each
/// agent's (m,t) slice is contiguous), then raised in place. An absent agent's entries get
/// the base 1, so they hold 1 and are never read.
void agentPowers(simd::PowerKernel kernel, const View<const double, 1>& conc, std::int64_t offset,
                 const View<const double, 3>& order, double* power)
{
    const std::int64_t slice = order.extent(1) * order.extent(2);
    for (std::int64_t g = 1; g <= order.extent(3); ++g) {
        const double Cg = conc(offset + g);
        double* base = power + slice * (g - 1);
        for (std::int64_t q = 0; q < slice; ++q) base[q] = Cg > 0.0 ? Cg : 1.0;
    }
    kernel(power, order.data(), power, order.size());
}

}  // namespace

CallTables::CallTables(const WorkArrays& e)
{
    const std::int64_t nTrans = e.transAgentOrder.size(), nTerm = e.termAgentOrder.size();
    double* words = local_;
    if (nTrans + nTerm > kLocalWords) {
        std::vector<double>& spill = spillBuffer();
        if (static_cast<std::int64_t>(spill.size()) < nTrans + nTerm)
            spill.resize(static_cast<std::size_t>(nTrans + nTerm));
        words = spill.data();
    }
    transAgentPower = View<const double, 3>(words, e.transAgentOrder.extents());
    termAgentPower = View<const double, 3>(words + nTrans, e.termAgentOrder.extents());

    const SpeciesOffsets o = speciesOffsets(e);
    const simd::PowerKernel kernel = simd::powerKernel();
    agentPowers(kernel, e.conc, o.transAgent, e.transAgentOrder, words);
    agentPowers(kernel, e.conc, o.termAgent, e.termAgentOrder, words + nTrans);
}

}  // namespace qelt::engine
