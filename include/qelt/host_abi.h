/* The host's side of the binary boundary: the global blocks and services that libqelt.so
 * leaves undefined and the host (or the project's stand-in) defines. Word k of an array in
 * the documentation is element k-1 here.
 *
 * On Windows the blocks are data in another module (the host's): code that reads them
 * declares them dllimport, so that it reads the data through the import table and not a
 * thunk. The host's own code defines QELT_HOST_DEFINITIONS before including this header, and
 * the blocks it defines are exported. */
#ifndef QELT_HOST_ABI_H
#define QELT_HOST_ABI_H

#include <stdint.h>

#if defined(_WIN32) && defined(QELT_HOST_DEFINITIONS)
#define QELT_HOST_DATA __declspec(dllexport)
#elif defined(_WIN32)
#define QELT_HOST_DATA __declspec(dllimport)
#else
#define QELT_HOST_DATA
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Global blocks. DMS_PLEX's length is the host's; the library declares it without one. */
extern QELT_HOST_DATA int64_t DMS_PLEX[];     /* the word store; a word holds an integer or a real's bits */
extern QELT_HOST_DATA int64_t DMS_GLOBAL[64]; /* words 6, 8, 18, 45, 46 are handed on to DMS_IRRCHK */
extern QELT_HOST_DATA double DMS_RGLOB[8]; /* word 1: largest valid real; word 2: epsilon, smallest significant value */
extern QELT_HOST_DATA int64_t DMS_NCOMP[4]; /* word 1: component count NCC */
extern QELT_HOST_DATA int64_t
    DMS_IPOFF1[320];                        /* word 306: o with DMS_PLEX word o+c = molecular weight of component c */
extern QELT_HOST_DATA char DMS_ERROUT[800]; /* 10 message lines of 80 characters, blank-padded */

/* Data-management services. */
void DMS_LOCATM(const int64_t* paragraph_id, int64_t* loc, int64_t* rloc, int64_t* extra);
int64_t DMS_LOCATI(const int64_t* record_id);
int64_t DMS_IRRCHK(const int64_t routine_name[2], const int64_t* code_a, const int64_t* code_b, const int64_t* w1,
                   const int64_t* w2, const int64_t* w3, const int64_t* w4, const int64_t* w5);
void DMS_ERRPRT(const int64_t* line_count);

/* Polymer services. */
void SHS_FIPOLM(int64_t* polymer_def_id);
int64_t SHS_LCATT(const int64_t* kind, const int64_t* component, const int64_t name[2]);
int64_t SHS_INDX(const int64_t* list, const int64_t* count, const int64_t* value);
void SHS_UNPACK(const double* packed, const int64_t* packing_1, const int64_t* packing_2, double* full);
void SHS_CAID(const int64_t* attr_key_a, const int64_t* component, const int64_t* attr_key_b, int64_t name[2]);
int64_t SHS_ISPOLY(const int64_t* component);

#ifdef __cplusplus
}
#endif

#endif /* QELT_HOST_ABI_H */
