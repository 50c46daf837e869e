// File names as the command holds them: UTF-8 text, on every platform.
//
// Arguments, case files and messages carry text as UTF-8. A std::filesystem::path made from a
// std::string, and its string(), do not agree on Windows (mingw's libstdc++ reads the string
// in the ANSI code page and writes UTF-8), and the narrow C runtime calls (fopen, _access,
// CreateFileA) take the ANSI code page too, which cannot name every file. So every name that
// goes from text to the file system, and back into text, goes through the pair below; on
// Windows the file system is then reached only through the path's UTF-16 native form (or the
// W form of a system call). On Linux both are the identity: the bytes are the file name.
#pragma once

#include <filesystem>
#include <string>

namespace qelt::tool {

/// The file named by UTF-8 text.
std::filesystem::path pathFromUtf8(const std::string& text);

/// A path as UTF-8 text (for messages, and for handing it on as text).
std::string utf8FromPath(const std::filesystem::path& path);

#if defined(_WIN32)
/// UTF-8 text as UTF-16, and back, for the W forms of the system's calls (command lines,
/// wmain's arguments, the system's messages). Text that is not valid UTF-8 (or UTF-16) has
/// the replacement character U+FFFD where a sequence is broken.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
#endif

}  // namespace qelt::tool
