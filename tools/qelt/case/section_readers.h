// What the section readers share while they read one case: the helpers and the names the case
// has defined so far (components, roles, segments, site types). Inside the case reader only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "case/case.h"
#include "case/document.h"
#include "case/node_reader.h"

namespace qelt::tool {

/// The case being read, for checking a name against what the file defines.
struct Scope {
    const Reader& in;
    Case& c;

    /// A defined component name.
    std::string component(const Node& n, const std::string& what) const;
    /// A component that has the role `role` (one of `members`); `roleList` introduces the
    /// members in the message ("the initiators are").
    std::string member(const Node& n, const std::vector<std::string>& members, const std::string& role,
                       const std::string& roleList) const;
    /// A site type, 1..nSite.
    std::int64_t site(const Node& n, const std::string& what) const;
    /// The monomers, and the segments they form, in the roles' order.
    std::vector<std::string> monomers() const;
    std::vector<std::string> segments() const;
};

/// The sections after the components, polymer and roles, which they check names against.
void readReactions(const Node& list, const Scope& s);   // reaction_reader.cpp
void readReactionPhase(const Node& n, const Scope& s);  // stream_reader.cpp
void readStream(const Node& n, const Scope& s);         // stream_reader.cpp

/// Refuses a case whose layout in the host stand-in would pass its word store or
/// limits::kLayoutBytes, from the counts read so far, naming the count that weighs most.
void checkLayoutSize(const Node& root, const Scope& s);  // case_bounds.cpp
/// Refuses a reaction whose rate constant at the stream temperature passes the host's largest
/// value (or is not finite), at its E or k0.
void checkRateConstants(const Node& root, const Scope& s);  // case_bounds.cpp

/// A rate constant that passes the host's largest value at some temperature.
struct RateConstantExcess {
    std::size_t reaction;  ///< index in Case::reactions
    bool reverse;          ///< the reverse constant, not the forward one
    double value;          ///< k0 exp(-E/R (1/T - 1/Tref)), perhaps not finite
    bool largeExponent;    ///< the exponential is above 1: E is what makes it large
};
/// The first rate constant of the case above limits::kLargestReal at `temperature` [K], if any.
std::optional<RateConstantExcess> excessiveRateConstant(const Case& c, double temperature);  // case_bounds.cpp
/// "the rate constant of the propagation reaction at line 17, k0 exp(...), is 1e+40; ...".
std::string describe(const RateConstantExcess& excess, const Case& c);  // case_bounds.cpp

}  // namespace qelt::tool
