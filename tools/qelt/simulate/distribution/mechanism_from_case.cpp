/*
 * Translates a case's reaction list into the index-based tables of a Mechanism. One pass over the
 * reactions turns the site numbers and component names of each into zero-based indices, pairs them
 * with rate constants, and files the result in the table for its reaction type. Lookup failures
 * throw, so a caller gets either a complete mechanism or an exception. Segment weights are
 * produced separately, in the same segment order that the mechanism's indices use.
 */
#include "mechanism_from_case.h"

#include "case/rate_parameters.h"

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

namespace qelt::simulate::distribution {

namespace {

using tool::Reaction;
using tool::ReactionType;

// Resolves a reaction's names and site numbers to zero-based indices. It holds a reference to the
// case, which must outlive it.
class Roles {
public:
    explicit Roles(const tool::Case& c) : case_(c) {}

    // Site types are numbered from 1 in the case and from 0 in the mechanism: with nSite = 2,
    // types 1 and 2 give 0 and 1, while 0 and 3 throw. The range test comes before the cast, so a
    // zero or negative number cannot wrap to a huge index.
    std::size_t site(std::int64_t s, const Reaction& r) const
    {
        if (s < 1 || s > case_.polymer.nSite)
            throw std::invalid_argument(context(r) + "site type " + std::to_string(s) + " is outside 1.."
                                        + std::to_string(case_.polymer.nSite));
        return static_cast<std::size_t>(s - 1);
    }
    std::size_t monomer(const std::string& name, const Reaction& r) const
    {
        for (std::size_t l = 0; l < case_.roles.monomers.size(); ++l)
            if (case_.roles.monomers[l].monomer == name) return l;
        throw std::invalid_argument(context(r) + "'" + name + "' is not a monomer of the reaction set");
    }
    // Searches the same list as monomer(), by the other name of each pair, so a monomer and its
    // segment share one index. If a name occurs twice, the first position wins.
    std::size_t segment(const std::string& name, const Reaction& r) const
    {
        for (std::size_t l = 0; l < case_.roles.monomers.size(); ++l)
            if (case_.roles.monomers[l].segment == name) return l;
        throw std::invalid_argument(context(r) + "'" + name + "' is not a segment of the reaction set");
    }
    // The index is the position in the given role list, so it has meaning only together with that
    // list. The role text, article included, goes straight into the error message.
    std::size_t member(const std::vector<std::string>& list, const std::string& name, const char* role,
                       const Reaction& r) const
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == name) return i;
        throw std::invalid_argument(context(r) + "'" + name + "' is not " + role + " of the reaction set");
    }

private:
    static std::string context(const Reaction& r)
    {
        // A line number of zero or less means no source position, and the message then starts
        // without a file prefix.
        std::string where = r.where.line > 0 ? r.where.file + ":" + std::to_string(r.where.line) + ": " : "";
        return where + "in a " + tool::reactionTypeName(r.type) + " reaction: ";
    }
    const tool::Case& case_;
};

// Keeps one entry per table element, the later reaction replacing the earlier one.
template <class Entry, class Key>
class Placed {
public:
    explicit Placed(std::vector<Entry>& list) : list_(list) {}
    // A replaced entry keeps the position of its first occurrence: putting keys A, B, A leaves two
    // entries, the second A followed by B. Positions are stored rather than pointers because
    // push_back may reallocate the list. Nothing else may insert into or reorder the list while
    // this object is in use, or the stored positions go stale.
    void put(const Key& key, const Entry& e)
    {
        auto it = where_.find(key);
        if (it == where_.end()) {
            where_.emplace(key, list_.size());
            list_.push_back(e);
        } else {
            list_[it->second] = e;
        }
    }

private:
    std::vector<Entry>& list_;
    std::map<Key, std::size_t> where_;
};

using Key2 = std::tuple<std::size_t, std::size_t>;
using Key3 = std::tuple<std::size_t, std::size_t, std::size_t>;
using Key4 = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>;

// Both directions of a reaction get the reference temperature of that one reaction.
RateConstant constant(const tool::RateConstant& k, const Reaction& r)
{
    return RateConstant{k.k0, k.E, tool::referenceTemperature(r)};
}

}  // namespace

Mechanism mechanismFromCase(const tool::Case& c)
{
    Mechanism m;
    const tool::Roles& roles = c.roles;
    // A negative site count becomes 0 instead of wrapping in the unsigned conversion; site() then
    // rejects every site number.
    m.nSite = c.polymer.nSite > 0 ? static_cast<std::size_t>(c.polymer.nSite) : 0;
    // Each monomer role carries one segment, so this count bounds segment and monomer indices
    // alike.
    m.nSeg = roles.monomers.size();
    m.nInit = roles.initiators.size();
    m.nExchAgent = roles.exchangeAgents.size();
    m.nTransAgent = roles.transferAgents.size();
    m.nTermAgent = roles.terminatingAgents.size();
    const Roles ix(c);

    // Each Placed writes directly into a vector of m, so m is filled as the loop runs and needs no
    // final copy step.
    Placed<Mechanism::DirectInitiation, Key3> direct(m.directInitiation);
    Placed<Mechanism::SiteSpeciesInitiation, Key2> p0(m.initiationP0), pt0(m.initiationPT0);
    Placed<Mechanism::EndWithMonomer, Key3> prop(m.propagation), transMon(m.transferToMonomer);
    Placed<Mechanism::SpontaneousTransfer, Key2> spont(m.spontaneousTransfer);
    Placed<Mechanism::TerminationCion, Key2> termCion(m.terminationCion);
    Placed<Mechanism::EndWithAgent, Key3> transAgent(m.transferToAgent), termAgent(m.terminationByAgent);
    Placed<Mechanism::Association, Key2> assoc(m.association);
    Placed<Mechanism::SiteConversion, Key3> siteConv(m.siteConversion);
    Placed<Mechanism::AgentConversion, Key4> agentConv(m.agentConversion);
    Placed<Mechanism::EndExchange, Key4> endExch(m.endExchange);
    Placed<Mechanism::TransferMonomerSite, Key4> transMonSite(m.transferMonomerSite);
    Placed<Mechanism::Coupling, Key3> coupl(m.coupling);

    // The order of the reactions matters: it sets the order of entries in each table and decides
    // which of two reactions for the same element prevails.
    for (const Reaction& r : c.reactions) {
        // The reverse constant is formed for every reaction, but just the association, conversion
        // and coupling entries store it.
        const RateConstant k = constant(r.forward, r), kr = constant(r.reverse, r);
        switch (r.type) {
        case ReactionType::InitDissoc:
        case ReactionType::IonFormation: break;  // small species only
        case ReactionType::DirectInitiation: {
            const std::size_t s = ix.site(r.site, r), j = ix.member(roles.initiators, r.initiator, "an initiator", r),
                              l = ix.monomer(r.monomer, r);
            direct.put({s, j, l}, {s, j, l, k});
            break;
        }
        case ReactionType::InitiationP0:
        case ReactionType::InitiationPT0: {
            const std::size_t s = ix.site(r.site, r), l = ix.monomer(r.monomer, r);
            (r.type == ReactionType::InitiationP0 ? p0 : pt0).put({s, l}, {s, l, k});
            break;
        }
        case ReactionType::Propagation:
        case ReactionType::TransferToMonomer: {
            // Example: site type 1, the second monomer's segment and the first monomer give the
            // key (0, 1, 0).
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r), l = ix.monomer(r.monomer, r);
            (r.type == ReactionType::Propagation ? prop : transMon).put({s, t, l}, {s, t, l, k});
            break;
        }
        case ReactionType::SpontaneousTransfer: {
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r);
            spont.put({s, t}, {s, t, k});
            break;
        }
        case ReactionType::TerminationCion: {
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r);
            // withCion is stored but is not part of the key, so two reactions for the same site
            // and segment that differ in it share one entry, and the later one's flag stands.
            termCion.put({s, t}, {s, t, k, r.withCion});
            break;
        }
        case ReactionType::TransferToAgent:
        case ReactionType::TerminationAgent: {
            const bool transfer = r.type == ReactionType::TransferToAgent;
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r);
            // The two kinds of agent are numbered in separate lists, so index 0 names different
            // agents in the two tables.
            const std::size_t g = transfer ? ix.member(roles.transferAgents, r.agent, "a transfer agent", r)
                                           : ix.member(roles.terminatingAgents, r.agent, "a terminating agent", r);
            (transfer ? transAgent : termAgent).put({s, t, g}, {s, t, g, k, r.agentOrder});
            break;
        }
        case ReactionType::Association: {
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r);
            assoc.put({s, t}, {s, t, k, kr});
            break;
        }
        case ReactionType::SiteConversion: {
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r), b = ix.site(r.toSite, r);
            siteConv.put({s, t, b}, {s, t, b, k, kr, r.withCion});
            break;
        }
        case ReactionType::AgentSiteConversion: {
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r), b = ix.site(r.toSite, r);
            const std::size_t g = ix.member(roles.exchangeAgents, r.agent, "an exchange agent", r);
            agentConv.put({s, t, b, g}, {s, t, b, g, k, kr, r.formsP0});
            break;
        }
        case ReactionType::EndExchange: {
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r);
            // The partner chain end is resolved like the first one. The key is ordered: swapping
            // the two ends makes a different entry.
            const std::size_t b = ix.site(r.partnerSite, r), u = ix.segment(r.partnerSegment, r);
            endExch.put({s, t, b, u}, {s, t, b, u, k});
            break;
        }
        case ReactionType::TransferToMonomerSite: {
            const std::size_t s = ix.site(r.site, r), t = ix.segment(r.segment, r), b = ix.site(r.toSite, r);
            const std::size_t l = ix.monomer(r.monomer, r);
            transMonSite.put({s, t, b, l}, {s, t, b, l, k});
            break;
        }
        case ReactionType::Coupling: {
            // Coupling involves no segment: the key is the two reacting sites and the resulting
            // site, in that order, so (0, 1, q) and (1, 0, q) are separate entries.
            const std::size_t a = ix.site(r.site, r), b = ix.site(r.partnerSite, r), q = ix.site(r.toSite, r);
            coupl.put({a, b, q}, {a, b, q, k, kr});
            break;
        }
        }
    }
    return m;
}

std::vector<double> segmentMolWeights(const tool::Case& c)
{
    std::vector<double> mw;
    for (const auto& role : c.roles.monomers) {
        const tool::Component* comp = c.findComponent(role.segment);
        // A missing component throws rather than being skipped, since a gap would shift the
        // weights of all later segments away from their indices.
        if (!comp) throw std::invalid_argument("segment '" + role.segment + "' is not a component of the case");
        mw.push_back(comp->molWeight);
    }
    return mw;
}

}  // namespace qelt::simulate::distribution
