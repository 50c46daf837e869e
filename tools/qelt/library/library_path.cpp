// Resolution of the kinetics library relative to the executable's own path.
#include "library/library_path.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>  // GetModuleFileNameW
#endif

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "text_path.h"

// Set by the build: the library's file name as the loader wants it (the soname), the path
// from the installed executable's directory to the installed library directory, and from
// this executable's build directory to the library's build directory.
#ifndef QELT_LIBRARY_FILE
#define QELT_LIBRARY_FILE "libqelt.so"
#endif
#ifndef QELT_INSTALL_LIBDIR_FROM_BINDIR
#define QELT_INSTALL_LIBDIR_FROM_BINDIR "../lib"
#endif
#ifndef QELT_BUILD_LIBDIR_FROM_TOOLDIR
#define QELT_BUILD_LIBDIR_FROM_TOOLDIR "."
#endif

namespace fs = std::filesystem;

namespace qelt::tool {

fs::path executableDirectory()
{
#if defined(_WIN32)
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            throw std::runtime_error("cannot find the running executable (error " + std::to_string(GetLastError())
                                     + ")");
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return fs::path(buf).parent_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("cannot find the running executable: " + ec.message());
    return exe.parent_path();
#endif
}

std::string resolveLibraryPath(const std::string& requested)
{
    std::error_code ec;
    if (!requested.empty()) {
        const fs::path p = fs::absolute(pathFromUtf8(requested), ec);
        if (ec || !fs::is_regular_file(p, ec)) throw std::runtime_error("library file not found: " + requested);
        return utf8FromPath(p.lexically_normal());
    }
    const fs::path dir = executableDirectory();
    const std::vector<fs::path> candidates{
        dir / QELT_LIBRARY_FILE,
        dir / QELT_INSTALL_LIBDIR_FROM_BINDIR / QELT_LIBRARY_FILE,
        dir / QELT_BUILD_LIBDIR_FROM_TOOLDIR / QELT_LIBRARY_FILE,
    };
    std::string looked;
    for (const auto& c : candidates) {
        const fs::path p = c.lexically_normal();
        if (fs::is_regular_file(p, ec)) return utf8FromPath(p);
        looked += (looked.empty() ? "" : ", ") + utf8FromPath(p);
    }
    throw std::runtime_error("no kinetics library beside the qelt command (looked for " + looked
                             + "); name one with --library PATH");
}

}  // namespace qelt::tool
