/*
 * Looks up where the polymer's attributes sit in the stream vector, once per call, and picks the
 * molecular weight from those offsets, so binding must come first.
 */
#include "inputs/attributes.h"

namespace qelt::inputs {

namespace {
constexpr host::HollerithName name(const char* text) { return host::HollerithName::fromText(text); }
}  // namespace

// Positions here serve as Attr values, so both orders must match; a swap would bind wrong offsets
// without an error.
const std::array<host::HollerithName, kBoundAttributeCount> kBoundAttributeNames = {
    name("MWN"),    name("SZMOM"),   name("SSMOM"),   name("STMOM"),   name("SSFLOW"),  name("LSSMOM"),
    name("LSTMOM"), name("LSSFLOW"), name("LSEFLOW"), name("ASEFLOW"), name("ASSFLOW"), name("ASSMOM"),
    name("ASTMOM"), name("DSEFLOW"), name("DSSFLOW"), name("DSSMOM"),  name("DSTMOM"),  name("DYADFLOW"),
};

PolymerAttributes bindPolymerAttributes(std::int64_t polymer, std::int64_t componentCount)
{
    PolymerAttributes attrs;
    for (int k = 0; k < kBoundAttributeCount; ++k)
        attrs.offsets[static_cast<std::size_t>(k)] =
            host::attributeOffset(polymer, kBoundAttributeNames[static_cast<std::size_t>(k)]);

    // DYADFLOW's rates are addressed from the start of the attribute section of
    // attribute_rates, which begins behind stream element NCC + 9.
    std::int64_t& dyad = attrs.offsets[static_cast<std::size_t>(Attr::DYADFLOW)];
    // Presence is saved before the shift because the shifted offset can itself be 0, which
    // present() reads as absent. With NCC = 5, offset 20 becomes 6 and offset 14 becomes 0.
    attrs.dyadPresent = dyad > 0;
    if (attrs.dyadPresent) dyad = dyad - componentCount - 9;
    return attrs;
}

double choosePolymerMolWeight(const double* streamVector, std::int64_t polymer, const PolymerAttributes& attrs)
{
    const double eps = host::epsilon();
    const double largest = host::largestReal();
    const double flow = streamVector[polymer - 1];
    if (flow >= eps && attrs.present(Attr::MWN)) {
        const double v = streamVector[attrs.offset(Attr::MWN) + 1 - 1];
        // A NaN fails both comparisons and so also falls back to the host's value.
        if (v < largest && v >= eps) return v;
    }
    return host::componentMolWeight(polymer);
}

}  // namespace qelt::inputs
