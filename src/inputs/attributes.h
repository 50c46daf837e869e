// Binding of the polymer attributes that the model body reads and whose rates it returns,
// and the choice of the molecular weight on which the polymer's mass balance is formed.
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"

namespace qelt::inputs {

/// The polymer component's attributes that the model body binds, in the order it binds them.
enum class Attr : int {
    MWN,       ///< number-average molecular weight, one value
    SZMOM,     ///< site zeroth moment, by site type
    SSMOM,     ///< site second moment, by site type
    STMOM,     ///< site third moment, by site type
    SSFLOW,    ///< segment flow, by segment and site type
    LSSMOM,    ///< live second moment, by site type
    LSTMOM,    ///< live third moment, by site type
    LSSFLOW,   ///< live segment flow, by segment and site type
    LSEFLOW,   ///< live end flow, by end segment and site type
    ASEFLOW,   ///< associated-chain end flow, by end segment and site type
    ASSFLOW,   ///< associated-chain segment flow, by segment and site type
    ASSMOM,    ///< associated-chain second moment, by site type
    ASTMOM,    ///< associated-chain third moment, by site type
    DSEFLOW,   ///< D-chain end flow, by end segment and site type
    DSSFLOW,   ///< D-chain segment flow, by segment and site type
    DSSMOM,    ///< D-chain second moment, by site type
    DSTMOM,    ///< D-chain third moment, by site type
    DYADFLOW,  ///< dyad flows, by unordered pair of segment types
};
inline constexpr int kBoundAttributeCount = 18;

/// Names of the bound attributes, indexed by Attr.
extern const std::array<host::HollerithName, kBoundAttributeCount> kBoundAttributeNames;

/// Attributes of an initiator component that carry the per-site species.
inline constexpr host::HollerithName kP0Flow = host::HollerithName::fromText("P0FLOW");
inline constexpr host::HollerithName kPt0Flow = host::HollerithName::fromText("PT0FLOW");
inline constexpr host::HollerithName kCionFlow = host::HollerithName::fromText("CIONFLOW");

/// Stream-vector offsets of the bound attributes of the polymer for one call.
struct PolymerAttributes {
    /// offset a of each attribute (value k is stream element a + k); 0 when absent. For
    /// DYADFLOW, when present, the position in attribute_rates just before its first value.
    std::array<std::int64_t, kBoundAttributeCount> offsets{};
    bool dyadPresent = false;

    std::int64_t offset(Attr a) const { return offsets[static_cast<std::size_t>(a)]; }
    bool present(Attr a) const { return offset(a) != 0; }
};

/// Binds the 18 attributes of the polymer component in table order. componentCount is the
/// host's NCC as the kinetics routine received it.
PolymerAttributes bindPolymerAttributes(std::int64_t polymer, std::int64_t componentCount);

/// The molecular weight of the polymer's mass balance [kg/kmol]: the MWN value v when the
/// polymer is in the stream (flow w >= epsilon) and epsilon <= v < the largest real,
/// otherwise the host's molecular weight of the polymer component.
double choosePolymerMolWeight(const double* streamVector, std::int64_t polymer, const PolymerAttributes& attrs);

}  // namespace qelt::inputs
