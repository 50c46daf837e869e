// Cases built in code for the batch-reactor tests, and a reactor made from them with the built
// libqelt.so reached through its exports, the way the simulate command makes it.
#pragma once

#include "case/case.h"
#include "library/layout.h"
#include "simulate/batch_setup.h"
#include "simulate/reactor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qelt::simulate::testing {

using tool::Case;
using tool::Reaction;
using tool::ReactionType;
using tool::ReactorSettings;

/// Styrene in cyclohexane with an alkyllithium initiator, one site type. Molecular weights in
/// kg/kmol; molar volumes are MW over liquid density (styrene 0.906, cyclohexane 0.779,
/// polystyrene 1.05, n-butyllithium about 0.7 kg/L), in m^3/kmol.
inline Case styreneCase()
{
    Case c;
    c.name = "styrene";
    c.components = {{"BuLi", 64.06, 64.06 / 700.0, {}},
                    {"styrene", 104.15, 104.15 / 906.0, {}},
                    {"seg-styrene", 104.15, 104.15 / 1050.0, {}},
                    {"polystyrene", 104.15, 104.15 / 1050.0, {}},
                    {"cyclohexane", 84.16, 84.16 / 779.0, {}}};
    c.polymer.component = "polystyrene";
    c.polymer.segments = {"seg-styrene"};
    c.polymer.nSite = 1;
    c.polymer.attributes = tool::defaultPolymerAttributes();
    c.roles.initiators = {"BuLi"};
    c.roles.monomers = {{"styrene", "seg-styrene"}};
    c.stream.temperature = 323.15;
    return c;
}

inline Reaction reaction(ReactionType type, double k0)
{
    Reaction r = tool::makeReaction(type);
    r.site = 1;
    r.forward.k0 = k0;
    return r;
}

/// initiator + monomer -> live end of one unit, k = ki [m^3/(kmol s)].
inline Reaction directInitiation(const std::string& initiator, const std::string& monomer, double ki)
{
    Reaction r = reaction(ReactionType::DirectInitiation, ki);
    r.initiator = initiator;
    r.monomer = monomer;
    return r;
}

/// end (segment) + monomer -> end (monomer's segment), k = kp [m^3/(kmol s)].
inline Reaction propagation(const std::string& segment, const std::string& monomer, double kp)
{
    Reaction r = reaction(ReactionType::Propagation, kp);
    r.segment = segment;
    r.monomer = monomer;
    return r;
}

inline void setAmount(Case& c, const std::string& component, double kmol)
{
    for (auto& [name, v] : c.stream.amounts)
        if (name == component) {
            v = kmol;
            return;
        }
    c.stream.amounts.emplace_back(component, kmol);
}

inline void setAttribute(Case& c, const std::string& attribute, std::vector<double> values)
{
    c.stream.attributes.push_back({c.polymer.component, attribute, std::move(values)});
}

/// The reactor of a case with the library under test.
inline std::unique_ptr<BatchReactor> makeReactor(const Case& c, ReactorSettings settings = {})
{
    tool::LaidCase laid = tool::layCase(c);
    const simhost::Library lib = simhost::Library::open(QELT_LIBRARY_FILE_UNDER_TEST);
    return std::make_unique<BatchReactor>(batchSetupFromCase(c, std::move(laid), lib, settings));
}

/// Host index of a component of the case.
inline std::int64_t index(const Case& c, const std::string& name)
{
    for (std::size_t k = 0; k < c.components.size(); ++k)
        if (c.components[k].name == name) return static_cast<std::int64_t>(k + 1);
    return 0;
}

}  // namespace qelt::simulate::testing
