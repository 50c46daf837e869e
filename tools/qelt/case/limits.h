// The bounds a case file must keep, so that no input, however it is written, makes the reader
// or the layout run without end or take memory without bound. docs/case-format.md states each
// of them; each is enforced with a message at the file, line and column of what passes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qelt/simhost.h"

namespace qelt::tool::limits {

// ---- the YAML text ------------------------------------------------------------------------

/// The largest case file [bytes]: 16 MiB, a thousand times the largest example case.
inline constexpr std::size_t kFileBytes = std::size_t{16} << 20;
/// The deepest nesting of lists and maps (a case file needs 6).
inline constexpr std::size_t kDepth = 64;
/// The most nodes (scalars, lists, maps) a file may hold, counting every copy an alias makes:
/// room for some 18,000 reactions, and a tree of some 100 MB at the most.
inline constexpr std::size_t kNodes = 250'000;
/// The most nodes aliases may add to a file by copying the values their anchors name.
inline constexpr std::size_t kAliasNodes = 100'000;
/// The most items of one list, or entries of one map.
inline constexpr std::size_t kEntries = 100'000;
/// The longest component name [bytes].
inline constexpr std::size_t kNameBytes = 200;
/// The longest text a message shows of a value it quotes [characters]; longer ones are cut.
inline constexpr std::size_t kShownCharacters = 80;

// ---- counts of the case -------------------------------------------------------------------

/// The most components (the host stand-in registers no more).
inline constexpr std::int64_t kComponents = 4096;
/// The most site types.
inline constexpr std::int64_t kSiteTypes = 1000;
/// The largest layout of a case [bytes]: the arrays of one kinetics call (work arrays,
/// stream, rates) and the stand-in's words together; the word store has its own, smaller bound.
inline constexpr std::int64_t kLayoutBytes = std::int64_t{1} << 30;

// ---- integer and real options -------------------------------------------------------------

/// init-dissoc: initiators formed per associated initiator (alkyllithium aggregates hold up
/// to a dozen).
inline constexpr std::int64_t kInitiatorYield = 100;
/// ion-formation, direct-initiation: counter-ions formed per reaction.
inline constexpr std::int64_t kCionYield = 100;
/// transfer-to-agent, termination-agent: the order in the agent.
inline constexpr double kAgentOrder = 100;

// ---- real values, after unit conversion ---------------------------------------------------

/// The largest magnitude of any real value: the host's largest valid real (the stand-in's, which
/// the layout keeps). A value above it is no value to the host, and products of a few such
/// values still stay finite.
inline constexpr double kLargestReal = simhost::kDefaultLargestReal;
/// The smallest value of a quantity that must be above 0 and that the library divides by
/// (molecular weights, molar volumes) [library units].
inline constexpr double kSmallestPositive = 1e-35;
/// Temperatures: stream, Tref and the simulate section's profile [K].
inline constexpr double kLowestTemperature = 1;
inline constexpr double kHighestTemperature = 1e4;
/// Activation energies, either sign [J/kmol]: 10^4 kJ/mol, ten times the strongest bond.
inline constexpr double kLargestEnergy = 1e10;

}  // namespace qelt::tool::limits
