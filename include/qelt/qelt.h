/* QELT: kinetics of ionic polymerization, as a dynamic library for a process simulator.
 *
 * The seven exported names of libqelt.so. Every argument is passed by reference; integers
 * are 8-byte signed words, reals 8-byte IEEE doubles, arrays 1-based in the documentation
 * (element k is a[k-1]) and column-major. Usable from C and C++. */
#ifndef QELT_QELT_H
#define QELT_QELT_H

#include <stdint.h>

/* On Windows qelt.dll's module-definition file names its exports, and a program that links
 * its import library reads QELT_CRXNIO through the import table (dllimport). */
#if defined(_WIN32) && defined(QELT_BUILDING_LIBRARY)
#define QELT_EXPORT
#elif defined(_WIN32)
#define QELT_EXPORT __declspec(dllimport)
#elif defined(QELT_BUILDING_LIBRARY)
#define QELT_EXPORT __attribute__((visibility("default")))
#else
#define QELT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Slot table: entry i holds the integer-block word number of input item i of the reaction
 * paragraph. All zero until QELT_IRXNIO has run; entry 13 is never written. */
QELT_EXPORT extern int64_t QELT_CRXNIO[156];

/* Fills the slot table. Takes no arguments; any the host passes are ignored. */
QELT_EXPORT void QELT_IRXNIO(void);

/* Input-time check that the polymer carries SFLOW, ZMOM, LSEFLOW, LSSFLOW, SZMOM and SSFLOW;
 * block is the reaction paragraph's integer block, word 1 first. Reports, never stops. */
QELT_EXPORT void QELT_ZRXNIO(const int64_t* block);

/* Sets *takes_part to 1 when component takes part in the reaction set; block word k is
 * DMS_PLEX word (*block_base + k). Never writes anything else. */
QELT_EXPORT void QELT_IOPACK(const int64_t* block_base, const void* unused, const int64_t* component,
                             int64_t* takes_part);

/* Sets *attribute_flag to 0 for the polymer attributes the model handles itself, 1 otherwise. */
QELT_EXPORT void QELT_IOCAPK(const void* unused1, const void* unused2, const int64_t* attr_key_a, const void* unused4,
                             const int64_t* component, const int64_t* attr_key_b, int64_t* attribute_flag);

/* Does nothing. */
QELT_EXPORT void QELT_IORXWR(void);

/* The kinetics routine: component and attribute generation rates of one stream.
 * 51 arguments in the host's order; those named "unused" are not read.
 *   stream_vector       component flows 1..NCC [kmol/s], temperature at NCC+2 [K],
 *                       attribute values behind NCC+9
 *   component_count     NCC
 *   component_rates     out: generation rate of every component [kmol/s]
 *   paragraph_id        the reaction paragraph of the model
 *   attribute_rate_count, attribute_rates   out: rates of the attribute values
 *   *_volume            volumes of the phases [m^3]
 *   int_work, real_work the host's work arrays
 *   polymer_index       out: the polymer component
 *   packing_1, packing_2  the host's packing of the compositions
 *   *_fraction, *_composition, *_molar_volume   phase fractions, packed mole fractions and
 *                       molar volumes [m^3/kmol] of vapor, liquid, liquid-1, liquid-2 */
QELT_EXPORT void QELT_IONI(double* stream_vector, void* unused2, void* unused3, void* unused4, void* unused5,
                           void* unused6, void* unused7, void* unused8, void* unused9, void* unused10, void* unused11,
                           int64_t* component_count, void* unused13, double* component_rates, void* unused15,
                           int64_t* paragraph_id, int64_t* attribute_rate_count, double* attribute_rates,
                           void* unused19, void* unused20, void* unused21, void* unused22, double* vapor_volume,
                           double* liquid_volume, double* liquid1_volume, double* liquid2_volume, void* unused27,
                           int64_t* int_work, double* real_work, void* unused30, void* unused31, void* unused32,
                           void* unused33, void* unused34, void* unused35, void* unused36, int64_t* polymer_index,
                           int64_t* packing_1, int64_t* packing_2, double* vapor_fraction, double* liquid_fraction,
                           double* liquid1_fraction, double* liquid2_fraction, double* vapor_composition,
                           double* liquid_composition, double* liquid1_composition, double* liquid2_composition,
                           double* vapor_molar_volume, double* liquid_molar_volume, double* liquid1_molar_volume,
                           double* liquid2_molar_volume);

#ifdef __cplusplus
}
#endif

#endif /* QELT_QELT_H */
