// Read access to the reaction paragraph's integer and real blocks.
//
// w(k) is integer-block word k and r(k) real-block word k, both 1-based. Parameter tables and
// sparse-list columns are named by the integer-block word s that holds their start p = w(s):
// element o of a real table is r(p + o), of an integer table w(p + o).
#pragma once

#include <cstdint>
#include <cstring>

namespace qelt {

struct ParagraphBlocks {
    const std::int64_t* intBlock = nullptr;   ///< address of integer-block word 1
    const std::int64_t* realBlock = nullptr;  ///< address of real-block word 1 (words hold reals' bits)

    std::int64_t w(std::int64_t k) const { return intBlock[k - 1]; }

    double r(std::int64_t k) const
    {
        double v;
        std::memcpy(&v, &realBlock[k - 1], sizeof v);
        return v;
    }

    /// Element o (0-based) of the real table whose start is held in word s.
    double realTable(std::int64_t s, std::int64_t o) const { return r(w(s) + o); }
    /// Element o (0-based) of the integer table whose start is held in word s.
    std::int64_t intTable(std::int64_t s, std::int64_t o) const { return w(w(s) + o); }
};

}  // namespace qelt
