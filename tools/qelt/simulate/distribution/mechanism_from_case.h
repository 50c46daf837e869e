// From a case's reaction set to the distribution's mechanism: the one place where the
// distribution meets the case types. Reactions are placed where the library's tables place
// them, so that a reaction given twice for one element keeps the later values, as it does in
// the library's tables and lists.
#pragma once

#include "mechanism.h"

#include "case/case.h"

#include <vector>

namespace qelt::simulate::distribution {

/// The mechanism of a case. Throws std::invalid_argument for a reaction whose component is not in
/// the role list it must belong to, or whose site type lies outside the polymer's.
Mechanism mechanismFromCase(const tool::Case& c);

/// Molecular weight of each segment [kg/kmol], in the order of the case's monomer list.
std::vector<double> segmentMolWeights(const tool::Case& c);

}  // namespace qelt::simulate::distribution
