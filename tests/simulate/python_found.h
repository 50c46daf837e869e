// Whether the plot's Python can be started here. On Linux python3 with matplotlib is one of
// the build packages and the plot tests always run; a Windows machine (or wine) may have no
// Python on PATH, and there the tests that draw are skipped, saying so.
#pragma once

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>  // SearchPathA
#endif

#include "simulate/plot.h"

namespace qelt::simulate {

inline bool plotPythonFound()
{
#if defined(_WIN32)
    char found[MAX_PATH];
    return SearchPathA(nullptr, pythonInterpreter().c_str(), ".exe", MAX_PATH, found, nullptr) != 0;
#else
    return true;
#endif
}

}  // namespace qelt::simulate
