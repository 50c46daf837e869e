#include "simulate/plot.h"

#include <spawn.h>     // posix_spawnp
#include <sys/wait.h>  // waitpid
#include <unistd.h>    // readlink, access

#include <cerrno>
#include <cstdio>
#include <memory>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace qelt::simulate {

namespace {

std::string executableDir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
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
        if (::access(path.c_str(), R_OK) == 0) return path;
        searched += "\n  " + path;
    }
    throw std::runtime_error("the plot script plot_results.py was not found; searched:" + searched);
}

std::string pythonInterpreter()
{
#ifdef QELT_PYTHON_INTERPRETER
    if (::access(QELT_PYTHON_INTERPRETER, X_OK) == 0) return QELT_PYTHON_INTERPRETER;
#endif
    return "python3";
}

void runPlotScript(const std::string& script, const std::string& csvPath, const std::string& pngPath,
                   const std::string& python, const std::string& title, const std::vector<std::string>& extra)
{
    std::string prog = python;
    std::vector<std::string> args{prog, script, csvPath, pngPath};
    if (!title.empty()) args.insert(args.end(), {"--title", title});
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The script's standard error goes to an anonymous file, read back when it has ended.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> errors(std::tmpfile(), &std::fclose);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errors) posix_spawn_file_actions_adddup2(&actions, ::fileno(errors.get()), STDERR_FILENO);
    pid_t pid = 0;
    // A name without a slash is looked up in PATH; a path is run as it stands.
    const int rc = prog.find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ)
                       : ::posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + prog + ": " + std::strerror(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(std::string("waiting for python3: ") + std::strerror(errno));
    }

    std::string said;
    if (errors) {
        std::rewind(errors.get());
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, errors.get())) > 0;) said.append(buf, n);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::fputs(said.c_str(), stderr);
        return;
    }
    // The reason is the last line written: a Python traceback ends with the exception.
    std::string reason;
    std::size_t end = said.find_last_not_of(" \n\r\t");
    if (end != std::string::npos) {
        const std::size_t begin = said.rfind('\n', end);
        reason = said.substr(begin == std::string::npos ? 0 : begin + 1, end + 1 - (begin == std::string::npos ? 0 : begin + 1));
        if (reason.rfind("plot_results.py: ", 0) == 0) reason.erase(0, 17);
    }
    const std::string why = reason.empty() ? std::string() : ": " + reason;
    if (WIFEXITED(status))
        throw std::runtime_error("the plot script failed with exit status " + std::to_string(WEXITSTATUS(status)) + why);
    throw std::runtime_error("the plot script was ended by signal " + std::to_string(WTERMSIG(status)) + why);
}

}  // namespace qelt::simulate
