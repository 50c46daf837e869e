// Starting a program with an argument vector (never through a shell) and waiting for it:
// posix_spawn on Linux, CreateProcess on Windows. The plot script runs through it.
#pragma once

#include <string>
#include <vector>

namespace qelt::simulate {

/// Where a program's standard output and error go: a file by path (created or truncated), or,
/// for the error, a string filled when the program has ended; neither: this process's own.
struct ProgramStreams {
    std::string outFile;
    std::string errFile;
    std::string* errText = nullptr;  ///< takes precedence over errFile
};

/// How a program ended: exited with `code`, or (Linux) ended by signal `code`.
struct ProgramEnding {
    bool exited = true;
    int code = 0;
};

/// Runs args[0] with the arguments args[1..] (UTF-8 text, file names included) and waits for
/// it. A bare name is looked up in PATH.
/// Throws std::runtime_error when it cannot be started, saying why; `notFound` is set when
/// the reason is that the program does not exist.
ProgramEnding runProgram(const std::vector<std::string>& args, const ProgramStreams& streams, bool* notFound = nullptr);

#if defined(_WIN32)
/// The Windows command line of args: each one in double quotes, by the rules the C runtimes
/// and CommandLineToArgvW read it back with (runProgram starts its programs with it, as UTF-16).
std::string windowsCommandLine(const std::vector<std::string>& args);
#endif

}  // namespace qelt::simulate
