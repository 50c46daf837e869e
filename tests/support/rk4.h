// The classical fourth-order Runge-Kutta step for the physics tests, which integrate the
// library's own rates in time. Linear invariants of the rates (conservation of monomer
// units, of chains) are kept by every step up to rounding.
#pragma once

#include <array>
#include <cstddef>

namespace qelt::testing {

/// Advances y by `steps` steps of size h under dy/dt = rate(y); rate returns std::array<double, N>.
template <std::size_t N, class Rate>
void rk4(std::array<double, N>& y, double h, long steps, Rate&& rate)
{
    std::array<double, N> z{};
    for (long n = 0; n < steps; ++n) {
        const std::array<double, N> k1 = rate(y);
        for (std::size_t i = 0; i < N; ++i) z[i] = y[i] + 0.5 * h * k1[i];
        const std::array<double, N> k2 = rate(z);
        for (std::size_t i = 0; i < N; ++i) z[i] = y[i] + 0.5 * h * k2[i];
        const std::array<double, N> k3 = rate(z);
        for (std::size_t i = 0; i < N; ++i) z[i] = y[i] + h * k3[i];
        const std::array<double, N> k4 = rate(z);
        for (std::size_t i = 0; i < N; ++i) y[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
    }
}

}  // namespace qelt::testing
