// A case: one ionic reaction set with one stream state, as the qelt command reads it from a
// case file. Plain C++ values only: the case reader (case_reader.cpp) fills these structs and
// the layout (layout.h) hands them to the host stand-in. Everything is named (components,
// segments, roles); host component indices appear only in the layout.
//
// Units are the library's, already converted while reading: molecular weights in kg/kmol,
// molar volumes in m^3/kmol, volumes in m^3, temperatures in K, activation energies in J/kmol,
// amounts in kmol (or kmol/s for a flowing stream: the library uses only ratios of an
// attribute to its component's amount, so both share one basis), attribute values on the
// same basis as the amounts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "case/case_error.h"
#include "case/document.h"

namespace qelt::tool {

/// A component of the case.
struct Component {
    std::string name;
    double molWeight = 0;               ///< molecular weight [kg/kmol]
    std::optional<double> molarVolume;  ///< pure-component molar volume [m^3/kmol], for mixing
    SourceLocation where;
};

/// The polymer component and its definition.
struct Polymer {
    std::string component;              ///< name of the polymer component
    std::vector<std::string> segments;  ///< segment components, in the polymer's order
    std::int64_t nSite = 1;             ///< number of site types
    /// Attributes the polymer carries, in stream order. The reader fills the full set the
    /// library can use (defaultPolymerAttributes) unless the case names its own.
    std::vector<std::string> attributes;
};

/// The attributes a polymer carries when the case does not say otherwise: every attribute
/// the library reads or rates, plus SFLOW and ZMOM for the input-time check.
const std::vector<std::string>& defaultPolymerAttributes();
/// The per-site attributes every initiator carries: P0FLOW, PT0FLOW, CIONFLOW.
const std::vector<std::string>& initiatorAttributes();

/// How many values a polymer or initiator attribute holds; nullopt for a name the tool does
/// not lay out. Segment-and-site attributes hold nPolySeg x nSite values (segment fastest),
/// site attributes nSite, SFLOW nPolySeg, DYADFLOW nPolySeg (nPolySeg + 1) / 2, MWN and ZMOM 1.
enum class AttributeShape { Scalar, Segment, Site, SegmentSite, SegmentPair };
std::optional<AttributeShape> attributeShape(const std::string& name);
std::int64_t attributeLength(AttributeShape shape, std::int64_t nPolySeg, std::int64_t nSite);

/// A monomer and the segment it forms (segment l belongs to monomer l).
struct MonomerRole {
    std::string monomer;
    std::string segment;
};

/// The eight roles of the reaction set, by component name, each in list order.
struct Roles {
    std::vector<std::string> associatedInitiators;  ///< list 1
    std::vector<std::string> initiators;            ///< list 2
    std::vector<std::string> coInitiators;          ///< list 3
    std::vector<MonomerRole> monomers;              ///< lists 4 and 5
    std::vector<std::string> exchangeAgents;        ///< list 6
    std::vector<std::string> transferAgents;        ///< list 7
    std::vector<std::string> terminatingAgents;     ///< list 8
};

/// The reaction families, named as in case files.
enum class ReactionType {
    InitDissoc,        ///< "init-dissoc": associated initiator <=> order x initiator
    IonFormation,      ///< "ion-formation": initiator [+ co-initiator] <=> p0 [+ cion]
    DirectInitiation,  ///< "direct-initiation": initiator + monomer -> live end [+ cion]
    InitiationP0,      ///< "initiation-p0": p0 + monomer -> live end
    InitiationPT0,     ///< "initiation-pt0": pt0 + monomer -> live end
    Propagation,       ///< "propagation": end (site, segment) + monomer -> end (site, monomer's segment)
    Association,       ///< "association": 2 live ends <=> associated pair
    EndExchange,       ///< "end-exchange": end (site, segment) meets end (partner-site, partner-segment) and moves to
                       ///< partner-site
    AgentSiteConversion,    ///< "agent-site-conversion": end (site) + exchange agent <=> end (to-site) [+ p0]
    SiteConversion,         ///< "site-conversion": end (site) <=> end (to-site) [+ cion]
    SpontaneousTransfer,    ///< "spontaneous-transfer": live end -> dead chain + p0
    TransferToMonomer,      ///< "transfer-to-monomer": live end + monomer -> dead chain + new end
    TransferToMonomerSite,  ///< "transfer-to-monomer-site": end (site) + monomer -> end (to-site) + new end (site)
    TransferToAgent,        ///< "transfer-to-agent": live end + transfer agent -> dead chain + pt0
    TerminationCion,        ///< "termination-cion": live end [+ cion] -> dead chain
    TerminationAgent,       ///< "termination-agent": live end + terminating agent -> dead chain
    Coupling,               ///< "coupling": end (site) + end (partner-site) <=> coupled chain (to-site)
};

/// All reaction types in declaration order.
const std::vector<ReactionType>& allReactionTypes();
/// The case-file name of a type ("propagation", ...).
const char* reactionTypeName(ReactionType type);
/// The type with that case-file name, or nullopt.
std::optional<ReactionType> reactionTypeFromName(const std::string& name);

/// One rate constant k = k0 exp(-(E/R)(1/T - 1/Tref)); without Tref, k = k0 exp(-E/(R T)).
struct RateConstant {
    double k0 = 0;  ///< pre-exponential factor [m^3, kmol, s units of the rate law]
    double E = 0;   ///< activation energy [J/kmol]
};

/// One reaction of the set. Which fields a type uses is in docs/case-format.md; unused
/// fields keep their defaults.
struct Reaction {
    ReactionType type = ReactionType::Propagation;
    std::string name;              ///< the case's name for the reaction (unique when given), empty when none
    std::int64_t site = 0;         ///< site type of the reacting end (1..nSite); first site of coupling
    std::int64_t partnerSite = 0;  ///< end-exchange: the partner end's site; coupling: the second end's site
    std::int64_t toSite = 0;       ///< conversions: the end's new site; coupling: the coupled chain's site
    std::string associatedInitiator, initiator, coInitiator;
    std::string monomer;
    std::string segment;         ///< end segment of the reacting end
    std::string partnerSegment;  ///< end-exchange: end segment of the partner end
    std::string agent;           ///< exchange, transfer or terminating agent, by type
    RateConstant forward;
    RateConstant reverse;        ///< the reverse (or second) constant of the reversible families
    std::optional<double> Tref;  ///< reference temperature [K]; none: plain Arrhenius form
    // Options of the family (with their defaults; see docs/case-format.md).
    std::int64_t initiatorYield = 1;     ///< init-dissoc: initiators formed per associated initiator
    double agentOrder = 1;               ///< transfer-to-agent, termination-agent: order in the agent
    bool usesCoInitiator = true;         ///< ion-formation: the co-initiator takes part
    std::int64_t cionYield = 0;          ///< ion-formation, direct-initiation: counter-ions formed
    bool withCion = false;               ///< site-conversion, termination-cion: the counter-ion takes part
    bool formsP0 = false;                ///< agent-site-conversion: releases p0
    std::int64_t associationOption = 0;  ///< association: option word, stored but not read by the library
    SourceLocation where;
};

/// A reaction of this type with the family's option defaults (those the reader applies).
Reaction makeReaction(ReactionType type);

/// The reaction phase: the host's phase option and its two flags.
enum class PhaseKind { Vapor = 1, Liquid = 2, Liquid1 = 3, Liquid2 = 4 };
/// "vapor", "liquid", "liquid-1", "liquid-2".
const char* phaseName(PhaseKind phase);

struct PhaseSelection {
    PhaseKind phase = PhaseKind::Liquid;
    bool noPhaseWarning = false;  ///< no warning when liquid-1 or liquid-2 is missing
    bool useTotalLiquid = false;  ///< fall back to the total liquid when liquid-1 or liquid-2 is missing
};

/// The state of one phase of the stream. A phase that is not given has fraction 0 (missing).
struct PhaseState {
    double fraction = 0;  ///< phase fraction [-]
    double volume = 0;    ///< phase volume [m^3]
    /// Molar volume [m^3/kmol]; none: mixed ideally from the components' molar volumes.
    std::optional<double> molarVolume;
    /// Mole fractions by component name; none: from the stream amounts.
    std::optional<std::map<std::string, double>> composition;
};

/// Values of one attribute of one component, in storage order (segment fastest, then site).
struct AttributeValues {
    std::string component;
    std::string attribute;
    std::vector<double> values;
};

/// The stream: temperature, amounts, phases and attribute values. Absent amounts and
/// attribute values are zero.
struct Stream {
    double temperature = 298.15;                          ///< [K]
    std::vector<std::pair<std::string, double>> amounts;  ///< by component name [kmol] or [kmol/s]
    PhaseState phases[4];                                 ///< vapor, liquid, liquid-1, liquid-2
    std::vector<AttributeValues> attributes;
};

/// A whole case.
struct Case {
    std::string file;  ///< the file it was read from (empty when built in code)
    std::string name;
    std::string description;
    std::vector<Component> components;  ///< in host order: component k is host component k + 1
    Polymer polymer;
    Roles roles;
    std::vector<Reaction> reactions;
    PhaseSelection phase;
    Stream stream;
    /// Further top-level sections, by key (see LoadOptions::extraSections).
    std::map<std::string, Node> sections;

    /// The component with this name, or nullptr.
    const Component* findComponent(const std::string& componentName) const;
};

/// What the reader accepts beyond the rates sections.
struct LoadOptions {
    /// Top-level keys kept in Case::sections as plain data instead of being rejected.
    std::vector<std::string> extraSections{"simulate", "recipe"};
};

/// Reads and checks a case file. Throws CaseError naming the file, line and column.
Case loadCase(const std::string& path, const LoadOptions& options = {});
/// Reads a case from text; `file` is the name used in messages.
Case loadCaseFromString(const std::string& text, const std::string& file, const LoadOptions& options = {});

}  // namespace qelt::tool
