// Drawing values for the fuzz targets from the fuzzer's bytes: counts within a bound, reals
// that reach the corners of the double range (zero, denormals, the largest finite values,
// infinities, NaN, any bit pattern) as well as ordinary magnitudes, and integer words that
// reach INT64_MIN and INT64_MAX as well as the small orders and flags a real case holds.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace qelt::fuzz {

/// A count 0..most; most stays small so that one input lays out a small case.
inline std::int64_t drawCount(FuzzedDataProvider& in, std::int64_t most)
{
    return in.ConsumeIntegralInRange<std::int64_t>(0, most);
}

/// A real word as a host may hold it.
inline double drawReal(FuzzedDataProvider& in)
{
    using L = std::numeric_limits<double>;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return 0.0;
    case 1: return in.ConsumeFloatingPointInRange<double>(0.0, 10.0);  // concentrations, fractions
    case 2: return in.ConsumeFloatingPointInRange<double>(-1e6, 1e9);  // k0, E, temperatures
    case 3: return in.ConsumeFloatingPoint<double>();                  // anywhere in the range
    case 4: {
        static constexpr double corners[] = {L::max(),      -L::max(),      L::min(),       L::denorm_min(),
                                             L::infinity(), -L::infinity(), L::quiet_NaN(), -0.0,
                                             1e35,          1e-15,          1e300,          1e-300};
        return corners[in.ConsumeIntegralInRange<std::size_t>(0, std::size(corners) - 1)];
    }
    case 5: {
        const auto bits = in.ConsumeIntegral<std::uint64_t>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    default: return in.ConsumeFloatingPointInRange<double>(250.0, 450.0);  // a temperature [K]
    }
}

/// An integer word as a host may hold it: a small order or flag mostly, the extremes too.
inline std::int64_t drawInteger(FuzzedDataProvider& in)
{
    using L = std::numeric_limits<std::int64_t>;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<std::int64_t>(-2, 4);
    case 1: {
        static constexpr std::int64_t corners[] = {
            L::min(),     L::max(), L::min() + 1, L::max() - 1, std::int64_t{1} << 32, -(std::int64_t{1} << 31),
            1000000000000};
        return corners[in.ConsumeIntegralInRange<std::size_t>(0, std::size(corners) - 1)];
    }
    case 2: return in.ConsumeIntegralInRange<std::int64_t>(-1000, 1000);
    default: return in.ConsumeIntegral<std::int64_t>();
    }
}

}  // namespace qelt::fuzz
