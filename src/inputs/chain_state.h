// The polymer chain state in the reaction phase: the polymer's attribute values (flows per
// mole of polymer in the stream) turned into concentrations of live, associated (A) and D
// chains by site type and end segment, their moments, and the per-site species p0, pt0 and
// cion from an initiator's attributes; with the run-time checks of required attributes.
#pragma once

#include <cstdint>

#include "core/counts.h"
#include "core/work_arrays.h"
#include "inputs/attributes.h"

namespace qelt::inputs {

/// What the conversion reads besides the work arrays.
struct ChainStateInputs {
    const double* streamVector = nullptr;  ///< stream vector, element k at [k - 1]
    std::int64_t polymer = 0;              ///< the polymer component
    const inputs::PolymerAttributes* attrs = nullptr;
    double phaseFraction = 0;       ///< beta [-]
    double phaseMolarVolume = 0;    ///< Vm [m^3/kmol]
    bool assocFlag = false;         ///< ASSOCIATION present: A and D attributes required
    bool siteCouplingFlag = false;  ///< COUPLING present: D attributes required
};

/// Stream-vector offsets of P0FLOW, PT0FLOW and CIONFLOW of the initiator examined last
/// (0: absent), whose rates the call returns.
struct InitiatorOffsets {
    std::int64_t p0Flow = 0;
    std::int64_t pt0Flow = 0;
    std::int64_t cionFlow = 0;
};

/// Converts the chain state into liveEnd, liveSeg, aEnd, aSeg, dEnd, dSeg, the six moment
/// arrays, p0, pt0 and cion, and gives the last initiator's three attribute offsets. Returns false when a required
/// attribute is missing: the first one met has been reported (when the host allows) and the call must end without
/// rates.
///
/// For component c with flow F(c) and mole fraction x(c) in the reaction phase, an attribute
/// value a becomes (s(c) * a) / D [kmol/m^3] with s(c) = beta * x(c) / F(c) (0 when
/// F(c) <= epsilon) and D = Vm * beta; 0 when D <= epsilon (for p0, pt0, cion: when D <= 0).
bool convertChainState(const ChainStateInputs& in, const Counts& counts, const WorkArrays& ws,
                       InitiatorOffsets& initiator);

}  // namespace qelt::inputs
