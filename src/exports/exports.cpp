// Placeholder exports (replaced by the real routines).
#include "qelt/qelt.h"

#include "paragraph/slot_table.h"

extern "C" {
QELT_EXPORT int64_t QELT_CRXNIO[156] = {};
QELT_EXPORT void QELT_IRXNIO(void) { qelt::fillSlotTable(QELT_CRXNIO); }
QELT_EXPORT void QELT_ZRXNIO(const int64_t*) {}
QELT_EXPORT void QELT_IOPACK(const int64_t*, const void*, const int64_t*, int64_t*) {}
QELT_EXPORT void QELT_IOCAPK(const void*, const void*, const int64_t*, const void*, const int64_t*, const int64_t*,
                             int64_t*) {}
QELT_EXPORT void QELT_IORXWR(void) {}
}
