// The integer power of the engine, C_j^nu of INIT-DISSOC (nu initiator molecules form from one
// associated initiator, and the reverse step is of order nu in the initiator).
//
// For |nu| up to kLeftToRightOrderLimit the power is formed by |nu| - 1 multiplications from
// the left, c * c * ... * c (1 for nu = 0), and a negative order takes the reciprocal of that
// product: these are the documented bits, and every real reaction set (yields of a few
// molecules) stays far inside the limit. A larger order, which only a corrupt or hostile
// paragraph holds, is formed by repeated squaring: at most 2 x 64 multiplications for any
// 64-bit order, with the magnitude taken without overflow (the order -2^63 has no positive
// counterpart as a signed integer), so no order makes the engine loop for long or do an
// operation that is undefined.
#pragma once

#include <cstdint>

namespace qelt::engine {

/// The largest order, in magnitude, formed by multiplications from the left.
inline constexpr std::uint64_t kLeftToRightOrderLimit = 64;

/// c^n for an integer order n.
inline double integerPower(double c, std::int64_t n)
{
    const std::uint64_t k = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    double p = 1.0;
    if (k <= kLeftToRightOrderLimit) {
        if (k > 0) {
            p = c;
            for (std::uint64_t q = 2; q <= k; ++q) p = p * c;
        }
    } else {
        double square = c;
        for (std::uint64_t rest = k;; rest >>= 1) {
            if ((rest & 1) != 0) p = p * square;
            if (rest == 1) break;
            square = square * square;
        }
    }
    return n < 0 ? 1.0 / p : p;
}

}  // namespace qelt::engine
