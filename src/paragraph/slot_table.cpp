#include "paragraph/slot_table.h"

// The storage of the exported slot table. It lives here, beside the code that fills and reads
// it, so that the library's readers and its unit tests share one definition; libqelt.so
// exports it under its C name (qelt.dll through its module-definition file).
extern "C" {
#if defined(_WIN32)
std::int64_t QELT_CRXNIO[156] = {};
#else
__attribute__((visibility("default"))) std::int64_t QELT_CRXNIO[156] = {};
#endif
}

namespace qelt {

namespace {

// Entries written in runs: entries first..last hold the words value, value + 1, ...
struct Run {
    int first, last;
    std::int64_t value;
};

constexpr Run kRuns[] = {
    {0, 0, 1},
    {1, 1, 1},
    {2, 2, 2},
    {3, 3, 1},
    // component lists 1-3 and 6-8 (count words), the polymer, the monomer and segment lists
    {4, 4, 3},
    {5, 5, 5},
    {6, 6, 7},
    {7, 7, 9},
    {8, 8, 11},
    {9, 9, 13},
    {10, 10, 15},
    {11, 11, 16},
    {12, 12, 17},
    // entry 13 is never written
    // parameter words
    {14, 22, 19},
    {23, 33, 29},
    {34, 39, 41},
    {40, 47, 48},
    {48, 53, 57},
    {54, 60, 64},
    {61, 61, 72},
    {62, 62, 74},
    {63, 63, 75},
    {64, 64, 79},
    {65, 65, 80},
    {66, 74, 82},
    {75, 86, 92},
    {87, 96, 105},
    {97, 102, 116},
    {103, 109, 123},
    {110, 118, 131},
    {119, 126, 141},
    {127, 133, 150},
    {134, 141, 158},
    {142, 142, 78},
    {143, 143, 73},
    {144, 144, 76},
    {145, 145, 77},
    {146, 154, 167},
    // reaction-phase option; its two switches follow it
    {155, 155, 177},
};

bool allZero(const std::int64_t* table)
{
    for (int i = 0; i < kSlotCount; ++i)
        if (table[i] != 0) return false;
    return true;
}

}  // namespace

void fillSlotTable(std::int64_t* table)
{
    for (const Run& r : kRuns)
        for (int i = r.first; i <= r.last; ++i) table[i] = r.value + (i - r.first);
}

std::int64_t slot(int entry)
{
    // The host may read a word of the paragraph through us before it has asked for the table
    // to be filled; word 0 lies outside the integer block, so fill it now. Entry 155 is
    // written by every fill, so the full scan runs only while the table may be empty.
    if (QELT_CRXNIO[155] == 0 && allZero(QELT_CRXNIO)) fillSlotTable(QELT_CRXNIO);
    return QELT_CRXNIO[entry];
}

}  // namespace qelt
