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
//
// Each element depends only on the inputs at its own indices, so the arrays are walked in
// storage order. Every array of one evaluation has the same shape.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/phases.h"

namespace qelt::engine {
namespace {

/// k = k0 * exp(-z) with z = (E / R) * y; k0 itself when k0 or E is zero.
inline double arrhenius(double k0, double E, double y)
{
    if (k0 == 0.0 || E == 0.0) return k0;
    const double z = (E / kGasConstant) * y;
    return k0 * std::exp(-z);
}

/// A read-only view of an input array; the rank is taken from the output array.
template <int R>
using In = std::type_identity_t<View<const double, R>>;

/// One rate-constant array: k(n) from k0(n), E(n), Tref(n), with x = 1/T.
template <int R>
void evaluate(double x, In<R> k0, In<R> E, In<R> tref, View<double, R> k)
{
    const std::int64_t n = k.size();
    const double* k0p = k0.data();
    const double* Ep = E.data();
    const double* trefp = tref.data();
    double* kp = k.data();
    for (std::int64_t q = 0; q < n; ++q) {
        const double y = x - 1.0 / trefp[q];
        kp[q] = arrhenius(k0p[q], Ep[q], y);
    }
}

/// The forward and reverse constants of one reaction, sharing one reference temperature
/// and so one value of y per element.
template <int R>
void evaluatePair(double x, In<R> tref, In<R> k0a, In<R> Ea, View<double, R> ka, In<R> k0b, In<R> Eb,
                  View<double, R> kb)
{
    const std::int64_t n = ka.size();
    const double* trefp = tref.data();
    const double* k0ap = k0a.data();
    const double* Eap = Ea.data();
    const double* k0bp = k0b.data();
    const double* Ebp = Eb.data();
    double* kap = ka.data();
    double* kbp = kb.data();
    for (std::int64_t q = 0; q < n; ++q) {
        const double y = x - 1.0 / trefp[q];
        kap[q] = arrhenius(k0ap[q], Eap[q], y);
        kbp[q] = arrhenius(k0bp[q], Ebp[q], y);
    }
}

}  // namespace

void rateConstants(const WorkArrays& e)
{
    // Step 1: the reciprocal temperature, once for all 23 arrays [1/K].
    const double x = 1.0 / e.temperature;

    // INIT-DISSOC: associated initiator i dissociates into initiator j, and the reverse.
    evaluatePair(x, e.initDissTref, e.initDissK0, e.initDissE, e.kInitDiss, e.initAssocK0, e.initAssocE,
                 e.kInitAssoc);
    // Ion formation from initiator j (and co-initiator c) at site m, and recombination.
    evaluatePair(x, e.ionFormTref, e.ionFormK0, e.ionFormE, e.kIonForm, e.ionRecombK0, e.ionRecombE,
                 e.kIonRecomb);
    // Initiation of monomer l by p0 of site m.
    evaluate(x, e.initP0K0, e.initP0E, e.initP0Tref, e.kInitP0);
    // Direct initiation of monomer l by initiator j at site m.
    evaluate(x, e.initDirectK0, e.initDirectE, e.initDirectTref, e.kInitDirect);
    // Initiation of monomer l by pt0 of site m.
    evaluate(x, e.initPT0K0, e.initPT0E, e.initPT0Tref, e.kInitPT0);
    // Propagation of live end (m,t) with monomer l.
    evaluate(x, e.propK0, e.propE, e.propTref, e.kProp);
    // ASSOCIATION of two live ends (m,t), and dissociation of the associated pair.
    evaluatePair(x, e.assocTref, e.assocK0, e.assocE, e.kAssoc, e.dissocK0, e.dissocE, e.kDissoc);
    // End exchange between live ends (a,s) and (b,u).
    evaluate(x, e.endExchK0, e.endExchE, e.endExchTref, e.kEndExch);
    // Site conversion of (a,t) to (b,t) by exchange agent g, and its reverse.
    evaluatePair(x, e.agentConvTref, e.agentConvK0, e.agentConvE, e.kAgentConv, e.agentConvRevK0,
                 e.agentConvRevE, e.kAgentConvRev);
    // Spontaneous site conversion of (a,t) to (b,t), and its reverse.
    evaluatePair(x, e.siteConvTref, e.siteConvK0, e.siteConvE, e.kSiteConv, e.siteConvRevK0, e.siteConvRevE,
                 e.kSiteConvRev);
    // Spontaneous transfer of live end (m,t).
    evaluate(x, e.spontTransK0, e.spontTransE, e.spontTransTref, e.kSpontTrans);
    // Transfer to monomer l of live end (m,t).
    evaluate(x, e.transMonK0, e.transMonE, e.transMonTref, e.kTransMon);
    // Transfer to monomer l with site change (a,s) to (b,s).
    evaluate(x, e.transMonSiteK0, e.transMonSiteE, e.transMonSiteTref, e.kTransMonSite);
    // Transfer of live end (m,t) to transfer agent g.
    evaluate(x, e.transAgentK0, e.transAgentE, e.transAgentTref, e.kTransAgent);
    // Termination of live end (m,t) involving cion.
    evaluate(x, e.termCionK0, e.termCionE, e.termCionTref, e.kTermCion);
    // Termination of live end (m,t) by terminating agent g.
    evaluate(x, e.termAgentK0, e.termAgentE, e.termAgentTref, e.kTermAgent);
    // COUPLING of live ends of sites a and b into site m, and its reverse.
    evaluatePair(x, e.couplTref, e.couplK0a, e.couplEa, e.kCouplA, e.couplK0b, e.couplEb, e.kCouplB);
}

}  // namespace qelt::engine
