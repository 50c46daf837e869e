/*
 * Finds the plot script and a Python to run it, runs the pair on a CSV, and writes a run's files
 * together with its picture. The search tries candidate paths in order and settles on the first
 * readable one. runPlotScript starts the interpreter through runProgram, captures its standard
 * error and turns a failure into one exception. writeRunFiles builds on it: the picture is drawn
 * under a temporary name, the other files are written, and only then is the picture moved to its
 * final name.
 */
#include "simulate/plot.h"

#if defined(_WIN32)
#include <io.h>  // _waccess
#else
#include <unistd.h>  // access
#endif

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "library/library_path.h"
#include "simulate/process.h"
#include "text_path.h"

namespace qelt::simulate {

namespace {

std::string executableDir()
{
    try {
        return qelt::tool::utf8FromPath(qelt::tool::executableDirectory());
    } catch (const std::exception&) {
        // An unknown executable directory is no error: the candidates that depend on it are left
        // out.
        return {};
    }
}

bool readable(const std::string& path)
{
#if defined(_WIN32)
    return ::_waccess(qelt::tool::pathFromUtf8(path).c_str(), 4) == 0;
#else
    return ::access(path.c_str(), R_OK) == 0;
#endif
}

}  // namespace

std::vector<std::string> plotScriptCandidates()
{
    std::vector<std::string> out;
    const std::string dir = executableDir();
    if (!dir.empty()) {
        out.push_back(dir + "/plot_results.py");
        out.push_back(dir + "/../share/qelt/plot_results.py");
    }
#ifdef QELT_PLOT_SCRIPT_SOURCE
    out.push_back(QELT_PLOT_SCRIPT_SOURCE);
#endif
    return out;
}

std::string findPlotScript()
{
    std::string searched;
    for (const std::string& path : plotScriptCandidates()) {
        // A candidate that exists but can't be read is passed over like a missing one.
        if (readable(path)) return path;
        searched += "\n  " + path;
    }
    throw std::runtime_error("the plot script plot_results.py was not found; searched:" + searched);
}

std::string pythonInterpreter()
{
#if defined(_WIN32)
    return "python";  // python.exe on PATH
#else
#ifdef QELT_PYTHON_INTERPRETER
    // The path is fixed at build time and may be missing where the tool runs, so it is tested
    // first. The fallback has no slash, which makes runProgram look it up in PATH.
    if (::access(QELT_PYTHON_INTERPRETER, X_OK) == 0) return QELT_PYTHON_INTERPRETER;
#endif
    return "python3";
#endif
}

void runPlotScript(const std::string& script, const std::string& csvPath, const std::string& pngPath,
                   const std::string& python, const std::string& title, const std::vector<std::string>& extra)
{
    std::vector<std::string> args{python, script, csvPath, pngPath};
    if (!title.empty()) args.insert(args.end(), {"--title", title});
    args.insert(args.end(), extra.begin(), extra.end());
    std::string said;
    ProgramStreams streams;
    // Only standard error is captured; standard output stays this process's own.
    streams.errText = &said;
    bool notFound = false;
    ProgramEnding end;
    try {
        end = runProgram(args, streams, &notFound);
    } catch (const std::runtime_error& e) {
        // runProgram sets notFound before it throws, so a missing interpreter gets advice while
        // other start failures pass through unchanged.
        if (notFound)
            throw std::runtime_error("no Python to draw the plot with: " + python
                                     + " was not found (install Python with matplotlib, or leave out --plot)");
        throw;
    }
    if (end.exited && end.code == 0) {
        std::fputs(said.c_str(), stderr);
        return;
    }
    // The reason is the last line written: a Python traceback ends with the exception.
    std::string reason;
    // Trailing blanks and newlines are skipped first, or the last line would be empty. For
    // "Traceback\nValueError: bad\n", last is 24 and the newline before it is at 9, so 15
    // characters from 10 on are taken.
    std::size_t last = said.find_last_not_of(" \n\r\t");
    if (last != std::string::npos) {
        const std::size_t begin = said.rfind('\n', last);
        reason = said.substr(begin == std::string::npos ? 0 : begin + 1,
                             last + 1 - (begin == std::string::npos ? 0 : begin + 1));
        // The script's own name, 17 characters with colon and space, is dropped since the message
        // already says who failed.
        if (reason.rfind("plot_results.py: ", 0) == 0) reason.erase(0, 17);
    }
    const std::string why = reason.empty() ? std::string() : ": " + reason;
    if (end.exited)
        throw std::runtime_error("the plot script failed with exit status " + std::to_string(end.code) + why);
    throw std::runtime_error("the plot script was ended by signal " + std::to_string(end.code) + why);
}

void writeRunFiles(const ResultTable& table, const std::string& picture, const PlotRequest& plot,
                   const std::vector<std::pair<std::string, std::string>>& files)
{
    // Stays empty until a temporary picture has been named, so the handlers below know whether
    // there is one to remove.
    std::string drawn;
    if (!picture.empty()) {
        const std::string copy = newFileBeside(picture, ".csv");
        try {
            // Inside the try, so that the CSV copy is removed even when this name can't be made.
            drawn = newFileBeside(picture, ".png");
            std::ostringstream text;
            writeCsv(text, table);
            writeTextFile(copy, text.str());
            runPlotScript(plot.script, copy, drawn, plot.python, plot.title, plot.extra);
        } catch (...) {
            removeFile(copy);
            if (!drawn.empty()) removeFile(drawn);
            throw;
        }
        removeFile(copy);
    }
    try {
        writeTextFiles(files);
    } catch (...) {
        if (!drawn.empty()) removeFile(drawn);
        throw;
    }
    // Comes last, so a failed write above leaves an earlier picture untouched.
    if (!drawn.empty()) moveIntoPlace(drawn, picture);
}

}  // namespace qelt::simulate
