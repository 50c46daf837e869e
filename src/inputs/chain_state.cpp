/*
 * Converts the polymer's and initiators' stream values into reaction-phase concentrations, stored
 * in the work arrays by site and, for chain ends and segments, by paragraph segment. Offsets bound
 * earlier locate the polymer's values, while the initiators' are looked up here. One divisor
 * serves both groups, but each component has its own scale factor, taken from its phase mole
 * fraction and flow. The first required attribute found missing is reported and ends the
 * conversion with false.
 */
#include "inputs/chain_state.h"

#include <string_view>

#include "host/host.h"

namespace qelt::inputs {

namespace {

enum class Missing { LSEFLOW, ASEFLOW, DSEFLOW, LSSFLOW, ASSFLOW, DSSFLOW, SSFLOW, SZMOM };

/// Reports a missing required attribute (when the host allows). Always returns false, the
/// answer of the conversion that meets it.
bool reportMissing(Missing what)
{
    using host::inputCheck;
    constexpr std::string_view kUpdate1 = " COMPONENT. PLEASE UPDATE THE";
    constexpr std::string_view kUpdate2 = " INPUT FILE AND TRY AGAIN.";
    constexpr std::string_view kAssoc = " COMPONENT WHEN USING POLYMER";
    // The second code follows the kind of attribute: 5 for end flows, 4 for the live, associated
    // and D-chain segment flows, 3 for SSFLOW and 1 for SZMOM. The longest line, the first one for
    // SZMOM, takes 76 columns with its indent, so longer wording can be cut at 80.
    switch (what) {
    case Missing::LSEFLOW:
        host::report(inputCheck(1, 5), {{6, {"**ERROR - THE LSEFLOW ATTRIBUTE MUST BE DEFINED FOR", " THE POLYMER "}},
                                        {17, {kUpdate1, kUpdate2}}});
        break;
    case Missing::LSSFLOW:
        host::report(inputCheck(1, 4), {{6, {"**ERROR - THE LSSFLOW ATTRIBUTE MUST BE DEFINED FOR", " THE POLYMER "}},
                                        {17, {kUpdate1, kUpdate2}}});
        break;
    case Missing::ASEFLOW:
        host::report(inputCheck(1, 5), {{6, {"**ERROR - THE ASEFLOW ATTRIBUTE MUST BE DEFINED FOR", " THE POLYMER "}},
                                        {17, {kAssoc, " ASSOCIATION REACTION."}}});
        break;
    case Missing::ASSFLOW:
        host::report(inputCheck(1, 4), {{6, {"**ERROR - THE ASSFLOW ATTRIBUTE MUST BE DEFINED FOR", " THE POLYMER "}},
                                        {17, {kAssoc, " ASSOCIATION REACTION."}}});
        break;
    case Missing::DSEFLOW:
        host::report(inputCheck(1, 5), {{6, {"**ERROR - THE DSEFLOW ATTRIBUTE MUST BE DEFINED FOR", " THE POLYMER "}},
                                        {15, {kAssoc, " ASSOCIATION OR COUPLING"}},
                                        {15, {" REACTION."}}});
        break;
    case Missing::DSSFLOW:
        host::report(inputCheck(1, 4), {{6, {"**ERROR - THE DSSFLOW ATTRIBUTE MUST BE DEFINED FOR", " THE POLYMER "}},
                                        {15, {kAssoc, " ASSOCIATION OR COUPLING"}},
                                        {15, {" REACTION."}}});
        break;
    case Missing::SSFLOW:
        host::report(inputCheck(1, 3), {{6, {"**ERROR - THE SSFLOW ATTRIBUTE MUST BE ", "DEFINED FOR THE POLYMER "}},
                                        {17, {" COMPONENT. ", "PLEASE UPDATE THE INPUT FILE AND TRY AGAIN."}}});
        break;
    case Missing::SZMOM:
        host::report(inputCheck(1, 1),
                     {{6, {"**ERROR - THE ZEROTH MOMENT ATTRIBUTE MUST BE ", "DEFINED FOR THE POLYMER "}},
                      {17, {" COMPONENT. ", "PLEASE UPDATE THE INPUT FILE AND TRY AGAIN."}}});
        break;
    }
    return false;
}

}  // namespace

// On false the work arrays are only partly filled: sites and segments handled before the missing
// attribute have new values, the rest keep what they held. The initiator offsets are then
// untouched, as they are also when there are no initiators.
bool convertChainState(const ChainStateInputs& in, const Counts& n, const WorkArrays& ws, InitiatorOffsets& initiator)
{
    const double eps = host::epsilon();
    const double* sv = in.streamVector;
    auto stream = [sv](std::int64_t k) { return sv[k - 1]; };
    const inputs::PolymerAttributes& at = *in.attrs;

    // Scale factors: D = Vm * beta; s(c) = beta * x(c) / F(c), the reaction-phase
    // concentration of c per unit of its flow, times beta.
    const double beta = in.phaseFraction;
    // The phase fraction is in both the scale and the divisor, so it cancels: the result is x *
    // value / (F * Vm). With beta = 0.5, x = 0.2, F = 4, Vm = 0.1 and value = 8, the scale is
    // 0.025, the divisor 0.05 and the result 4.
    const double divisor = in.phaseMolarVolume * beta;
    auto scale = [&](std::int64_t c) {
        const double flow = stream(c);
        // A component with no significant flow gets scale 0, which makes its concentrations 0 and
        // avoids dividing by zero.
        return flow > eps ? beta * ws.phaseMoleFrac(c) / flow : 0.0;
    };
    const double sPoly = scale(in.polymer);
    // An attribute value of the polymer as a reaction-phase concentration.
    auto conv = [&](double value) { return divisor > eps ? (sPoly * value) / divisor : 0.0; };
    // Value of a segment-and-site attribute at element e, or of a site attribute at m.
    auto value = [&](Attr a, std::int64_t k) { return conv(stream(at.offset(a) + k)); };

    const std::int64_t nPolySeg = n.nPolySeg;
    for (std::int64_t m = 1; m <= n.nSite; ++m) {
        // Without segments the end and segment attributes are neither read nor required; the
        // moments below still are handled.
        if (n.nSeg >= 1) {
            if (!at.present(Attr::LSEFLOW)) return reportMissing(Missing::LSEFLOW);
            for (std::int64_t t = 1; t <= n.nSeg; ++t) {
                const std::int64_t p = ws.segPolyPos(t);
                // A paragraph segment that the polymer does not carry has no attribute
                // values: its elements are 0, the checks still apply.
                const bool carried = p >= 1 && p <= nPolySeg;
                // Attribute values run through the polymer's segments for site 1, then for site 2,
                // and so on. With 3 polymer segments, position 2 at site 2 is element 5. The
                // results are stored under the paragraph's number t, not under p.
                const std::int64_t e = p + nPolySeg * (m - 1);
                // Call this only after a presence check: an absent attribute has offset 0, and the
                // read would then return some unrelated element near the start of the stream
                // vector.
                auto element = [&](Attr a) { return carried ? value(a, e) : 0.0; };

                ws.liveEnd(m, t) = element(Attr::LSEFLOW);

                // An attribute that is present is read even if the association flag is off; the
                // flag only decides whether absence is an error or means 0.
                if (at.present(Attr::ASEFLOW))
                    ws.aEnd(m, t) = element(Attr::ASEFLOW);
                else if (in.assocFlag)
                    return reportMissing(Missing::ASEFLOW);
                else
                    ws.aEnd(m, t) = 0.0;

                // Either association or site coupling makes the D-chain attributes required.
                if (at.present(Attr::DSEFLOW))
                    ws.dEnd(m, t) = element(Attr::DSEFLOW);
                else if (in.assocFlag || in.siteCouplingFlag)
                    return reportMissing(Missing::DSEFLOW);
                else
                    ws.dEnd(m, t) = 0.0;

                // Live chains have no flag to excuse them, so absence is an error whatever
                // reactions are in use.
                if (!at.present(Attr::LSSFLOW)) return reportMissing(Missing::LSSFLOW);
                ws.liveSeg(m, t) = element(Attr::LSSFLOW);

                if (at.present(Attr::ASSFLOW))
                    ws.aSeg(m, t) = element(Attr::ASSFLOW);
                else if (in.assocFlag)
                    return reportMissing(Missing::ASSFLOW);
                else
                    ws.aSeg(m, t) = 0.0;

                if (at.present(Attr::DSSFLOW))
                    ws.dSeg(m, t) = element(Attr::DSSFLOW);
                else if (in.assocFlag || in.siteCouplingFlag)
                    return reportMissing(Missing::DSSFLOW);
                else
                    ws.dSeg(m, t) = 0.0;

                // Only presence is tested; the value is not read here. As the last test for a
                // segment, it is reported only if the ones before it passed.
                if (!at.present(Attr::SSFLOW)) return reportMissing(Missing::SSFLOW);
            }
        }

        // Site moments; an optional moment the polymer does not carry is 0.
        if (!at.present(Attr::SZMOM)) return reportMissing(Missing::SZMOM);
        // SZMOM is required but not converted here, whereas the six moments below are converted
        // but optional.
        auto moment = [&](Attr a) { return at.present(a) ? value(a, m) : 0.0; };
        ws.liveMom2(m) = moment(Attr::LSSMOM);
        ws.liveMom3(m) = moment(Attr::LSTMOM);
        ws.aMom2(m) = moment(Attr::ASSMOM);
        ws.dMom2(m) = moment(Attr::DSSMOM);
        ws.aMom3(m) = moment(Attr::ASTMOM);
        ws.dMom3(m) = moment(Attr::DSTMOM);
    }

    // Per-site species from the initiators' attributes; the last initiator's stand. With a
    // non-positive divisor (no molar volume, or no phase selected yet) they are 0.
    if (n.nInit < 1) {
        // The loop below does not run in this case, so without the fill the arrays would keep
        // values from earlier use.
        ws.p0.fill(0.0);
        ws.pt0.fill(0.0);
        ws.cion.fill(0.0);
    }
    for (std::int64_t j = 1; j <= n.nInit; ++j) {
        // The initiators follow the first nAssocInit entries of the species list: with nAssocInit
        // = 2, initiator 1 is entry 3.
        const std::int64_t c = ws.speciesComponent(n.nAssocInit + j);
        // These offsets are overwritten for each initiator, so the caller gets the last one's. If
        // that one lacks P0FLOW, p0 ends as 0 even if an earlier initiator carried it.
        initiator.p0Flow = host::attributeOffset(c, kP0Flow);
        initiator.pt0Flow = host::attributeOffset(c, kPt0Flow);
        initiator.cionFlow = host::attributeOffset(c, kCionFlow);
        const double s = scale(c);
        auto species = [&](std::int64_t offset, std::int64_t m) {
            // The offset is tested before the read, since element 0 + m would belong to something
            // else. The divisor need only be positive here, while the polymer's values need it
            // above epsilon.
            return (offset != 0 && divisor > 0.0) ? (s * stream(offset + m)) / divisor : 0.0;
        };
        for (std::int64_t m = 1; m <= n.nSite; ++m) {
            ws.p0(m) = species(initiator.p0Flow, m);
            ws.pt0(m) = species(initiator.pt0Flow, m);
            ws.cion(m) = species(initiator.cionFlow, m);
        }
    }
    // True means that the required attributes were found, not that the concentrations are nonzero;
    // an absent phase also ends here, with zeros.
    return true;
}

}  // namespace qelt::inputs
