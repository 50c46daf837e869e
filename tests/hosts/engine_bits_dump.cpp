// Runs the rate engine on a fixed series of random cases and prints one line per case: the
// case number and a hash of the bits of the whole real work array after the call (every array
// the engine wrote, and its inputs). Two runs of this
// program under different processor features, C-library choices or kernels print the same
// lines exactly when the engine gave the same bits.
//
// Usage: qelt_engine_bits_dump [cases]   (default 3000)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/work_storage.h"
#include "engine/engine.h"
#include "support/random_engine_case.h"

int main(int argc, char** argv)
{
    const long cases = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3000;
    std::mt19937_64 rng(4099);
    for (long c = 0; c < cases; ++c) {
        std::mt19937_64 draw(rng());
        const qelt::Counts n = qelt::testing::randomCounts(draw);
        qelt::WorkStorage s(n);
        qelt::testing::fillRandomCase(s, draw);
        qelt::rateEngine(s.args);
        std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the 64-bit patterns
        for (const double v : s.realWork()) {
            std::uint64_t b;
            std::memcpy(&b, &v, sizeof b);
            for (int k = 0; k < 8; ++k) {
                hash ^= (b >> (8 * k)) & 0xff;
                hash *= 1099511628211ULL;
            }
        }
        std::printf("%ld %016llx\n", c, static_cast<unsigned long long>(hash));
    }
    return 0;
}
