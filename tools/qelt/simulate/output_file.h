// Output files of the command, checked before any work: only a regular file (or a new one) is
// ever replaced, and two outputs never name one file. The writing itself (a new file beside the
// target, renamed over it when complete) is writeTextFile's in output.h; it looks at the target
// once more just before the rename.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qelt::simulate {

/// A file an output option names, checked.
struct OutputTarget {
    std::string option;  ///< the option that named it, e.g. "--out" (empty: none, in messages)
    std::string path;    ///< as given
    /// The file that is replaced: the path with symbolic links followed, so that a link to a
    /// regular file stays a link and the file it points to gets the new content.
    std::string resolved;
};

/// Checks an output path before anything is computed. When the path exists it must be a regular
/// file, or a symbolic link to one; a directory, a character or block device, a FIFO or a
/// socket (or a link to one of them), and a link that points nowhere, are refused. Its
/// directory must exist and be writable. Throws std::runtime_error naming the option, the path
/// and what it is.
OutputTarget checkOutputTarget(const std::string& option, const std::string& path);

/// The refusal of a target that exists and is of this type (reached through a link or not).
std::string notRegularFile(const std::string& option, const std::string& path, std::filesystem::file_type type,
                           bool viaLink);

/// Whether two checked targets name one file: the same path once links are followed and the
/// path is made absolute, or, when both exist, the same file (a hard link).
bool sameFile(const OutputTarget& a, const OutputTarget& b);

/// Checks every (option, path) with a path, then refuses two that name one file; returns the
/// checked targets in order (an empty path gives an empty target). Throws std::runtime_error.
std::vector<OutputTarget> checkOutputTargets(const std::vector<std::pair<std::string, std::string>>& targets);

}  // namespace qelt::simulate
