#include "paragraph/slot_table.h"

namespace qelt {

void fillSlotTable(std::int64_t*) {}
std::int64_t slot(int) { return 0; }

}  // namespace qelt
