// Work arrays of one's own, for programs that call the rate engine without a host (the unit
// tests and the benchmarks): both arrays owned, zero-filled and carved by the library's own
// carving with every sub-array in a place of its own (packedWorkLayout), for a set of
// counts. Callers set the inputs through the views of `args`.
#pragma once

#include <cstdint>
#include <vector>

#include "core/counts.h"
#include "core/work_arrays.h"

namespace qelt {

class WorkStorage {
public:
    explicit WorkStorage(const Counts& n)
        : counts(n),
          layout_(packedWorkLayout(n)),
          ints_(static_cast<std::size_t>(layout_.intLength), 0),
          reals_(static_cast<std::size_t>(layout_.realLength), 0.0)
    {
        args = carveWorkArrays(n, layout_.pointerWords.data(), ints_.data(), reals_.data());
        args.temperature = 300.0;
        args.polymerMolWeight = 1.0;
    }

    WorkStorage(const WorkStorage&) = delete;
    WorkStorage& operator=(const WorkStorage&) = delete;

    Counts counts;
    WorkArrays args;

    /// 1-based positions of the members of each species group in conc/compRate/molWeight,
    /// with the species vector laid out group after group.
    std::int64_t assocInitPos(std::int64_t i) const { return counts.groupStart(1) + i - 1; }
    std::int64_t initPos(std::int64_t j) const { return counts.groupStart(2) + j - 1; }
    std::int64_t coInitPos(std::int64_t c) const { return counts.groupStart(3) + c - 1; }
    std::int64_t monomerPos(std::int64_t l) const { return counts.groupStart(4) + l - 1; }
    std::int64_t segmentPos(std::int64_t t) const { return counts.groupStart(5) + t - 1; }
    std::int64_t exchAgentPos(std::int64_t g) const { return counts.groupStart(6) + g - 1; }
    std::int64_t transAgentPos(std::int64_t g) const { return counts.groupStart(7) + g - 1; }
    std::int64_t termAgentPos(std::int64_t g) const { return counts.groupStart(8) + g - 1; }
    std::int64_t polymerPos() const { return counts.polymerPos(); }

    /// The whole of both work arrays, for comparing before and after a call.
    const std::vector<std::int64_t>& intWork() const { return ints_; }
    const std::vector<double>& realWork() const { return reals_; }

private:
    PackedWorkLayout layout_;
    std::vector<std::int64_t> ints_;
    std::vector<double> reals_;
};

}  // namespace qelt
