// The rate engine compiled once more, inside its own namespace, with `double` standing for a
// number that counts the operations it takes part in: the engine's own source files, not a
// model of them, so the count follows every change to the phases. Nothing of this copy is
// timed or linked into the library.
//
// Every standard header the engine's files use is included before the substitution, so that
// only the engine's code (and the benchmark case's, see engine_case.h) sees it. The vector
// kernels of the rate constants are replaced by a counting kernel with the same operations per
// element: two divisions, a subtraction, two multiplications and an exponential (a pair
// shares its y = x - 1/Tref); the power kernel by one counting a power per element.
#include "counted_engine.h"
// (The vector width's rule names no number: the engine's headers find it at its own place.
// Nor do the Arrhenius law's constants, taken as they are; its scalar form is the kernels', which
// the counting kernel below stands in for.)
#include "core/arrhenius.h"
#include "core/vector_width.h"

#include <array>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sleef.h>

namespace qelt::bench::counted {

inline EngineOps ops;

/// A real number that counts the arithmetic done with it.
class Real {
public:
    Real() = default;
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    constexpr Real(T v) : v_(static_cast<double>(v))  // NOLINT: stands in for double
    {}
    constexpr double value() const { return v_; }

    friend Real operator+(Real a, Real b) { return ++ops.adds, Real(a.v_ + b.v_); }
    friend Real operator-(Real a, Real b) { return ++ops.adds, Real(a.v_ - b.v_); }
    friend Real operator*(Real a, Real b) { return ++ops.muls, Real(a.v_ * b.v_); }
    friend Real operator/(Real a, Real b) { return ++ops.divs, Real(a.v_ / b.v_); }
    friend Real operator-(Real a) { return Real(-a.v_); }
    Real& operator+=(Real b) { return *this = *this + b; }
    Real& operator-=(Real b) { return *this = *this - b; }
    Real& operator*=(Real b) { return *this = *this * b; }
    friend bool operator==(Real a, Real b) { return a.v_ == b.v_; }
    friend bool operator!=(Real a, Real b) { return a.v_ != b.v_; }
    friend bool operator<(Real a, Real b) { return a.v_ < b.v_; }
    friend bool operator>(Real a, Real b) { return a.v_ > b.v_; }
    friend bool operator<=(Real a, Real b) { return a.v_ <= b.v_; }
    friend bool operator>=(Real a, Real b) { return a.v_ >= b.v_; }

private:
    double v_ = 0.0;
};

// The engine's elementary functions, found before SLEEF's by the engine's unqualified calls.
inline Real Sleef_cinz_expd1_u10purec(Real v) { return ++ops.exps, Real(::Sleef_cinz_expd1_u10purec(v.value())); }
inline Real Sleef_cinz_powd1_u10purec(Real c, Real a)
{
    return ++ops.pows, Real(::Sleef_cinz_powd1_u10purec(c.value(), a.value()));
}

}  // namespace qelt::bench::counted

// <sleef.h> is included above, so the engine's own include of it adds nothing here.
#define double Real
namespace qelt::bench::counted {
#include "../src/core/work_arrays.cpp"
#include "../src/engine/call_tables.cpp"
#include "../src/engine/constants.cpp"
#include "../src/engine/coupling.cpp"
#include "../src/engine/ends_completion.cpp"
#include "../src/engine/engine.cpp"
#include "../src/engine/live_ends.cpp"
#include "../src/engine/moments.cpp"
#include "../src/engine/per_site_rates.cpp"
#include "../src/engine/polymer_balances.cpp"
#include "../src/engine/segments.cpp"
#include "../src/engine/site_totals.cpp"
#include "../src/engine/species_rates.cpp"
#include "engine_case.h"

namespace qelt::engine::simd {

/// The rate-constant kernel, counted: every element's operations.
void countingKernel(Real x, const ArrheniusArrays* arrays, std::int64_t count)
{
    for (std::int64_t e = 0; e < count; ++e) {
        const ArrheniusArrays& a = arrays[e];
        for (std::int64_t q = 0; q < a.n; ++q) {
            const Real y = x - 1.0 / a.tref[q];
            const auto one = [&](Real k0, Real E) { return k0 * Sleef_cinz_expd1_u10purec(-((E / kGasConstant) * y)); };
            a.ka[q] = one(a.k0a[q], a.Ea[q]);
            if (a.kb != nullptr) a.kb[q] = one(a.k0b[q], a.Eb[q]);
        }
    }
}

ArrheniusKernel arrheniusKernel() { return countingKernel; }

/// The power kernel, counted.
void countingPowers(const Real* c, const Real* a, Real* out, std::int64_t n)
{
    for (std::int64_t q = 0; q < n; ++q) out[q] = Sleef_cinz_powd1_u10purec(c[q], a[q]);
}

PowerKernel powerKernel() { return countingPowers; }

}  // namespace qelt::engine::simd
}  // namespace qelt::bench::counted
#undef double

namespace qelt::bench {

EngineOps countEngineOps(std::int64_t nSite, std::int64_t nMon, bool coupling, bool subnormal)
{
    counted::qelt::WorkStorage s(counted::qelt::bench::benchCounts(nSite, nMon));
    counted::qelt::bench::fillCase(s, coupling, subnormal);
    s.args.compRate.fill(0.0);
    counted::ops = {};
    counted::qelt::rateEngine(s.args);
    return counted::ops;
}

EngineOps countEngineOps(const CallInputs& call)
{
    counted::qelt::Counts n;
    const CallInputs& c = call;
    n.ncc = c.ncc;
    n.nSite = c.nSite;
    n.nPolySeg = c.nPolySeg;
    n.nAssocInit = c.nAssocInit;
    n.nInit = c.nInit;
    n.nCoInit = c.nCoInit;
    n.nMon = c.nMon;
    n.nSeg = c.nSeg;
    n.nExchAgent = c.nExchAgent;
    n.nTransAgent = c.nTransAgent;
    n.nTermAgent = c.nTermAgent;
    std::vector<std::int64_t> ints = call.intWork;
    std::vector<counted::Real> reals(call.realWork.begin(), call.realWork.end());
    counted::qelt::WorkArrays w = counted::qelt::carveWorkArrays(n, call.pointerWords, ints.data(), reals.data());
    w.temperature = call.temperature;
    w.polymerMolWeight = call.polymerMolWeight;
    w.siteCouplingFlag = call.siteCouplingFlag;
    counted::ops = {};
    counted::qelt::rateEngine(w);
    return counted::ops;
}

}  // namespace qelt::bench
