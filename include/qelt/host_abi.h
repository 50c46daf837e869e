/* The host's side of the binary boundary: the global blocks and services that libqelt.so
 * leaves undefined and the host (or the project's stand-in) defines. Word k of an array in
 * the documentation is element k-1 here. */
#ifndef QELT_HOST_ABI_H
#define QELT_HOST_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Global blocks. DMS_PLEX's length is the host's; the library declares it without one. */
extern int64_t DMS_PLEX[];       /* the word store; a word holds an integer or a real's bits */
extern int64_t DMS_GLOBAL[64];   /* words 6, 8, 18, 45, 46 are handed on to DMS_IRRCHK */
extern double DMS_RGLOB[8];      /* word 1: largest valid real; word 2: epsilon, smallest significant value */
extern int64_t DMS_NCOMP[4];     /* word 1: component count NCC */
extern int64_t DMS_IPOFF1[320];  /* word 306: o with DMS_PLEX word o+c = molecular weight of component c */
extern char DMS_ERROUT[800];     /* 10 message lines of 80 characters, blank-padded */

/* Data-management services. */
void DMS_LOCATM(const int64_t* paragraph_id, int64_t* loc, int64_t* rloc, int64_t* extra);
int64_t DMS_LOCATI(const int64_t* record_id);
int64_t DMS_IRRCHK(const int64_t routine_name[2], const int64_t* code_a, const int64_t* code_b,
                   const int64_t* w1, const int64_t* w2, const int64_t* w3, const int64_t* w4,
                   const int64_t* w5);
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
