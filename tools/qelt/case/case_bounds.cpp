// Checks of a case as a whole, made while it is read and before any of it is laid out: the size
// its layout in the host stand-in would take, from its counts alone, and the rate constant of
// every reaction at the stream temperature. Each refusal names the count or value that causes
// it, at its line and column.
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "case/layout_counts.h"
#include "case/limits.h"
#include "case/rate_parameters.h"
#include "case/section_readers.h"
#include "core/arrhenius.h"
#include "qelt/simhost.h"

namespace qelt::tool {

namespace {

namespace sh = qelt::simhost;

/// Why a layout of these counts cannot be made, or empty when it can.
std::string layoutProblem(const sh::LayoutCounts& n)
{
    const sh::LayoutSize size = sh::layoutSize(n);
    if (size.storeWords() > sh::storeCapacity())
        return "its reaction paragraph and polymer records need " + std::to_string(size.storeWords())
               + " words of the host stand-in's word store, which holds " + std::to_string(sh::storeCapacity());
    if (size.bytes() > limits::kLayoutBytes) {
        char gib[32];
        std::snprintf(gib, sizeof gib, "%.3g", static_cast<double>(size.bytes()) / static_cast<double>(1 << 30));
        return std::string("its layout and the arrays of one kinetics call would take ") + gib
               + " GiB, more than the 1 GiB a case may take";
    }
    return "";
}

/// A count that can be made smaller, the node that gives it and how it reads in a message.
struct Count {
    const Node* node;
    std::function<void(sh::LayoutCounts&)> reduce;
    std::function<std::string(const sh::LayoutCounts&)> name;
};

std::string plural(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void checkLayoutSize(const Node& root, const Scope& s)
{
    const sh::LayoutCounts n = layoutCountsOf(s.c);
    const std::string problem = layoutProblem(n);
    if (problem.empty()) return;

    // The count to name is the one whose reduction to its least shrinks the layout the most.
    const Node* polymer = root.find("polymer");
    const Node* roles = root.find("roles");
    const auto roleList = [&](const char* key) { return roles ? roles->find(key) : nullptr; };
    const std::vector<Count> counts{
        {polymer ? polymer->find("site-types") : nullptr, [](auto& c) { c.siteTypes = 1; },
         [](const auto& c) { return plural(c.siteTypes, "site type", "site types"); }},
        {root.find("components"), [](auto& c) { c.components = 1; },
         [](const auto& c) { return plural(c.components, "component", "components"); }},
        {polymer ? polymer->find("segments") : nullptr, [](auto& c) { c.polymerSegments = 1; },
         [](const auto& c) { return plural(c.polymerSegments, "polymer segment", "polymer segments"); }},
        {roleList("monomers"), [](auto& c) { c.monomers = 0; },
         [](const auto& c) { return plural(c.monomers, "monomer", "monomers"); }},
        {roleList("initiators"), [](auto& c) { c.inits = 0; },
         [](const auto& c) { return plural(c.inits, "initiator", "initiators"); }},
        {roleList("co-initiators"), [](auto& c) { c.coInits = 0; },
         [](const auto& c) { return plural(c.coInits, "co-initiator", "co-initiators"); }},
        {roleList("exchange-agents"), [](auto& c) { c.exchAgents = 0; },
         [](const auto& c) { return plural(c.exchAgents, "exchange agent", "exchange agents"); }},
        {root.find("reactions"), [](auto& c) { c.endExchange = c.agentConversion = c.transferMonomerSite = 0; },
         [](const auto& c) {
             return plural(c.endExchange + c.agentConversion + c.transferMonomerSite, "listed reaction",
                           "listed reactions")
                    + " (end-exchange, agent-site-conversion, transfer-to-monomer-site)";
         }},
    };
    const Count* blamed = nullptr;
    std::int64_t smallest = sh::layoutSize(n).bytes();
    for (const Count& k : counts) {
        if (!k.node) continue;
        sh::LayoutCounts reduced = n;
        k.reduce(reduced);
        const std::int64_t bytes = sh::layoutSize(reduced).bytes();
        if (bytes < smallest) smallest = bytes, blamed = &k;
    }
    const Node& at = blamed ? *blamed->node : root;
    const std::string what = blamed ? blamed->name(n) : "the counts of the case";
    s.in.fail(at, "the case is too large to lay out with " + what + ": " + problem +
                      " (the tables grow with site types times components squared, coupling's with site types "
                      "cubed)");
}

std::optional<RateConstantExcess> excessiveRateConstant(const Case& c, double temperature)
{
    const double x = 1.0 / temperature;
    for (std::size_t i = 0; i < c.reactions.size(); ++i) {
        const Reaction& r = c.reactions[i];
        const double y = x - 1.0 / referenceTemperature(r);
        for (const bool reverse : {false, true}) {
            const RateConstant& k = reverse ? r.reverse : r.forward;
            const double value = rateConstantAt(r, reverse, temperature);
            if (!(value <= limits::kLargestReal))
                return RateConstantExcess{i, reverse, value, arrhenius::exponent(k.E, y) > 0};
        }
    }
    return std::nullopt;
}

std::string describe(const RateConstantExcess& x, const Case& c)
{
    const Reaction& r = c.reactions[x.reaction];
    char value[64];
    if (std::isfinite(x.value))
        std::snprintf(value, sizeof value, "%g", x.value);
    else
        std::snprintf(value, sizeof value, "not finite (the exponential overflows)");
    return std::string("the ") + (x.reverse ? "reverse " : "") + "rate constant of the " + reactionTypeName(r.type)
           + " reaction at line " + std::to_string(r.where.line) + ", k0 exp(-E/R (1/T - 1/Tref)), is " + value
           + "; the host holds values up to 1e35";
}

void checkRateConstants(const Node& root, const Scope& s)
{
    const auto problem = rateConstantProblem(s.c);
    const Node* list = root.find("reactions");
    if (!problem || !list || problem->reaction >= list->items.size()) return;
    // At the E that makes the exponential large, or else at the k0.
    const Node& n = list->items[problem->reaction];
    const Node* map = problem->reverse ? n.find("reverse") : &n;
    const Node* e = map ? map->find("E") : nullptr;
    const Node* k0 = map ? map->find("k0") : nullptr;
    const Node& where = problem->largeExponent && e ? *e : k0 ? *k0 : n;
    s.in.fail(where, problem->text);
}

}  // namespace qelt::tool
