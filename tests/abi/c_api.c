/* The library's public header compiled as C: a C host declares and calls the exports with
 * it. Called from the C++ tests. */
#include "qelt/qelt.h"

int64_t qelt_c_api_polymer_word(void);

/* Fills the table from C, calls the routine that does nothing, and returns entry 10: the
 * integer-block word of the polymer. */
int64_t qelt_c_api_polymer_word(void)
{
    QELT_IRXNIO();
    QELT_IORXWR();
    return QELT_CRXNIO[10];
}
