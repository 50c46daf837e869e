#include "driver/reaction_phase.h"

#include <string_view>

#include "host/host.h"

namespace qelt::driver {

namespace {

constexpr int kIndent = 6;

/// Phase names right-justified in eight characters, by option 1..4.
constexpr std::string_view kPhaseNames[4] = {"   vapor", "  liquid", "liquid-1", "liquid-2"};

// A phase is missing only when its fraction is below the threshold; one equal to it (or one
// that compares with nothing, a not-a-number) is present.
bool present(const BodyArgs::Phase& phase, double eps) { return !(*phase.fraction < eps); }

void select(const BodyArgs& args, const BodyArgs::Phase& phase, DriverState& state)
{
    state.phaseMolarVolume = *phase.molarVolume;
    state.phaseVolume = *phase.volume;
    state.phaseFraction = *phase.fraction;
    host::unpack(phase.composition, args.packing1, args.packing2, args.ws.phaseMoleFrac.data());
}

void writeBypassLines(std::string_view phaseName)
{
    host::emit({{kIndent, {"Specified reaction phase (", phaseName, ") does not exist."}},
                {kIndent, {"Ionic reaction routine is by-passed, ", "rates set to zero."}}});
}

void writeFallbackLines(std::string_view phaseName)
{
    host::emit({{kIndent, {"Specified reaction phase (", phaseName, ") does not exist."}},
                {kIndent, {"Probable phase collapse; total liquid phase is used."}}});
}

/// Asks the host, reports the by-pass when allowed, and zeroes the rates.
bool bypass(const BodyArgs& args, std::string_view phaseName)
{
    if (host::mayReport(host::reactionPhaseCheck())) writeBypassLines(phaseName);
    zeroHostRates(args);
    return false;
}

}  // namespace

void zeroHostRates(const BodyArgs& args)
{
    for (std::int64_t c = 1; c <= args.componentCount; ++c) args.componentRates(c) = 0.0;
    for (std::int64_t k = 1; k <= args.attributeRateCount; ++k) args.attributeRates(k) = 0.0;
}

bool selectReactionPhase(const BodyArgs& args, DriverState& state)
{
    const double eps = host::epsilon();
    const std::int64_t option = args.phaseOption;
    if (option < 1 || option > 4) return true;  // previous phase values stand

    const BodyArgs::Phase& chosen = args.phases[option - 1];
    const std::string_view phaseName = kPhaseNames[option - 1];
    if (present(chosen, eps)) {
        select(args, chosen, state);
        return true;
    }

    const auto opt = static_cast<PhaseOption>(option);
    if (opt == PhaseOption::Vapor || opt == PhaseOption::Liquid) return bypass(args, phaseName);

    // A missing first or second liquid: the total liquid may stand in for it.
    const BodyArgs::Phase& liquid = args.phases[static_cast<int>(PhaseOption::Liquid) - 1];
    if (!present(liquid, eps)) return bypass(args, phaseName);

    const bool allowed = !args.noPhaseWarning && host::mayReport(host::reactionPhaseCheck());
    if (!args.useTotalLiquid) {
        if (allowed) writeBypassLines(phaseName);
        zeroHostRates(args);
        return false;
    }
    if (allowed) writeFallbackLines(phaseName);
    select(args, liquid, state);
    return true;
}

}  // namespace qelt::driver
