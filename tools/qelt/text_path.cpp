// UTF-8 text and file names (see text_path.h).
#include "text_path.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>  // MultiByteToWideChar, WideCharToMultiByte

#include <limits>
#include <stdexcept>
#endif

namespace qelt::tool {

#if defined(_WIN32)

namespace {

// The Win32 conversion calls take lengths as int, so a larger size throws here instead of
// narrowing to a wrong or negative count.
int lengthForWindows(std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("text too long for a Windows file name or command line");
    return static_cast<int>(size);
}

}  // namespace

std::wstring wideFromUtf8(const std::string& text)
{
    // MultiByteToWideChar fails on a source length of zero, so empty text returns early.
    if (text.empty()) return {};
    const int in = lengthForWindows(text.size());
    // Without an output buffer the call only returns the UTF-16 units needed. The explicit length
    // leaves out a terminator, so n is the exact string size: "é" has in = 2, n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), in, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), in, wide.data(), n);
    return wide;
}

std::string utf8FromWide(const std::wstring& text)
{
    if (text.empty()) return {};
    const int in = lengthForWindows(text.size());
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), in, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), in, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// A wide string is already in the path's native encoding, so no code page is involved.
std::filesystem::path pathFromUtf8(const std::string& text) { return std::filesystem::path(wideFromUtf8(text)); }

std::string utf8FromPath(const std::filesystem::path& path) { return utf8FromWide(path.native()); }

#else

std::filesystem::path pathFromUtf8(const std::string& text) { return std::filesystem::path(text); }

std::string utf8FromPath(const std::filesystem::path& path) { return path.string(); }

#endif

}  // namespace qelt::tool
