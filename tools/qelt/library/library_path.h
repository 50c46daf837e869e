// Finding the kinetics library the qelt command runs.
#pragma once

#include <filesystem>
#include <string>

namespace qelt::tool {

/// The directory of the running executable (from /proc/self/exe; GetModuleFileNameW on
/// Windows), as the path itself: a folder named outside the ANSI code page stays intact.
std::filesystem::path executableDirectory();

/// The library to load, as UTF-8 text (what simhost::Library::open takes). A requested path
/// (UTF-8) is used as given (made absolute) and must name an existing file. Without one: the
/// libqelt.so built beside this executable in the build tree, or the one installed beside it
/// (the install's library directory). Throws std::runtime_error naming the places it looked.
std::string resolveLibraryPath(const std::string& requested);

}  // namespace qelt::tool
