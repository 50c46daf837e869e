// The kernels of one vector width (rate constants and powers), written once for every width: V supplies
// the vector type and its operations (load and store of the first r lanes, broadcast, the
// arithmetic operations, negation, SLEEF's deterministic exponential and power, and a selection by a mask
// of lanes where k0 or E is zero). Included only by the translation unit of a width, compiled for its
// instruction set.
//
// Each lane follows the scalar kernel step for step: y = x - 1/Tref, z = (E/R) * y,
// k = k0 * exp(-z), and k = k0 where k0 or E is zero (the exponential of those lanes is
// formed and dropped). The elements after the last full block of each array are gathered
// into one run that is taken in blocks after all arrays; its last block is masked (lanes
// past the run neither read nor written). A lane's result does not depend on its neighbours.
#pragma once

#include <cstdint>

#include "engine/simd/arrhenius.h"

namespace qelt::engine::simd {

template <class V>
void arrheniusBlocks(double x, const ArrheniusArrays* arrays, std::int64_t count)
{
    using Vec = typename V::Vec;
    constexpr int W = V::kWidth;
    const Vec vx = V::broadcast(x);
    const Vec one = V::broadcast(1.0);
    const Vec gas = V::broadcast(kGasConstant);

    const auto constant = [&](Vec k0, Vec E, Vec y) {
        const Vec z = V::mul(V::div(E, gas), y);
        const Vec k = V::mul(k0, V::exp(V::neg(z)));
        return V::selectWhereZero(k0, E, k0, k);
    };

    // A block of r <= W elements at offset q of one evaluation: the lanes past r are loaded
    // as zeros (k0 = E = 0 selects k0 whatever the exponential gives) and never stored.
    const auto block = [&](const ArrheniusArrays& a, std::int64_t q, int r) {
        const Vec y = V::sub(vx, V::div(one, V::load(a.tref + q, r)));
        V::store(a.ka + q, constant(V::load(a.k0a + q, r), V::load(a.Ea + q, r), y), r);
        if (a.kb != nullptr) V::store(a.kb + q, constant(V::load(a.k0b + q, r), V::load(a.Eb + q, r), y), r);
    };

    // The elements after each array's last full block are copied into one run, a lane per
    // constant (a pair's two constants take two lanes with the same Tref), and the run is
    // taken in full blocks once all arrays are through: small arrays then share blocks, and
    // the blocks, independent of one another, overlap in the processor. The results go back
    // to their arrays.
    constexpr int kRun = 32 * W;
    double runTref[kRun], runK0[kRun], runE[kRun], runK[kRun];
    double* runDest[kRun];
    int pending = 0;
    const auto flush = [&]() {
        ArrheniusArrays run;
        run.tref = runTref;
        run.k0a = runK0;
        run.Ea = runE;
        run.ka = runK;
        int q = 0;
        for (; q + W <= pending; q += W) block(run, q, W);
        if (q < pending) block(run, q, pending - q);
        for (int r = 0; r < pending; ++r) *runDest[r] = runK[r];
        pending = 0;
    };
    const auto wait = [&](double tref, double k0, double E, double* dest) {
        if (pending == kRun) flush();
        runTref[pending] = tref;
        runK0[pending] = k0;
        runE[pending] = E;
        runDest[pending] = dest;
        ++pending;
    };

    for (std::int64_t e = 0; e < count; ++e) {
        const ArrheniusArrays& a = arrays[e];
        std::int64_t q = 0;
        for (; q + W <= a.n; q += W) block(a, q, W);
        for (; q < a.n; ++q) {
            wait(a.tref[q], a.k0a[q], a.Ea[q], a.ka + q);
            if (a.kb != nullptr) wait(a.tref[q], a.k0b[q], a.Eb[q], a.kb + q);
        }
    }
    if (pending > 0) flush();
}

/// out[q] = c[q]^a[q], W elements at a time (each block read before it is written, so out
/// may be c), the last block masked.
template <class V>
void powerBlocks(const double* c, const double* a, double* out, std::int64_t n)
{
    constexpr int W = V::kWidth;
    std::int64_t q = 0;
    for (; q + W <= n; q += W) V::store(out + q, V::pow(V::load(c + q, W), V::load(a + q, W)), W);
    if (q < n) {
        const int r = static_cast<int>(n - q);
        V::store(out + q, V::pow(V::load(c + q, r), V::load(a + q, r)), r);
    }
}

}  // namespace qelt::engine::simd
