// The slot table: entry i holds the number of the integer-block word that holds input item i
// of the reaction paragraph. The exported QELT_CRXNIO is its storage.
#pragma once

#include <cstdint>

namespace qelt {

inline constexpr int kSlotCount = 156;

/// Writes every entry of a 156-word table except entry 13, which is left as it is.
void fillSlotTable(std::int64_t* table);

/// Entry i of the exported slot table. A reader that comes before QELT_IRXNIO fills the table
/// first (with the same values), so no reader ever sees the all-zero table.
std::int64_t slot(int entry);

}  // namespace qelt
