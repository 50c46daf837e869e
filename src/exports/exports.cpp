// The seven names the host calls. Each one only dereferences the host's arguments and calls
// the typed code behind it; nothing here knows any chemistry.
#include "qelt/qelt.h"

#include "driver/kinetics_entry.h"
#include "paragraph/queries.h"
#include "paragraph/slot_table.h"

// QELT_CRXNIO, the slot table's storage, is defined beside the code that fills it.

extern "C" {

// Takes no arguments and returns nothing: the result is the content of QELT_CRXNIO, filled in
// place.
QELT_EXPORT void QELT_IRXNIO(void) { qelt::fillSlotTable(QELT_CRXNIO); }

QELT_EXPORT void QELT_ZRXNIO(const int64_t* block) { qelt::checkRequiredAttributes(block); }

// The answer goes out one way only: *takes_part becomes 1 on a match and is otherwise left as it
// was. A caller that needs 0 for "no" must store it before the call.
QELT_EXPORT void QELT_IOPACK(const int64_t* block_base, const void* /*unused*/, const int64_t* component,
                             int64_t* takes_part)
{
    if (qelt::takesPart(*block_base, *component)) *takes_part = 1;
}

// Unlike QELT_IOPACK this overwrites its output on each call, so the value *attribute_flag held
// before does not matter. The two keys go on as pointers, not values.
QELT_EXPORT void QELT_IOCAPK(const void* /*unused1*/, const void* /*unused2*/, const int64_t* attr_key_a,
                             const void* /*unused4*/, const int64_t* component, const int64_t* attr_key_b,
                             int64_t* attribute_flag)
{
    *attribute_flag = qelt::attributeFlag(attr_key_a, component, attr_key_b);
}

// The body is empty, but the name must stay exported because the host calls it.
QELT_EXPORT void QELT_IORXWR(void) {}

// C linkage carries no parameter types, so arguments match by position alone. The unnamed pointers
// hold the places of arguments that are not used here; removing or moving one would shift each
// later argument onto the wrong name.
QELT_EXPORT void QELT_IONI(double* stream_vector, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                           int64_t* component_count, void*, double* component_rates, void*, int64_t* paragraph_id,
                           int64_t* attribute_rate_count, double* attribute_rates, void*, void*, void*, void*,
                           double* vapor_volume, double* liquid_volume, double* liquid1_volume, double* liquid2_volume,
                           void*, int64_t* int_work, double* real_work, void*, void*, void*, void*, void*, void*, void*,
                           int64_t* polymer_index, int64_t* packing_1, int64_t* packing_2, double* vapor_fraction,
                           double* liquid_fraction, double* liquid1_fraction, double* liquid2_fraction,
                           double* vapor_composition, double* liquid_composition, double* liquid1_composition,
                           double* liquid2_composition, double* vapor_molar_volume, double* liquid_molar_volume,
                           double* liquid1_molar_volume, double* liquid2_molar_volume)
{
    // Only addresses are gathered here; no array is copied, so the kinetics code works directly on
    // the host's memory.
    qelt::IoniArgs a;
    a.streamVector = stream_vector;
    a.componentCount = component_count;
    a.componentRates = component_rates;
    a.paragraphId = paragraph_id;
    a.attributeRateCount = attribute_rate_count;
    a.attributeRates = attribute_rates;
    a.intWork = int_work;
    a.realWork = real_work;
    a.polymerIndex = polymer_index;
    a.packing1 = packing_1;
    a.packing2 = packing_2;
    // These four tables must list the phases in one order: vapor, liquid, liquid1, liquid2. Index
    // p then means the same phase in each; p = 2 picks liquid1's volume, fraction, composition and
    // molar volume.
    const double* volumes[4] = {vapor_volume, liquid_volume, liquid1_volume, liquid2_volume};
    const double* fractions[4] = {vapor_fraction, liquid_fraction, liquid1_fraction, liquid2_fraction};
    const double* compositions[4] = {vapor_composition, liquid_composition, liquid1_composition, liquid2_composition};
    const double* molarVolumes[4] = {vapor_molar_volume, liquid_molar_volume, liquid1_molar_volume,
                                     liquid2_molar_volume};
    for (int p = 0; p < 4; ++p) {
        a.volume[p] = volumes[p];
        a.fraction[p] = fractions[p];
        a.composition[p] = compositions[p];
        a.molarVolume[p] = molarVolumes[p];
    }
    qelt::kineticsEntry(a);
}

}  // extern "C"
