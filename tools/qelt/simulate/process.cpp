#include "simulate/process.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>     // O_WRONLY, O_CREAT, O_TRUNC
#include <spawn.h>     // posix_spawnp
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // STDERR_FILENO
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(_WIN32)
#include "text_path.h"
#endif

#if !defined(_WIN32)
extern char** environ;
#endif

namespace qelt::simulate {

namespace {

// The flag is optional, so every write goes through this null check.
void setNotFound(bool* notFound, bool value)
{
    if (notFound) *notFound = value;
}

}  // namespace

#if defined(_WIN32)

namespace {

/// One argument quoted for a Windows command line, by the rules the C runtimes and
/// CommandLineToArgvW read it back with: in double quotes, the backslashes before a quote doubled.
std::string quoted(const std::string& arg)
{
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char ch : arg) {
        // Backslashes are held back until the next character shows whether they precede a quote.
        if (ch == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: one
        // backslash and a quote come out as three backslashes and a quote. Before other characters
        // they are copied unchanged.
        out.append(ch == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += ch;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

/// A handle the child inherits: a file by path (UTF-8), or an anonymous temporary file. The W
/// forms throughout: the temporary directory, like any path, may lie outside the ANSI code page
/// (a user's profile named Jürgen on a system whose code page has no ü, say).
HANDLE inheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!path.empty())
        return CreateFileW(tool::pathFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, dir) || !GetTempFileNameW(dir, L"qlt", 0, name)) return INVALID_HANDLE_VALUE;
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

std::string windowsCommandLine(const std::vector<std::string>& args)
{
    std::string line;
    // An empty first argument still yields a pair of quotes, so line is non-empty from then on and
    // the separator is not lost.
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + quoted(a);
    return line;
}

ProgramEnding runProgram(const std::vector<std::string>& args, const ProgramStreams& streams, bool* notFound)
{
    setNotFound(notFound, false);
    // UTF-16, so that the child's wide arguments (wmain, CommandLineToArgvW, Python's sys.argv)
    // are the names as given, whatever the ANSI code page.
    std::wstring commandLine = tool::wideFromUtf8(windowsCommandLine(args));

    HANDLE out = streams.outFile.empty() ? INVALID_HANDLE_VALUE : inheritableFile(streams.outFile);
    HANDLE err = streams.errText ? inheritableFile("")
                                 : (streams.errFile.empty() ? INVALID_HANDLE_VALUE : inheritableFile(streams.errFile));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out != INVALID_HANDLE_VALUE ? out : GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = err != INVALID_HANDLE_VALUE ? err : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
    const DWORD error = started ? 0 : GetLastError();
    if (started) {
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    DWORD code = 0;
    if (started) {
        GetExitCodeProcess(child.hProcess, &code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) {
        if (started && streams.errText) {
            SetFilePointer(err, 0, nullptr, FILE_BEGIN);
            char buf[4096];
            DWORD n = 0;
            while (ReadFile(err, buf, sizeof buf, &n, nullptr) && n > 0) streams.errText->append(buf, n);
        }
        CloseHandle(err);
    }
    if (!started) {
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        setNotFound(notFound, missing);
        throw std::runtime_error(
            "cannot start " + args[0] + ": "
            + (missing ? std::string("no such program") : "Windows error " + std::to_string(error)));
    }
    return {true, static_cast<int>(code)};
}

#else

ProgramEnding runProgram(const std::vector<std::string>& args, const ProgramStreams& streams, bool* notFound)
{
    setNotFound(notFound, false);
    // The spawn call wants mutable char pointers. They point into these strings, so copy must stay
    // unchanged and alive until the child has been started.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string& prog = args[0];

    // A captured standard error goes to an anonymous file, read back when the program has ended.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> errors(streams.errText ? std::tmpfile() : nullptr, &std::fclose);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!streams.outFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    if (errors)
        posix_spawn_file_actions_adddup2(&actions, ::fileno(errors.get()), STDERR_FILENO);
    else if (!streams.errFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = 0;
    // A name without a slash is looked up in PATH; a path is run as it stands.
    const int rc = prog.find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ)
                       : ::posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        setNotFound(notFound, rc == ENOENT);
        throw std::runtime_error("cannot start " + prog + ": " + std::strerror(rc));
    }
    int status = 0;
    // A signal handled by this process can interrupt the wait with EINTR; the child is still
    // running then, so the wait is repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waiting for " + prog + ": " + std::strerror(errno));
    }
    if (errors) {
        // The duplicated descriptor shares its offset with this stream, so reading has to go back
        // to the start.
        std::rewind(errors.get());
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, errors.get())) > 0;) streams.errText->append(buf, n);
    }
    // An exit with 3 gives {true, 3}; an end by signal 9 gives {false, 9}.
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
    return {false, WTERMSIG(status)};
}

#endif

}  // namespace qelt::simulate
