// The host's questions about the reaction set outside a kinetics call: does the polymer carry
// the attributes the model needs, does a component take part, and which polymer attributes
// does the model handle itself.
#pragma once

#include <cstdint>

namespace qelt {

/// Reports, one two-line message each, every required polymer attribute (SFLOW, ZMOM,
/// LSEFLOW, LSSFLOW, SZMOM, SSFLOW) that the polymer lacks. `block` is the paragraph's integer
/// block, word 1 first. Checks nothing when the simulation has no polymer.
void checkRequiredAttributes(const std::int64_t* block);

/// Whether component takes part in the reaction set: a member of lists 1-3, the monomers,
/// lists 6-8, or the polymer itself. Integer-block word k is DMS_PLEX word blockBase + k.
/// The segment list is not searched.
bool takesPart(std::int64_t blockBase, std::int64_t component);

/// 0 when the attribute that the host's keys name is one the model handles itself on a
/// polymer with site types (SFLOW, LSFLOW, LEFLOW, SEQL, LSEQL, ZMOM, SMOM, TMOM, LCB, SCB,
/// LSMOM); 1 otherwise.
std::int64_t attributeFlag(const std::int64_t* keyA, const std::int64_t* component, const std::int64_t* keyB);

}  // namespace qelt
