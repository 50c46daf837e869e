// Runs plot_results.py on a results CSV. The script is started as python3 with an argument
// vector (posix_spawnp); no shell sees the file names.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "simulate/output.h"

namespace qelt::simulate {

/// Where the plot script is looked for, in order: beside the running executable, in
/// ../share/qelt relative to it (an installed tool), and the source tree the tool was built from.
std::vector<std::string> plotScriptCandidates();
/// The first candidate that exists; throws std::runtime_error listing the places searched.
std::string findPlotScript();

/// The python3 that the build found with matplotlib's Debian package (/usr/bin/python3 first),
/// or plain "python3", looked up in PATH.
std::string pythonInterpreter();

/// Runs `python3 script csvPath pngPath [--title title] extra...` and waits for it; `extra`
/// holds further options of the script (the charges and feed windows to mark). Throws
/// std::runtime_error when it cannot be started or does not exit with status 0; the message
/// carries the last line the script wrote to standard error (its reason), so that a failure is
/// one message. What a successful script writes there is passed on.
void runPlotScript(const std::string& script, const std::string& csvPath, const std::string& pngPath,
                   const std::string& python = pythonInterpreter(), const std::string& title = "",
                   const std::vector<std::string>& extra = {});

/// How the picture of a run is drawn: the script, the python3 that runs it, the title and the
/// script's further arguments (plotMarks).
struct PlotRequest {
    std::string script;
    std::string python;
    std::string title;
    std::vector<std::string> extra;
};

/// Writes a run's files: the picture (when `picture` names one) drawn into a new file beside it
/// from a private copy of `table` beside it too, then each of `files` (path, content) with
/// writeTextFiles, and the picture renamed into place last. A failure leaves every target as it
/// was, or removes what this run already wrote (writeTextFiles).
void writeRunFiles(const ResultTable& table, const std::string& picture, const PlotRequest& plot,
                   const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace qelt::simulate
