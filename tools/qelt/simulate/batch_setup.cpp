/*
 * Turns a case and its laid-out library call into the setup of a liquid batch reactor. One pass
 * over the components gathers weights and molar volumes and notes which volumes are lacking, which
 * then decides how the reactor volume is formed. Names in the polymer, roles and reactions become
 * component indices or flags, and the laid call is moved into the result last.
 */
#include "simulate/batch_setup.h"

#include <stdexcept>
#include <string>

namespace qelt::simulate {

BatchSetup batchSetupFromCase(const tool::Case& c, tool::LaidCase laid, simhost::Library library,
                              const tool::ReactorSettings& settings)
{
    if (c.phase.phase == tool::PhaseKind::Vapor)
        throw std::invalid_argument("the case reacts in the vapor phase; the batch reactor holds one liquid phase");

    BatchSetup setup;
    setup.library = library;
    setup.componentNames = laid.componentNames;
    // Segment components hold no amount of their own (the library gives them no rate), so only
    // a segment with an amount would need a molar volume.
    std::string missing;
    for (const tool::Component& comp : c.components) {
        setup.molWeights.push_back(comp.molWeight);
        // A missing volume is stored as 0, so the list keeps one entry per component.
        setup.molarVolumes.push_back(comp.molarVolume.value_or(0.0));
        bool isSegment = false;
        for (const auto& s : c.polymer.segments) isSegment = isSegment || s == comp.name;
        double amount = 0;
        for (const auto& [name, v] : c.stream.amounts)
            if (name == comp.name) amount = v;
        // A segment without a molar volume passes at amount 0 but is listed at 0.1; any other
        // component is listed even at amount 0.
        if (!comp.molarVolume && !(isSegment && amount == 0)) missing += (missing.empty() ? "" : ", ") + comp.name;
    }
    // The first match wins: a set volume, a set molar volume, ideal mixing when nothing is missing
    // (neither field is assigned), then the liquid phase's molar volume.
    if (settings.volume) {
        setup.volume = *settings.volume;
    } else if (settings.molarVolume) {
        setup.molarVolume = *settings.molarVolume;
    } else if (!missing.empty()) {
        const tool::PhaseState& liquid = c.stream.phases[static_cast<int>(tool::PhaseKind::Liquid) - 1];
        if (!liquid.molarVolume)
            throw std::invalid_argument("the reactor volume cannot be mixed: no molar-volume for " + missing +
                                        "; give those components one, or give 'volume' or 'molar-volume' in the "
                                        "case's simulate section");
        setup.molarVolume = *liquid.molarVolume;
    }

    setup.polymer = laid.polymerIndex;
    setup.nSite = c.polymer.nSite;
    for (const auto& s : c.polymer.segments) setup.polymerSegments.push_back(laid.componentIndex.at(s));
    for (const auto& m : c.roles.monomers) {
        setup.monomers.push_back(laid.componentIndex.at(m.monomer));
        setup.monomerSegments.push_back(laid.componentIndex.at(m.segment));
    }
    for (const auto& i : c.roles.initiators) setup.initiators.push_back(laid.componentIndex.at(i));
    for (const tool::Reaction& r : c.reactions) {
        setup.association = setup.association || r.type == tool::ReactionType::Association;
        // A coupling reaction whose forward k0 is 0 does not set the flag.
        setup.coupling = setup.coupling || (r.type == tool::ReactionType::Coupling && r.forward.k0 > 0);
    }
    setup.temperatureProfile = settings.temperatureProfile;
    setup.paragraphId = laid.paragraphId;
    setup.call = std::move(laid.call);
    return setup;
}

}  // namespace qelt::simulate
