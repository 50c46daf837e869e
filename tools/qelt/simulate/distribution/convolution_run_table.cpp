// The coupling convolution's run table: the runs of partners of every longer arm above the exact
// lengths, and the runs by d that the arms in the geometric part of the grid share.
#include "convolution.h"
#include "convolution_internal.h"

#include "core/elementary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qelt::simulate::distribution {

using detail::kDirectRun;

namespace {

// The first n in j + 1..jEnd + 1 with x[n] >= upper (jEnd + 1 if none), x ascending and
// x[j] < upper: from a guess (the run before is about as long as this one), a few steps either
// way, else by galloping and bisection.
std::size_t runEnd(const double* x, std::size_t j, std::size_t jEnd, std::size_t guess, double upper)
{
    std::size_t n = std::clamp(guess, j + 1, jEnd + 1);
    if (x[n - 1] >= upper) {  // too far (so n - 1 > j)
        for (int step = 0; step < 4; ++step) {
            --n;
            if (x[n - 1] < upper) return n;
        }
        return static_cast<std::size_t>(std::lower_bound(x + j + 1, x + n, upper) - x);
    }
    for (int step = 0; step < 4; ++step) {
        if (n > jEnd || x[n] >= upper) return n;
        ++n;
    }
    std::size_t below = n - 1, stride = 1, bound = jEnd + 1;  // x[below] < upper
    while (below + stride <= jEnd) {
        if (x[below + stride] >= upper) {
            bound = below + stride;
            break;
        }
        below += stride;
        stride *= 2;
    }
    return static_cast<std::size_t>(std::lower_bound(x + below + 1, x + bound, upper) - x);
}

// The pivot k that the pair of pivot i with a partner of length xj reaches (x[k] - x[i] <= xj <
// x[k + 1] - x[i], the last pivot at or above it), walked from a guess k >= i.
std::size_t targetOf(const double* x, std::size_t lastBin, std::size_t i, std::size_t k, double xj)
{
    const double xi = x[i];
    while (k > i && x[k] - xi > xj) --k;
    while (k < lastBin && x[k + 1] - xi <= xj) ++k;
    return k;
}

}  // namespace

void CouplingConvolution::RunTable::findGeometricRuns(const ChainLengthGrid& grid)
{
    geometric = 0;
    geometricRuns.clear();
    const double* x = grid.pivots().data();
    const std::size_t bins = grid.size(), exact = static_cast<std::size_t>(exactLength);
    if (bins < exact + 8) return;
    const std::size_t lastBin = bins - 1;
    // From bin g on every spacing is (ratio - 1) times the pivot below it (to rounding).
    const auto spacedGeometrically = [&](std::size_t k) {
        return std::abs((x[k + 1] - x[k]) - x[k] * (ratio - 1.0)) <= 1e-12 * x[k + 1];
    };
    std::size_t g = lastBin;
    while (g > exact && spacedGeometrically(g - 1)) --g;
    // The runs by d of one longer arm high in that part (its partners reach twice its length,
    // some log(2) / log(ratio) bins above it), down to the partners that stay at its own pivot.
    const auto offsetOfTwice = static_cast<std::size_t>(std::ceil(elementary::log(2.0) / elementary::log(ratio)));
    if (lastBin < g + offsetOfTwice + 4) return;
    const std::size_t i = lastBin - offsetOfTwice - 2;
    std::size_t k = i;
    std::vector<GeometricRun> byD;
    for (std::size_t d = 0;; ++d) {
        if (d > i - g) return;  // the part is too short for the runs to end in it
        k = targetOf(x, lastBin, i, k, x[i - d]);
        if (k + 1 > lastBin) return;
        const std::size_t f = k - i;
        if (byD.empty() || byD.back().f != f) byD.push_back({f, d, d, false, false});
        byD.back().dHi = d;
        if (f == 0) break;
    }
    byD.back().unbounded = true;
    firstArm = g;
    for (GeometricRun& r : byD) {
        if (!r.unbounded) firstArm = std::max(firstArm, r.dHi);  // (every partner index i - d at 0 or above)
        r.direct = !r.unbounded && r.dHi - r.dLo + 1 <= kDirectRun;
    }
    geometricRuns.assign(byD.rbegin(), byD.rend());
    geometric = g;
}

void CouplingConvolution::RunTable::extend(const ChainLengthGrid& grid, std::size_t upTo)
{
    const GridOptions& o = grid.options();
    if (!(exactLength == o.exactLength && ratio == o.ratio && maxLength == o.maxLength)) {
        exactLength = o.exactLength, ratio = o.ratio, maxLength = o.maxLength;
        first.clear(), ends.clear(), longRuns.clear(), regular.clear();
        start.assign(1, 0);
        findGeometricRuns(grid);
    }
    const double* x = grid.pivots().data();
    const std::size_t exact = static_cast<std::size_t>(exactLength), lastBin = grid.size() - 1;
    for (std::size_t i = exact + first.size(); i <= upTo; ++i) {
        const double xi = x[i];
        // The target of the shortest partner, and from it the end of every target's partners.
        std::size_t k = targetOf(x, lastBin, i, grid.pivotBelow(xi + x[0]), x[0]);
        first.push_back(k);
        std::size_t end = 0, run = 0;
        for (;; ++k) {
            if (k == lastBin) {  // every partner left
                ends.push_back(static_cast<std::uint32_t>(i + 1));
                break;
            }
            const double upper = x[k + 1] - xi;
            const std::size_t next = x[end] >= upper ? end : runEnd(x, end, i, end + run, upper);
            ends.push_back(static_cast<std::uint32_t>(next));
            if (next > i) break;
            run = next - end;
            end = next;
        }
        // From each run on, how many in a row hold more partners than a direct sum takes.
        longRuns.resize(ends.size());
        for (std::size_t r = ends.size(), count = 0; r-- > start.back();) {
            const std::size_t from = r > start.back() ? ends[r - 1] : 0;
            count = ends[r] - from > kDirectRun ? count + 1 : 0;
            longRuns[r] = static_cast<std::uint32_t>(count);
        }
        start.push_back(ends.size());
        // Whether the geometric runs hold i's partners in that part: the first and the last
        // partner of every run land where the run says (the targets fall with d).
        bool ok = geometric > 0 && i >= firstArm && i + geometricRuns.back().f + 1 <= lastBin;
        for (std::size_t r = 0; ok && r < geometricRuns.size(); ++r) {
            const GeometricRun& byD = geometricRuns[r];
            const std::size_t dTop = i - geometric;
            if (byD.dLo > dTop) continue;
            const std::size_t dHi = byD.unbounded ? dTop : std::min(byD.dHi, dTop);
            for (const std::size_t d : {byD.dLo, dHi})
                ok = ok && targetOf(x, lastBin, i, i + byD.f, x[i - d]) == i + byD.f;
        }
        regular.push_back(ok ? 1 : 0);
    }
}

}  // namespace qelt::simulate::distribution
