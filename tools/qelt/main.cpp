// qelt: run an ionic reaction set without the simulator.
//
//   qelt rates CASE.yaml [--format table|json|csv] [--library PATH]
//   qelt check CASE.yaml [--library PATH]
//   qelt simulate CASE.yaml --until TIME [--points N] [--out FILE] [--plot FILE] ...
//
// Every subcommand is registered from the list below (commands/commands.h). A subcommand does
// its work in its CLI11 callback and reports a failure by throwing; main prints the one message.
//
// Text inside the command is UTF-8, file names included (text_path.h). On Windows the entry
// point is wmain: the arguments arrive as UTF-16 and are made UTF-8 here, before CLI11 sees
// them, so that no argument passes through the ANSI code page.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>  // GetConsoleMode, SetConsoleOutputCP
#endif

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "case/case_error.h"
#include "commands/commands.h"
#include "text_path.h"

#ifndef QELT_VERSION
#define QELT_VERSION "unknown"
#endif

namespace {

using namespace qelt::tool;

/// The subcommands, in the order --help and the unknown-subcommand message name them.
void (*const kCommands[])(CLI::App&) = {registerRatesCommand, registerCheckCommand, registerSimulateCommand};

#if defined(_WIN32)

UINT consoleCodePageBefore = 0;

void restoreConsoleCodePage() { SetConsoleOutputCP(consoleCodePageBefore); }

/// The messages are UTF-8 (a file name in them, say); a console shows the bytes it is given in
/// its output code page, so while the command runs that is UTF-8, and what it was is restored
/// at exit (the console outlives the command). Only a console is touched: the code page changes
/// nothing in the bytes written to a file or a pipe, which are the message's UTF-8 either way.
void showUtf8InConsole()
{
    DWORD mode = 0;
    const bool console =
        GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) || GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
    if (!console) return;
    consoleCodePageBefore = GetConsoleOutputCP();
    if (consoleCodePageBefore == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    std::atexit(restoreConsoleCodePage);
}

#endif

int run(int argc, char** argv)
{
    CLI::App app{
        "qelt: run an ionic polymerization case (YAML) with the QELT kinetics library: its rates, "
        "a check of its input, or a run of its reactor and recipe over time"};
    app.set_version_flag("--version", std::string("qelt ") + QELT_VERSION);
    app.require_subcommand(1);
    // Options are --name on every platform; CLI11 would also read /name on Windows and take a
    // path like /data/case.yaml for an option. Set before the subcommands, which inherit it.
    app.allow_windows_style_options(false);
    for (auto registerCommand : kCommands) registerCommand(app);

    // A mistyped subcommand would otherwise read "A subcommand is required".
    if (argc > 1 && argv[1][0] != '-') {
        std::string names;
        bool known = false;
        for (const CLI::App* sub : app.get_subcommands({})) {
            names += (names.empty() ? "" : ", ") + sub->get_name();
            known = known || sub->get_name() == argv[1];
        }
        if (!known) {
            std::cerr << "qelt: error: unknown subcommand '" << argv[1] << "'; expected one of: " << names
                      << " (see qelt --help)\n";
            return 1;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse "successfully"; everything else is a usage error:
        // one line and exit status 1, like every other failure.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::cerr << "qelt: error: " << e.what() << " (see qelt --help)\n";
        return 1;
    } catch (const CaseError& e) {
        std::fflush(stdout);
        std::cerr << e.where().file;
        if (e.where().line > 0) std::cerr << ':' << e.where().line << ':' << e.where().column;
        std::cerr << ": error: " << e.text() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << "qelt: error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

#if defined(_WIN32)

int wmain(int argc, wchar_t** wideArgv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(utf8FromWide(wideArgv[i]));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    showUtf8InConsole();
    return run(argc, argv.data());
}

#else

int main(int argc, char** argv) { return run(argc, argv); }

#endif
