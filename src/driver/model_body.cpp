// The road of one kinetics call after the entry: attributes, reaction phase and species,
// rate parameters and reaction-set checks, chain state, the rate engine, rate assembly.
#include "driver/model_body.h"

#include "driver/driver_state.h"
#include "driver/rate_assembly.h"
#include "driver/reaction_phase.h"
#include "driver/species_vector.h"
#include "engine/engine.h"
#include "host/host.h"
#include "inputs/attributes.h"
#include "inputs/chain_state.h"
#include "inputs/rate_tables.h"
#include "inputs/sparse_lists.h"
#include "paragraph/words.h"

namespace qelt {

void modelBody(BodyArgs& args)
{
    driver::DriverState& state = driver::driverState();
    state.siteCouplingFlag = false;

    // The polymer component and its attributes.
    const std::int64_t polymer = args.paragraph.w(words::kPolymer.word);
    *args.polymerIndex = polymer;
    const inputs::PolymerAttributes attrs = inputs::bindPolymerAttributes(polymer, args.componentCount);

    const std::int64_t ncc = host::componentCount();
    const double temperature = args.stream(ncc + 2);

    // Reaction phase; a missing one ends the call with zero rates.
    if (!driver::selectReactionPhase(args, state)) return;
    const double polymerMolWeight = inputs::choosePolymerMolWeight(args.streamVector, polymer, attrs);
    driver::laySpeciesVector(args.paragraph, args.counts, args.componentCount, state.phaseMolarVolume, args.ws);

    // Rate parameters, with the checks of the reaction set.
    const inputs::ReactionSetFlags flags = inputs::gatherRateTables(args.paragraph, args.counts, args.ws);
    state.siteCouplingFlag = flags.siteCouplingFlag;
    inputs::gatherSparseLists(args.paragraph, args.counts, args.ws);

    // Chain state; a missing required attribute ends the call without rates.
    inputs::ChainStateInputs chain;
    chain.streamVector = args.streamVector;
    chain.polymer = polymer;
    chain.attrs = &attrs;
    chain.phaseFraction = state.phaseFraction;
    chain.phaseMolarVolume = state.phaseMolarVolume;
    chain.assocFlag = flags.assocFlag;
    chain.siteCouplingFlag = flags.siteCouplingFlag;
    inputs::InitiatorOffsets initiator;
    if (!inputs::convertChainState(chain, args.counts, args.ws, initiator)) return;

    // The scalars of this call beside the work arrays, for the rate engine.
    args.ws.temperature = temperature;
    args.ws.polymerMolWeight = polymerMolWeight;
    args.ws.siteCouplingFlag = state.siteCouplingFlag;
    rateEngine(args.ws);
    driver::assembleRates(args, attrs, initiator, state.phaseVolume, polymerMolWeight);
}

}  // namespace qelt
