// Phase 1 of the rate engine: every temperature-dependent rate constant at the current
// temperature, from an Arrhenius law written about a reference temperature,
//
//     k = k0 * exp(-(E/R) * (1/T - 1/Tref)),   R = 8314.39 J/(kmol K),
//
// evaluated in four steps whose operand order fixes the bits:
//     x = 1.0 / T          (once per call, the same for every array)
//     y = x - 1.0 / Tref   (per element; shared by the forward and reverse constant of a
//                           reaction that share one reference-temperature array)
//     z = (E / R) * y      (E divided by R first)
//     k = k0 * exp(-z)
//
// Two deliberate differences from the bare formula, both for a reference temperature that is
// 0 or unset (1/Tref infinite), where the formula would give a not-a-number that reaches
// every rate:
// - where k0 is zero, k is zero: an element that no reaction names has k0 = 0, and
//   0 * exp(+inf) is not a number;
// - where E is zero, k is k0: a reaction without activation energy does not depend on the
//   temperature, while (0/R) * (-inf) is not a number.
// Returning k0 itself keeps the result bit-identical to the formula whenever the exponential
// is finite (0 * finite is a zero of k0's sign; exp(-0) = 1) and skips the exponential.
// R, these steps and the one-element form live in core/arrhenius.h, which the qelt command
// takes as well, so that its constants are the library's to the bit.
//
// Each element depends only on the inputs at its own indices, so the arrays are walked in
// storage order, several elements at a time where the processor allows (simd/arrhenius.h:
// every width gives the same bits). The exponential is SLEEF's deterministic one, not the C
// library's, so that the constants are the same bits on every host (a Windows build without
// SLEEF excepted: simd/elementary.h). Every array of one evaluation has the same shape.
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "engine/phases.h"
#include "engine/simd/arrhenius.h"

namespace qelt::engine {
namespace {

/// A read-only view of an input array; the rank is taken from the output array.
template <int R>
using In = std::type_identity_t<View<const double, R>>;

/// One rate-constant array: k(n) from k0(n), E(n), Tref(n).
template <int R>
simd::ArrheniusArrays single(In<R> k0, In<R> E, In<R> tref, View<double, R> k)
{
    simd::ArrheniusArrays a;
    a.tref = tref.data();
    a.k0a = k0.data();
    a.Ea = E.data();
    a.ka = k.data();
    a.n = k.size();
    return a;
}

/// The forward and reverse constants of one reaction, sharing one reference temperature
/// and so one value of y per element.
template <int R>
simd::ArrheniusArrays pair(In<R> tref, In<R> k0a, In<R> Ea, View<double, R> ka, In<R> k0b, In<R> Eb, View<double, R> kb)
{
    simd::ArrheniusArrays a = single(k0a, Ea, tref, ka);
    a.k0b = k0b.data();
    a.Eb = Eb.data();
    a.kb = kb.data();
    return a;
}

}  // namespace

void rateConstants(const WorkArrays& e)
{
    // Step 1: the reciprocal temperature, once for all 23 arrays [1/K].
    const double x = 1.0 / e.temperature;
    // Steps 2 to 4 for every element of every array, in one pass of the kernel.
    const simd::ArrheniusArrays arrays[] = {
        // INIT-DISSOC: associated initiator i dissociates into initiator j, and the reverse.
        pair(e.initDissTref, e.initDissK0, e.initDissE, e.kInitDiss, e.initAssocK0, e.initAssocE, e.kInitAssoc),
        // Ion formation from initiator j (and co-initiator c) at site m, and recombination.
        pair(e.ionFormTref, e.ionFormK0, e.ionFormE, e.kIonForm, e.ionRecombK0, e.ionRecombE, e.kIonRecomb),
        // Initiation of monomer l by p0 of site m.
        single(e.initP0K0, e.initP0E, e.initP0Tref, e.kInitP0),
        // Direct initiation of monomer l by initiator j at site m.
        single(e.initDirectK0, e.initDirectE, e.initDirectTref, e.kInitDirect),
        // Initiation of monomer l by pt0 of site m.
        single(e.initPT0K0, e.initPT0E, e.initPT0Tref, e.kInitPT0),
        // Propagation of live end (m,t) with monomer l.
        single(e.propK0, e.propE, e.propTref, e.kProp),
        // ASSOCIATION of two live ends (m,t), and dissociation of the associated pair.
        pair(e.assocTref, e.assocK0, e.assocE, e.kAssoc, e.dissocK0, e.dissocE, e.kDissoc),
        // End exchange between live ends (a,s) and (b,u).
        single(e.endExchK0, e.endExchE, e.endExchTref, e.kEndExch),
        // Site conversion of (a,t) to (b,t) by exchange agent g, and its reverse.
        pair(e.agentConvTref, e.agentConvK0, e.agentConvE, e.kAgentConv, e.agentConvRevK0, e.agentConvRevE,
             e.kAgentConvRev),
        // Spontaneous site conversion of (a,t) to (b,t), and its reverse.
        pair(e.siteConvTref, e.siteConvK0, e.siteConvE, e.kSiteConv, e.siteConvRevK0, e.siteConvRevE, e.kSiteConvRev),
        // Spontaneous transfer of live end (m,t).
        single(e.spontTransK0, e.spontTransE, e.spontTransTref, e.kSpontTrans),
        // Transfer to monomer l of live end (m,t).
        single(e.transMonK0, e.transMonE, e.transMonTref, e.kTransMon),
        // Transfer to monomer l with site change (a,s) to (b,s).
        single(e.transMonSiteK0, e.transMonSiteE, e.transMonSiteTref, e.kTransMonSite),
        // Transfer of live end (m,t) to transfer agent g.
        single(e.transAgentK0, e.transAgentE, e.transAgentTref, e.kTransAgent),
        // Termination of live end (m,t) involving cion.
        single(e.termCionK0, e.termCionE, e.termCionTref, e.kTermCion),
        // Termination of live end (m,t) by terminating agent g.
        single(e.termAgentK0, e.termAgentE, e.termAgentTref, e.kTermAgent),
        // COUPLING of live ends of sites a and b into site m, and its reverse.
        pair(e.couplTref, e.couplK0a, e.couplEa, e.kCouplA, e.couplK0b, e.couplEb, e.kCouplB),
    };
    simd::arrheniusKernel()(x, arrays, static_cast<std::int64_t>(std::size(arrays)));
}

}  // namespace qelt::engine
