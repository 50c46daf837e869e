// The rate engine's arithmetic, counted: how many additions (and subtractions),
// multiplications, divisions, exponentials and real powers one engine call performs on the
// benchmark case, for the floor benchmark. counted_engine.cpp compiles the engine's own source
// files once more with its real numbers replaced by a type that counts every operation.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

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

/// One engine call on the work arrays of a laid-out kinetics call, counted: the counts, the
/// pointer words (158 starts) and both work arrays as the call left them, with the call's
/// temperature, polymer molecular weight and coupling flag.
struct CallInputs {
    /// The call's counts, field by field as in qelt::Counts (this header is included where the
    /// library's own headers must not be, see counted_engine.cpp).
    std::int64_t ncc = 0, nSite = 0, nPolySeg = 0, nAssocInit = 0, nInit = 0, nCoInit = 0, nMon = 0, nSeg = 0,
                 nExchAgent = 0, nTransAgent = 0, nTermAgent = 0;
    const std::int64_t* pointerWords = nullptr;
    std::vector<std::int64_t> intWork;
    std::vector<double> realWork;
    double temperature = 0, polymerMolWeight = 0;
    bool siteCouplingFlag = false;
};
EngineOps countEngineOps(const CallInputs& call);

/// Runs the floor of `ops` once per iteration of `state` (floor_bench.cpp) and reports the
/// counts as counters.
void runFloor(benchmark::State& state, const EngineOps& ops);

}  // namespace qelt::bench
