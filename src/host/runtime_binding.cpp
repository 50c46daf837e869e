// Run-time host binding (Windows): the host's names looked up among the process's modules.
// Built only with QELT_HOST_RUNTIME_BINDING; elsewhere the loader binds the names.
#include "host/runtime_binding.h"

#if defined(QELT_HOST_RUNTIME_BINDING)

#define WIN32_LEAN_AND_MEAN
#define PSAPI_VERSION 2  // EnumProcessModules from kernel32
#include <windows.h>

// After windows.h, whose types it uses (a block of its own, so that sorting keeps the order).
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qelt::host {

namespace {

/// The module this code is linked into: it provides none of the host's names.
HMODULE ownModule()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &self);
    return self;
}

/// The modules to search, in order: the executable, then the others in load order.
std::vector<HMODULE> searchOrder()
{
    std::vector<HMODULE> loaded(256);
    DWORD bytes = 0;
    const HANDLE process = GetCurrentProcess();
    while (EnumProcessModules(process, loaded.data(), static_cast<DWORD>(loaded.size() * sizeof(HMODULE)), &bytes)
           && bytes > loaded.size() * sizeof(HMODULE))
        loaded.resize(bytes / sizeof(HMODULE));
    loaded.resize(bytes / sizeof(HMODULE));

    const HMODULE exe = GetModuleHandleW(nullptr);
    const HMODULE self = ownModule();
    std::vector<HMODULE> order{exe};
    for (HMODULE m : loaded)
        if (m != exe && m != self) order.push_back(m);
    return order;
}

[[noreturn]] void stopForMissing(const char* name)
{
    const std::string text = std::string("qelt: no module of this process exports the host name ") + name +
                             " that the kinetics library needs (it looks for the host's names at run time); "
                             "stopping.\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    OutputDebugStringA(text.c_str());
    std::abort();
}

template <class T>
void bind(const std::vector<HMODULE>& modules, const char* name, T& out)
{
    for (HMODULE m : modules) {
        if (FARPROC found = GetProcAddress(m, name)) {
            out = reinterpret_cast<T>(reinterpret_cast<void*>(found));
            return;
        }
    }
    stopForMissing(name);
}

BoundHost bindAll()
{
    const std::vector<HMODULE> modules = searchOrder();
    BoundHost h{};
    bind(modules, "DMS_PLEX", h.plex);
    bind(modules, "DMS_GLOBAL", h.global);
    bind(modules, "DMS_RGLOB", h.rglob);
    bind(modules, "DMS_NCOMP", h.ncomp);
    bind(modules, "DMS_IPOFF1", h.ipoff1);
    bind(modules, "DMS_ERROUT", h.errout);
    bind(modules, "DMS_LOCATM", h.locatm);
    bind(modules, "DMS_LOCATI", h.locati);
    bind(modules, "DMS_IRRCHK", h.irrchk);
    bind(modules, "DMS_ERRPRT", h.errprt);
    bind(modules, "SHS_FIPOLM", h.fipolm);
    bind(modules, "SHS_LCATT", h.lcatt);
    bind(modules, "SHS_INDX", h.indx);
    bind(modules, "SHS_UNPACK", h.unpack);
    bind(modules, "SHS_CAID", h.caid);
    bind(modules, "SHS_ISPOLY", h.ispoly);
    return h;
}

}  // namespace

const BoundHost& boundHost()
{
    static const BoundHost bound = bindAll();
    return bound;
}

}  // namespace qelt::host

#endif
