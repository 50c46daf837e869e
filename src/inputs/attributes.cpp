#include "inputs/attributes.h"

namespace qelt::inputs {

namespace {
constexpr host::HollerithName name(const char* text) { return host::HollerithName::fromText(text); }
}  // namespace

const std::array<host::HollerithName, kBoundAttributeCount> kBoundAttributeNames = {
    name("MWN"),     name("SZMOM"),   name("SSMOM"),   name("STMOM"),   name("SSFLOW"),  name("LSSMOM"),
    name("LSTMOM"),  name("LSSFLOW"), name("LSEFLOW"), name("ASEFLOW"), name("ASSFLOW"), name("ASSMOM"),
    name("ASTMOM"),  name("DSEFLOW"), name("DSSFLOW"), name("DSSMOM"),  name("DSTMOM"),  name("DYADFLOW"),
};

const std::array<host::HollerithName, kVocabularySize> kAttributeVocabulary = {
    name("DPN"),     name("DPW"),     name("DPZ"),     name("PDI"),      name("MWN"),     name("MWW"),
    name("MWZ"),     name("MWSEG"),   name("ZMOM"),    name("FMOM"),     name("SMOM"),    name("TMOM"),
    name("SFLOW"),   name("SFRAC"),   name("EFRAC"),   name("SEQL"),     name("LCB"),     name("FLCB"),
    name("SCB"),     name("FSCB"),    name("LDPN"),    name("LDPW"),     name("LPDI"),    name("LMWN"),
    name("LMWW"),    name("LMWSEG"),  name("LZMOM"),   name("LFMOM"),    name("LSMOM"),   name("LSFLOW"),
    name("LSFRAC"),  name("LEFLOW"),  name("LEFRAC"),  name("LSEQL"),    name("LPFRAC"),  name("SDPN"),
    name("SDPW"),    name("SDPZ"),    name("SPDI"),    name("SMWN"),     name("SMWW"),    name("SMWZ"),
    name("SMWSEG"),  name("SZMOM"),   name("SFMOM"),   name("SSMOM"),    name("STMOM"),   name("SSFLOW"),
    name("SSFRAC"),  name("SEFRAC"),  name("SSEQL"),   name("SLCB"),     name("SFLCB"),   name("SSCB"),
    name("SFSCB"),   name("SPFRAC"),  name("LSDPN"),   name("LSDPW"),    name("LSPDI"),   name("LSMWN"),
    name("LSMWW"),   name("LSMWSEG"), name("LSZMOM"),  name("LSFMOM"),   name("LSSMOM"),  name("LSSFLOW"),
    name("LSSFRAC"), name("LSEFLOW"), name("LSEFRAC"), name("LSSEQL"),   name("LSPFRAC"), name("CPSFLOW"),
    name("CPSFRAC"), name("CVSFLOW"), name("CVSFRAC"), name("CISFLOW"),  name("CISFRAC"), name("CDSFLOW"),
    name("CDSFRAC"), name("PSDZMOM"), name("PSDFMOM"), name("PSDSMOM"),  name("PSDTMOM"), name("VOLN"),
    name("VOLV"),    name("VOLZ"),    name("DIAV"),    name("PDV"),      name("ATFLOW"),  name("ATFRAC"),
    name("SATFLOW"), name("SATFRAC"), name("CMSFLOW"), name("CMSFFRAC"), name("COSFRAC"), name("LSTMOM"),
    name("P0FLOW"),  name("PT0FLOW"), name("CIONFLOW"), name("ASEFLOW"), name("ASSFLOW"), name("ASSMOM"),
    name("ASTMOM"),  name("ASDPN"),   name("ASDPW"),   name("ASPDI"),    name("ASMWN"),   name("ASMWW"),
    name("ASMWSEG"), name("ASZMOM"),  name("ASFMOM"),  name("ASSFRAC"),  name("ASEFRAC"), name("ASPFRAC"),
    name("ADPN"),    name("ADPW"),    name("APDI"),    name("AMWN"),     name("AMWW"),    name("AMWSEG"),
    name("AZMOM"),   name("AFMOM"),   name("ASMOM"),   name("ASFLOW"),   name("ASFRAC"),  name("APFRAC"),
    name("AEFLOW"),  name("AEFRAC"),  name("DSEFLOW"), name("DSSFLOW"),  name("DSSMOM"),  name("DSTMOM"),
    name("DYADFLOW"),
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
        if (v < largest && v >= eps) return v;
    }
    return host::componentMolWeight(polymer);
}

}  // namespace qelt::inputs
