// What the library's messages mean for a command: a message whose first line begins with
// "**ERROR" is of error severity and fails `qelt check` and `qelt simulate` (after it has been
// shown), with one exception the tool can explain. The library checks the INIT-DISSOC
// stoichiometry (the associated initiator's molecular weight against the order times the
// initiator's) for every pair of associated initiator and initiator, also for a pair that no
// init-dissoc reaction joins, whose order is 0: such a pair is always reported, by design. The
// case reader checks the pairs that a reaction joins itself (with the file, line and column),
// so a report that the pairs without a reaction explain is shown as a note instead.
#pragma once

#include "case/case.h"

#include <string>
#include <utility>
#include <vector>

namespace qelt::tool {

/// Whether a library line opens a message of error severity: after its indentation it begins
/// with "**ERROR".
bool isErrorLine(const std::string& line);

/// The pairs (associated initiator, initiator) of the case that no init-dissoc reaction joins.
std::vector<std::pair<std::string, std::string>> pairsWithoutInitDissoc(const Case& c);

struct LibraryVerdict {
    std::vector<std::string> errors;  ///< the first line of each error message
    std::vector<std::string> notes;   ///< what the tool says about the reports it explains
};

/// Sorts the library's lines (as it wrote them, or once each) into errors and explained notes.
LibraryVerdict judgeLibraryMessages(const Case& c, const std::vector<std::string>& lines);

}  // namespace qelt::tool
