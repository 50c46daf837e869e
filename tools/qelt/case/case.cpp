// The case model's vocabulary: reaction type names, attribute shapes, family defaults.
#include "case/case.h"

#include <array>

namespace qelt::tool {

namespace {

struct TypeName {
    ReactionType type;
    const char* name;
};

// One row per reaction type, in the enum's declaration order, which allReactionTypes() passes on.
// The size is written out, so a new type needs both a row and a larger count. A count above the
// number of rows would leave a null name that reactionTypeFromName() then compares with a string.
constexpr std::array<TypeName, 17> kTypeNames{{
    {ReactionType::InitDissoc, "init-dissoc"},
    {ReactionType::IonFormation, "ion-formation"},
    {ReactionType::DirectInitiation, "direct-initiation"},
    {ReactionType::InitiationP0, "initiation-p0"},
    {ReactionType::InitiationPT0, "initiation-pt0"},
    {ReactionType::Propagation, "propagation"},
    {ReactionType::Association, "association"},
    {ReactionType::EndExchange, "end-exchange"},
    {ReactionType::AgentSiteConversion, "agent-site-conversion"},
    {ReactionType::SiteConversion, "site-conversion"},
    {ReactionType::SpontaneousTransfer, "spontaneous-transfer"},
    {ReactionType::TransferToMonomer, "transfer-to-monomer"},
    {ReactionType::TransferToMonomerSite, "transfer-to-monomer-site"},
    {ReactionType::TransferToAgent, "transfer-to-agent"},
    {ReactionType::TerminationCion, "termination-cion"},
    {ReactionType::TerminationAgent, "termination-agent"},
    {ReactionType::Coupling, "coupling"},
}};

}  // namespace

const std::vector<std::string>& defaultPolymerAttributes()
{
    // The order here is the stream order of the attributes. Each name also needs an entry in
    // attributeShape(), because the layout count skips a name without a shape and would come out
    // too small.
    static const std::vector<std::string> names{
        "SFLOW",  "ZMOM",    "MWN",     "SZMOM",  "SSMOM",  "STMOM",   "SSFLOW",  "LSEFLOW", "LSSFLOW", "LSSMOM",
        "LSTMOM", "ASEFLOW", "ASSFLOW", "ASSMOM", "ASTMOM", "DSEFLOW", "DSSFLOW", "DSSMOM",  "DSTMOM",  "DYADFLOW"};
    return names;
}

const std::vector<std::string>& initiatorAttributes()
{
    // All three are per-site attributes. The layout count relies on this: it multiplies the length
    // of this list by the initiators and the site types, without asking for shapes.
    static const std::vector<std::string> names{"P0FLOW", "PT0FLOW", "CIONFLOW"};
    return names;
}

std::optional<AttributeShape> attributeShape(const std::string& name)
{
    // Built on the first call and then shared. Lookup is by exact, case-sensitive name.
    static const std::map<std::string, AttributeShape> shapes{
        {"MWN", AttributeShape::Scalar},           {"ZMOM", AttributeShape::Scalar},
        {"SFLOW", AttributeShape::Segment},        {"SZMOM", AttributeShape::Site},
        {"SSMOM", AttributeShape::Site},           {"STMOM", AttributeShape::Site},
        {"LSSMOM", AttributeShape::Site},          {"LSTMOM", AttributeShape::Site},
        {"ASSMOM", AttributeShape::Site},          {"ASTMOM", AttributeShape::Site},
        {"DSSMOM", AttributeShape::Site},          {"DSTMOM", AttributeShape::Site},
        {"P0FLOW", AttributeShape::Site},          {"PT0FLOW", AttributeShape::Site},
        {"CIONFLOW", AttributeShape::Site},        {"SSFLOW", AttributeShape::SegmentSite},
        {"LSEFLOW", AttributeShape::SegmentSite},  {"LSSFLOW", AttributeShape::SegmentSite},
        {"ASEFLOW", AttributeShape::SegmentSite},  {"ASSFLOW", AttributeShape::SegmentSite},
        {"DSEFLOW", AttributeShape::SegmentSite},  {"DSSFLOW", AttributeShape::SegmentSite},
        {"DYADFLOW", AttributeShape::SegmentPair},
    };
    auto it = shapes.find(name);
    if (it == shapes.end()) return std::nullopt;
    return it->second;
}

std::int64_t attributeLength(AttributeShape shape, std::int64_t nPolySeg, std::int64_t nSite)
{
    switch (shape) {
    case AttributeShape::Scalar: return 1;
    case AttributeShape::Segment: return nPolySeg;
    case AttributeShape::Site: return nSite;
    case AttributeShape::SegmentSite: return nPolySeg * nSite;
    // Unordered pairs, a segment with itself included: 3 segments give 3 * 4 / 2 = 6 values. One
    // of two consecutive integers is even, so the division is exact.
    case AttributeShape::SegmentPair: return nPolySeg * (nPolySeg + 1) / 2;
    }
    // Reached only by a value outside the enum, since every shape returns above.
    return 0;
}

const std::vector<ReactionType>& allReactionTypes()
{
    static const std::vector<ReactionType> types = [] {
        std::vector<ReactionType> v;
        for (const auto& t : kTypeNames) v.push_back(t.type);
        return v;
    }();
    return types;
}

const char* reactionTypeName(ReactionType type)
{
    for (const auto& t : kTypeNames)
        if (t.type == type) return t.name;
    // No row has this name, so reactionTypeFromName() does not turn it back into a type.
    return "?";
}

std::optional<ReactionType> reactionTypeFromName(const std::string& name)
{
    for (const auto& t : kTypeNames)
        if (name == t.name) return t.type;
    return std::nullopt;
}

Reaction makeReaction(ReactionType type)
{
    // Starts from the member defaults in case.h, so the switch needs only the families that
    // differ. Direct initiation, for example, keeps a counter-ion yield of 0.
    Reaction r;
    r.type = type;
    switch (type) {
    case ReactionType::IonFormation:
        // Already the member default; the yield below is what changes, from 0 to 1.
        r.usesCoInitiator = true;
        r.cionYield = 1;  // one counter-ion per ion pair formed
        break;
    case ReactionType::TerminationCion:
        r.withCion = true;  // the end combines with its counter-ion
        break;
    default: break;
    }
    return r;
}

const char* phaseName(PhaseKind phase)
{
    switch (phase) {
    case PhaseKind::Vapor: return "vapor";
    case PhaseKind::Liquid: return "liquid";
    case PhaseKind::Liquid1: return "liquid-1";
    case PhaseKind::Liquid2: return "liquid-2";
    }
    return "?";
}

const Component* Case::findComponent(const std::string& componentName) const
{
    // The first match wins if a name occurs twice. The pointer refers into the components vector,
    // so adding components may invalidate it.
    for (const auto& comp : components)
        if (comp.name == componentName) return &comp;
    return nullptr;
}

}  // namespace qelt::tool
