// Finding the kinetics library the qelt command runs.
#pragma once

#include <string>

namespace qelt::tool {

/// The directory of the running executable (from /proc/self/exe; GetModuleFileName on Windows).
std::string executableDirectory();

/// The library to load. A requested path is used as given (made absolute) and must name an
/// existing file. Without one: the libqelt.so built beside this executable in the build tree,
/// or the one installed beside it (the install's library directory). Throws
/// std::runtime_error naming the places it looked.
std::string resolveLibraryPath(const std::string& requested);

}  // namespace qelt::tool
