// What the sources of the coupling convolution (convolution.cpp and convolution_*.cpp) share:
// its constants, the error-free sum of the prefix sums, and the lanes of the vector registers.
#pragma once

#include <cstddef>
#include <cstring>

// The sums in AVX2's and AVX-512's registers, each in a function compiled for that target and
// taken where the processor has it (vectorLanes). Not on Windows, where GCC cannot align the
// stack for the wide registers it may spill.
// Multiplications and additions stay apart (the build compiles with -ffp-contract=off: no fused
// multiply-adds, which would round otherwise).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define QELT_CONVOLUTION_AVX2 1
#endif

namespace qelt::simulate::distribution::detail {

// Runs of partners up to this many bins are summed as they stand: in such a run the partners'
// lengths are far above the spacing of the target pivots, and the share taken from two sums
// (target length times chains less segments) would lose the digits that this sum keeps.
constexpr std::size_t kDirectRun = 8;

// s + v, the rounding error added to e (the error-free sum of two numbers).
inline double accumulate(double s, double v, double& e)
{
    const double t = s + v, w = t - s;
    e += (s - (t - w)) + (v - w);
    return t;
}

// Bins and lengths of the exact part's sums by length, signed (a partner's bin s0 + l - i may
// lie below bin 0, in the zeros padded before the arm).
using Index = std::ptrdiff_t;

// Longer arms taken side by side in the geometric part of the grid: kGroup consecutive bins, in
// registers of W lanes (W = kGroup / 4, kGroup / 2 or kGroup: the same operations per lane, and
// each bin's additions in the same order, at every width).
constexpr std::size_t kGroup = 8;

// Unaligned loads and stores of lanes (by reference: a vector passed by value in a function
// without the wide registers' target would change its calling convention).
template <class V>
[[gnu::always_inline]] inline void loadLanes(V& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void addToLanes(double* p, const V& add)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    v = v + add;
    std::memcpy(p, &v, sizeof v);
}

#if defined(__GNUC__)
// (A typedef in a class template: GCC drops vector_size on an alias template.)
template <std::size_t W>
struct VectorOf {
    typedef double Type __attribute__((vector_size(8 * W)));
};
template <std::size_t W>
using LanesOf = typename VectorOf<W>::Type;
static_assert(sizeof(LanesOf<4>) == 32);
#endif

}  // namespace qelt::simulate::distribution::detail
