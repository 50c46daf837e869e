// One kinetics call as a host makes it: stream helpers, the packing of the phase
// compositions, the 51 arguments of the kinetics routine; and finding a kinetics library's
// seven exports by name (dlopen and dlsym; LoadLibrary and GetProcAddress on Windows).
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define PSAPI_VERSION 2  // EnumProcessModules from kernel32
#include <windows.h>

// After windows.h, whose types it uses (a block of its own, so that sorting keeps the order).
#include <psapi.h>
#else
#include <dlfcn.h>
#endif

#include <stdexcept>
#include <vector>

#include "state.h"

namespace qelt::simhost {

namespace {

// Converts a 1-based element number to a vector index, so element 1 becomes index 0. Stream reads
// and writes by number go through this check, which throws before the subtraction can wrap for k =
// 0.
std::size_t streamIndex(const KineticsCall& call, std::int64_t k)
{
    if (k < 1 || k > static_cast<std::int64_t>(call.stream.size()))
        throw std::out_of_range("stream element " + std::to_string(k) + " outside the stream vector");
    return static_cast<std::size_t>(k - 1);
}

// Gives the 1-based stream element of value k of an attribute. The offset names the element just
// before the first value, so an offset of 20 puts value 1 at element 21, and 0 is free to mean
// that the component lacks the attribute.
std::int64_t attributeElement(std::int64_t component, const std::string& name, std::int64_t k)
{
    const std::int64_t offset = Host::instance().attributeOffset(component, name);
    if (offset == 0) throw std::invalid_argument("component " + std::to_string(component) + " carries no " + name);
    // Stays 0 when the name is not in the list, and the range check below then rejects every k.
    std::int64_t length = 0;
    for (const auto& [n, len] : Host::instance().attributes(component))
        if (n == name) length = len;
    if (k < 1 || k > length) throw std::out_of_range(name + " has no value " + std::to_string(k));
    return offset + k;
}

}  // namespace

// The start and k both count from 1, so one must come off: a start of 11 and k = 3 give word 13,
// held at index 12. The bound tested is the end of the whole work array, not that of the
// sub-array.
std::int64_t& KineticsCall::intSub(int s, std::int64_t k)
{
    if (!subArrayIsInteger(s)) throw std::invalid_argument("sub-array " + std::to_string(s) + " is real");
    const std::int64_t at = subArrayStart[static_cast<std::size_t>(s)] + k - 1;
    if (at < 1 || at > static_cast<std::int64_t>(intWork.size())) throw std::out_of_range("outside int_work");
    return intWork[static_cast<std::size_t>(at - 1)];
}

double& KineticsCall::realSub(int s, std::int64_t k)
{
    if (subArrayIsInteger(s)) throw std::invalid_argument("sub-array " + std::to_string(s) + " is integer");
    const std::int64_t at = subArrayStart[static_cast<std::size_t>(s)] + k - 1;
    if (at < 1 || at > static_cast<std::int64_t>(realWork.size())) throw std::out_of_range("outside real_work");
    return realWork[static_cast<std::size_t>(at - 1)];
}

// Tests against componentCount, which is tighter than the stream's own length: a larger number
// would be a valid element but would overwrite a state value or an attribute.
void KineticsCall::setFlow(std::int64_t component, double flow)
{
    if (component < 1 || component > componentCount) throw std::out_of_range("no component");
    stream[streamIndex(*this, component)] = flow;
}

// The flows fill elements 1 to componentCount and the state values follow, temperature second.
// With 3 components it is element 5.
void KineticsCall::setTemperature(double kelvin) { stream[streamIndex(*this, componentCount + 2)] = kelvin; }
double KineticsCall::temperature() const { return stream[streamIndex(*this, componentCount + 2)]; }

void KineticsCall::setAttribute(std::int64_t component, const std::string& name, std::int64_t k, double value)
{
    stream[streamIndex(*this, attributeElement(component, name, k))] = value;
}

double KineticsCall::attribute(std::int64_t component, const std::string& name, std::int64_t k) const
{
    return stream[streamIndex(*this, attributeElement(component, name, k))];
}

// With 3 components the attribute section starts after element 3 + 9 = 12, so the attribute value
// at stream element 13 has its rate in element 1.
double KineticsCall::attributeRate(std::int64_t component, const std::string& name, std::int64_t k) const
{
    // The rate of stream element a + k is attribute_rates element a - NCC - 9 + k.
    const std::int64_t j = attributeElement(component, name, k) - componentCount - detail::kStateWords;
    if (j < 1 || j > static_cast<std::int64_t>(attributeRates.size())) throw std::out_of_range("outside the rates");
    return attributeRates[static_cast<std::size_t>(j - 1)];
}

// Overwrites the rate arrays as well as the work arrays, so it must not run between a call and the
// reading of its rates. The stream and the phases keep their values.
void KineticsCall::fillWork(double realValue, std::int64_t intValue)
{
    for (auto& x : intWork) x = intValue;
    for (auto& x : realWork) x = realValue;
    for (auto& x : componentRates) x = realValue;
    for (auto& x : attributeRates) x = realValue;
}

// Passes the addresses of this object's own members, so what the routine writes through them lands
// here directly. Nothing is resized on the way: the vectors must have their final lengths
// beforehand.
void KineticsCall::invoke(const Library& lib)
{
    if (!lib.ioni) throw std::logic_error("the library's kinetics routine is not resolved");

    // One packing for all four compositions: the components with a mole fraction in any phase.
    std::vector<std::int64_t> packing1;
    for (std::int64_t c = 1; c <= componentCount; ++c) {
        bool present = false;
        for (const Phase& ph : phases) {
            // A phase may list fewer fractions than there are components; the ones left out count
            // as zero, here and in the packing below.
            const auto at = static_cast<std::size_t>(c - 1);
            if (at < ph.moleFractions.size() && ph.moleFractions[at] != 0.0) present = true;
        }
        if (present) packing1.push_back(c);
    }
    // Counted before the filler goes in, so with no component present the routine gets a count of
    // 0 together with a valid one-element array.
    std::int64_t packing2 = static_cast<std::int64_t>(packing1.size());
    if (packing1.empty()) packing1.push_back(0);

    // All four lists follow the order of packing1. If phase 0 holds {0.2, 0, 0.8} and phase 1
    // holds {0.1}, packing1 is {1, 3} and phase 1 packs to {0.1, 0.0}.
    std::vector<double> packed[4];
    for (int p = 0; p < 4; ++p) {
        for (std::int64_t k = 0; k < packing2; ++k) {
            const auto at = static_cast<std::size_t>(packing1[static_cast<std::size_t>(k)] - 1);
            packed[p].push_back(at < phases[p].moleFractions.size() ? phases[p].moleFractions[at] : 0.0);
        }
        if (packed[p].empty()) packed[p].push_back(0.0);
    }

    // Arrays the host hands over are never empty, so every pointer is a real address.
    double noRates = 0.0;
    // The substitutes are locals of one element each, so anything written to them is lost on
    // return.
    double* attrRates = attributeRates.empty() ? &noRates : attributeRates.data();
    double* compRates = componentRates.empty() ? &noRates : componentRates.data();
    std::int64_t noInts = 0;
    double noReals = 0.0;
    std::int64_t* ints = intWork.empty() ? &noInts : intWork.data();
    double* reals = realWork.empty() ? &noReals : realWork.data();
    double noStream = 0.0;
    double* sv = stream.empty() ? &noStream : stream.data();

    // Arguments are matched by position alone. Many neighbours share a pointer type, so the
    // compiler would accept two swapped ones; each group of four runs in the order of phases.
    lib.ioni(sv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             &componentCount, nullptr, compRates, nullptr, &paragraphId, &attributeRateCount, attrRates, nullptr,
             nullptr, nullptr, nullptr, &phases[0].volume, &phases[1].volume, &phases[2].volume, &phases[3].volume,
             nullptr, ints, reals, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &polymerIndex,
             packing1.data(), &packing2, &phases[0].fraction, &phases[1].fraction, &phases[2].fraction,
             &phases[3].fraction, packed[0].data(), packed[1].data(), packed[2].data(), packed[3].data(),
             &phases[0].molarVolume, &phases[1].molarVolume, &phases[2].molarVolume, &phases[3].molarVolume);
}

// ---- finding the exports -----------------------------------------------------------------

namespace {

/// Looks one name up in a loaded library; nullptr when it is not there. `why` gets the
/// platform's reason.
using Lookup = void* (*)(void* handle, const char* name, std::string& why);

// Fn is deduced from the Library field passed in, so the field's declared type decides the cast.
// Only the name is looked up; a differing signature in the library goes unnoticed.
template <class Fn>
void resolve(Lookup lookup, void* handle, const char* name, Fn& out)
{
    std::string why;
    void* sym = lookup(handle, name, why);
    if (!sym) {
        throw std::runtime_error(std::string("kinetics library export ") + name + " not found"
                                 + (why.empty() ? std::string() : ": " + why));
    }
    out = reinterpret_cast<Fn>(sym);
}

// Returns a Library only when all seven names are found; the first missing one throws, so no
// caller sees a partly filled table.
Library resolveAll(Lookup lookup, void* handle)
{
    Library lib;
    resolve(lookup, handle, "QELT_CRXNIO", lib.crxnio);
    resolve(lookup, handle, "QELT_IRXNIO", lib.irxnio);
    resolve(lookup, handle, "QELT_ZRXNIO", lib.zrxnio);
    resolve(lookup, handle, "QELT_IOPACK", lib.iopack);
    resolve(lookup, handle, "QELT_IOCAPK", lib.iocapk);
    resolve(lookup, handle, "QELT_IORXWR", lib.iorxwr);
    resolve(lookup, handle, "QELT_IONI", lib.ioni);
    return lib;
}

#if defined(_WIN32)

// Converts in two passes, the first with no buffer just to learn the size. The explicit length
// means that no terminator is counted.
std::string utf8Text(const wchar_t* text, int length)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, s.data(), n, nullptr, nullptr);
    return s;
}

/// The system's reason for an error code, as UTF-8 like the rest of a message (the ANSI form
/// would give a localised reason in the ANSI code page).
std::string lastErrorText(DWORD code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast
    // and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
    // arguments are supplied for them.
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = n && text ? utf8Text(text, static_cast<int>(n)) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break. If nothing else is left, npos + 1 wraps
    // to 0 and the whole string is erased.
    s.erase(s.find_last_not_of(" \r\n.") + 1);
    return s;
}

void* lookupExport(void* handle, const char* name, std::string& why)
{
    FARPROC p = GetProcAddress(static_cast<HMODULE>(handle), name);
    // The error code is read straight after the failure, before another system call can replace
    // it.
    if (!p) why = lastErrorText(GetLastError());
    return reinterpret_cast<void*>(p);
}

std::wstring widePath(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

#else

void* lookupExport(void* handle, const char* name, std::string& why)
{
    // Clears any earlier error, so that the text read below belongs to this lookup.
    dlerror();
    void* sym = dlsym(handle, name);
    if (!sym) {
        const char* err = dlerror();
        if (err) why = err;
    }
    return sym;
}

#endif

}  // namespace

#if defined(_WIN32)

Library Library::linked()
{
    // The module of the process that exports the kinetics routine, in load order.
    std::vector<HMODULE> modules(256);
    DWORD bytes = 0;
    HANDLE self = GetCurrentProcess();
    // The call reports the bytes needed even when the array is too small. With 8-byte handles, 300
    // modules need 2400 bytes against 2048, so the array grows to 300 and the query repeats, as
    // more modules may have loaded meanwhile.
    while (EnumProcessModules(self, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &bytes)
           && bytes > modules.size() * sizeof(HMODULE))
        modules.resize(bytes / sizeof(HMODULE));
    // Cuts the array to the handles really filled in, so that the search meets no null entries.
    modules.resize(bytes / sizeof(HMODULE));
    for (HMODULE m : modules)
        if (GetProcAddress(m, "QELT_IONI")) return resolveAll(lookupExport, m);
    throw std::runtime_error(
        "kinetics library export QELT_IONI not found in any module of the process (the "
        "program does not import qelt.dll; load it with Library::open)");
}

Library Library::open(const std::string& path)
{
    // A path with a directory: its DLL's own imports are looked for beside it first.
    const bool hasDirectory = path.find_first_of("/\\") != std::string::npos;
    HMODULE handle = LoadLibraryExW(widePath(path).c_str(), nullptr, hasDirectory ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!handle) throw std::runtime_error("cannot load " + path + ": " + lastErrorText(GetLastError()));
    // The handle is neither kept nor freed: the returned function pointers are valid only while
    // the library stays loaded.
    return resolveAll(lookupExport, handle);
}

#else

Library Library::linked()
{
    try {
        // RTLD_DEFAULT searches the global scope for each name separately, rather than settling on
        // one module first.
        return resolveAll(lookupExport, RTLD_DEFAULT);
    } catch (const std::runtime_error& e) {
        // The linker drops a library that a program names nowhere (--as-needed).
        throw std::runtime_error(std::string(e.what()) +
                                 " (libqelt is not loaded: a program that names none of its exports must link it "
                                 "with -Wl,--no-as-needed, or load it with Library::open)");
    }
}

Library Library::open(const std::string& path)
{
    // RTLD_NOW makes unresolved symbols fail here instead of at the first call. RTLD_LOCAL keeps
    // the exports out of the global scope, so linked() does not find a library opened this way.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once into a variable, because dlerror clears the message as it returns it.
        const char* err = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (err ? err : "unknown error"));
    }
    return resolveAll(lookupExport, handle);
}

#endif

}  // namespace qelt::simhost
