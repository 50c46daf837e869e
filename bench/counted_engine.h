// The rate engine's arithmetic, counted: how many additions (and subtractions),
// multiplications, divisions, exponentials and real powers one engine call performs on the
// benchmark case, for the floor benchmark. counted_engine.cpp compiles the engine's own source
// files once more with its real numbers replaced by a type that counts every operation.
#pragma once

#include <cstdint>

namespace qelt::bench {

/// Operations of one engine call; exps counts every element of the rate-constant arrays (the
/// vector kernels form the exponential of each, also where k0 or E is zero).
struct EngineOps {
    std::int64_t adds = 0;
    std::int64_t muls = 0;
    std::int64_t divs = 0;
    std::int64_t exps = 0;
    std::int64_t pows = 0;
};

/// One engine call on the benchmark case (engine_case.h) at (nSite, nMon), counted.
EngineOps countEngineOps(std::int64_t nSite, std::int64_t nMon, bool coupling, bool subnormal);

}  // namespace qelt::bench
