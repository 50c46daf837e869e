// Lays a case out in the host stand-in exactly as a host would: components, polymer
// definition and attributes, the reaction paragraph, the stream vector, the phases and the
// work arrays of one kinetics call. Also keeps the names of everything laid out, so that the
// host's index-based results can be printed by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "case/case.h"
#include "core/arrhenius.h"
#include "qelt/simhost.h"

namespace qelt::tool {

/// The reference temperature laid out where a reaction gives none, and for every table
/// element no reaction names [K]: the library's own (core/arrhenius.h). It is also the
/// host's largest valid real, so 1/Tref vanishes next to 1/T and the rate constant takes the
/// plain Arrhenius form.
using ::qelt::arrhenius::kNoReferenceTemperature;

/// What one value of the attribute section stands for.
struct AttributeLabel {
    std::string component;       ///< the component that carries the attribute
    std::string attribute;       ///< e.g. "LSEFLOW"
    std::int64_t site = 0;       ///< site type, 0 when the attribute is not site-resolved
    std::string segment;         ///< segment component, empty when not segment-resolved
    std::string partnerSegment;  ///< DYADFLOW: the second segment of the dyad
};

/// A case laid out in the stand-in, ready to call.
struct LaidCase {
    simhost::ReactionSet reactionSet;  ///< the reaction set as laid into the paragraph
    std::int64_t paragraphId = 0;
    simhost::KineticsCall call;     ///< stream, phases and work arrays of the call
    std::int64_t polymerIndex = 0;  ///< host index of the polymer component
    /// Host component index by name; componentNames[k - 1] is component k.
    std::map<std::string, std::int64_t> componentIndex;
    std::vector<std::string> componentNames;
    /// One label per attribute value; element j labels call.attributeRates[j] and
    /// call.stream[NCC + 9 + j].
    std::vector<AttributeLabel> attributeLabels;
};

/// The reaction set of a case, by host component index (components numbered in case order).
/// Every dense table is laid out in full: k0 and E of the elements no reaction names are 0,
/// their Tref kNoReferenceTemperature. Throws std::invalid_argument for a name the case does
/// not define or a site type outside 1..nSite.
simhost::ReactionSet buildReactionSet(const Case& c);

/// Largest layout of one case [bytes]: word store, work arrays, stream and rates together
/// (the stand-in's store holds the paragraph and records, and is smaller still).
inline constexpr std::int64_t kMaxLayoutBytes = std::int64_t{1} << 30;

/// Refuses, before anything is laid out or allocated, a case whose layout would not fit: more
/// components than the stand-in registers, a paragraph and records beyond the stand-in's word
/// store, or a layout above kMaxLayoutBytes. Throws std::length_error naming the counts, the
/// size they need and the bound.
void checkLayoutSize(const Case& c);

/// Resets the stand-in, registers the case's components, polymer definition and attributes,
/// lays out the paragraph and prepares the kinetics call with the case's stream. Checks the
/// layout's size first (checkLayoutSize).
LaidCase layCase(const Case& c);

/// Writes a stream state (temperature, amounts, phases, attribute values) into the laid-out
/// call; layCase does this with the case's own stream. Throws std::invalid_argument for an
/// unknown component or attribute or a value list of the wrong length.
void applyStream(const Case& c, const Stream& stream, LaidCase& laid);

/// Mole fractions of a phase by host component (element c - 1): its given composition, or the
/// amounts normalised to 1.
std::vector<double> phaseMoleFractions(const Case& c, const Stream& stream, const PhaseState& phase);
/// Molar volume of a phase [m^3/kmol]: the given one, or sum_c x_c v_c over the components
/// with a non-zero mole fraction. Throws std::invalid_argument when a needed component molar
/// volume is missing.
double phaseMolarVolume(const Case& c, const PhaseState& phase, const std::vector<double>& moleFractions);

}  // namespace qelt::tool
