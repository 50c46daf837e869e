// The counts of a case that fix the size of its layout in the host stand-in.
#include "case/layout_counts.h"

#include <cstdint>
#include <limits>

namespace qelt::tool {

namespace sh = qelt::simhost;

sh::LayoutCounts layoutCountsOf(const Case& c)
{
    sh::LayoutCounts n;
    n.components = static_cast<std::int64_t>(c.components.size());
    n.siteTypes = c.polymer.nSite;
    n.polymerSegments = static_cast<std::int64_t>(c.polymer.segments.size());
    n.assocInits = static_cast<std::int64_t>(c.roles.associatedInitiators.size());
    n.inits = static_cast<std::int64_t>(c.roles.initiators.size());
    n.coInits = static_cast<std::int64_t>(c.roles.coInitiators.size());
    n.monomers = static_cast<std::int64_t>(c.roles.monomers.size());
    n.exchAgents = static_cast<std::int64_t>(c.roles.exchangeAgents.size());
    n.transAgents = static_cast<std::int64_t>(c.roles.transferAgents.size());
    n.termAgents = static_cast<std::int64_t>(c.roles.terminatingAgents.size());
    for (const Reaction& r : c.reactions) {
        if (r.type == ReactionType::EndExchange) ++n.endExchange;
        if (r.type == ReactionType::AgentSiteConversion) ++n.agentConversion;
        if (r.type == ReactionType::TransferToMonomerSite) ++n.transferMonomerSite;
    }
    // The attribute section: the polymer's attributes, and the per-site ones of each initiator.
    // Site types beyond what the store holds refuse the case anyway; their attribute lengths
    // are not formed (their products could overflow).
    if (n.siteTypes > sh::storeCapacity()) {
        n.attributeValues = std::numeric_limits<std::int64_t>::max();
        return n;
    }
    std::int64_t values = 0;
    auto add = [&values](std::int64_t v) {
        if (__builtin_add_overflow(values, v, &values)) values = std::numeric_limits<std::int64_t>::max();
    };
    for (const auto& a : c.polymer.attributes)
        if (const auto shape = attributeShape(a)) add(attributeLength(*shape, n.polymerSegments, n.siteTypes));
    for (std::size_t k = 0; k < c.roles.initiators.size() * initiatorAttributes().size(); ++k) add(n.siteTypes);
    n.attributeValues = values;
    return n;
}

}  // namespace qelt::tool
