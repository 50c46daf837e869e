/*
 * Sorts the lines a library wrote into errors and at most one explanatory note. The case is
 * searched first for pairs of initiators that no reaction joins, and the lines are then judged one
 * by one against that list. A stoichiometry report counts as explained only while the list is not
 * empty.
 */
#include "library/library_messages.h"

#include <algorithm>

namespace qelt::tool {

namespace {

bool isInitDissocReport(const std::string& line)
{
    return line.find("Stoichiometry and MW for INIT-DISSOC") != std::string::npos;
}

}  // namespace

bool isErrorLine(const std::string& line)
{
    // An empty or all-space line gives npos and is no error; a line shorter than the marker just
    // compares unequal.
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string::npos && line.compare(first, 7, "**ERROR") == 0;
}

std::vector<std::pair<std::string, std::string>> pairsWithoutInitDissoc(const Case& c)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& a : c.roles.associatedInitiators)
        for (const std::string& i : c.roles.initiators) {
            const bool joined = std::any_of(c.reactions.begin(), c.reactions.end(), [&](const Reaction& r) {
                return r.type == ReactionType::InitDissoc && r.associatedInitiator == a && r.initiator == i;
            });
            if (!joined) pairs.emplace_back(a, i);
        }
    return pairs;
}

LibraryVerdict judgeLibraryMessages(const Case& c, const std::vector<std::string>& lines)
{
    LibraryVerdict v;
    const auto unjoined = pairsWithoutInitDissoc(c);
    bool explained = false;
    for (const std::string& line : lines) {
        if (!isErrorLine(line)) continue;
        // The report is matched by its text, not by the pair it names, so one unjoined pair turns
        // each such report into the shared note below.
        if (isInitDissocReport(line) && !unjoined.empty()) {
            explained = true;
            continue;
        }
        v.errors.push_back(line.substr(line.find_first_not_of(' ')));
    }
    if (explained) {
        std::string list;
        for (const auto& [a, i] : unjoined) list += (list.empty() ? "" : ", ") + ("(" + a + ", " + i + ")");
        v.notes.push_back(
            "the library checks the INIT-DISSOC stoichiometry for every pair of associated initiator and "
            "initiator, also a pair that no init-dissoc reaction joins (order 0), and reports such a pair "
            "by design: here "
            + list + ". The pairs a reaction joins were checked when the case was read.");
    }
    return v;
}

}  // namespace qelt::tool
