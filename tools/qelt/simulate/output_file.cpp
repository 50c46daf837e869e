// Checked output targets.
#include "simulate/output_file.h"

#if defined(_WIN32)
#include <io.h>  // _waccess
#endif
#include <unistd.h>  // access

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "text_path.h"

namespace qelt::simulate {

namespace fs = std::filesystem;

using tool::pathFromUtf8;
using tool::utf8FromPath;

namespace {

// An empty option adds nothing, so a message then starts at the quoted path; "--out" gives "--out:
// ".
std::string prefix(const std::string& option) { return option.empty() ? std::string() : option + ": "; }

/// What a file that is not a regular file is, in plain words.
/// Whether this process may create files in the directory (UTF-8 name).
bool writableDirectory(const std::string& dir)
{
#if defined(_WIN32)
    return ::_waccess(pathFromUtf8(dir).c_str(), W_OK | X_OK) == 0;
#else
    // Creating or renaming an entry in a directory needs write and search permission on it, so
    // both bits are asked for at once.
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
#endif
}

// The words complete a sentence after "is", so each carries its own article; types without a case
// get the general phrase.
std::string kindOf(fs::file_type type)
{
    switch (type) {
    case fs::file_type::directory: return "a directory";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::fifo: return "a FIFO (named pipe)";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

}  // namespace

std::string notRegularFile(const std::string& option, const std::string& path, fs::file_type type, bool viaLink)
{
    // A directory needs no explanation; a device, a FIFO or a socket does.
    const std::string what =
        prefix(option) + "'" + path + "' is " + (viaLink ? "a symbolic link to " : "") + kindOf(type);
    // A link to a directory still gets the explanation, because the path alone doesn't show what
    // it leads to.
    return type == fs::file_type::directory && !viaLink ? what
                                                        : what + "; only a regular file (or a new one) is replaced";
}

// Looks at the path itself first, then at what it leads to, and last at the directory that will
// receive the file. Nothing is created or opened, so the result describes the moment of the check
// only.
OutputTarget checkOutputTarget(const std::string& option, const std::string& path)
{
    if (path.empty()) throw std::runtime_error(prefix(option) + "expected a file name, found an empty one");
    OutputTarget t{option, path, path};
    const fs::path file = pathFromUtf8(path);
    std::error_code ec;
    // symlink_status doesn't follow the link, so a dangling link counts as existing here and is
    // refused below; status alone would make it look like a new file. A path that can't be looked
    // up skips the block and is left to the directory checks.
    const fs::file_status link = fs::symlink_status(file, ec);
    if (fs::exists(link)) {
        const bool isLink = fs::is_symlink(link);
        const fs::file_status target = fs::status(file, ec);
        if (isLink && !fs::exists(target))
            throw std::runtime_error(prefix(option) + "'" + path
                                     + "' is a symbolic link that points nowhere; it is not replaced");
        if (!fs::is_regular_file(target)) throw std::runtime_error(notRegularFile(option, path, target.type(), isLink));
        if (isLink) {
            const fs::path real = fs::canonical(file, ec);
            if (ec) throw std::runtime_error(prefix(option) + "cannot follow the link '" + path + "': " + ec.message());
            t.resolved = utf8FromPath(real);
        }
    }

    // Taken from the resolved path, since that is where the new content lands: for a link
    // plots/run.csv to /data/run.csv, /data is checked. A bare "run.csv" has an empty parent,
    // which stands for the current directory.
    const fs::path parent = pathFromUtf8(t.resolved).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : utf8FromPath(parent);
    if (!fs::is_directory(pathFromUtf8(dir), ec))
        throw std::runtime_error(prefix(option) + "cannot write '" + path + "': the directory '" + dir
                                 + "' does not exist");
    if (!writableDirectory(dir))
        throw std::runtime_error(prefix(option) + "cannot write '" + path + "' into the directory '" + dir
                                 + "': " + std::strerror(errno));
    return t;
}

bool sameFile(const OutputTarget& a, const OutputTarget& b)
{
    // weakly_canonical accepts a path whose last parts don't exist yet, so two new files can be
    // compared: "run.csv" and "./run.csv" come out equal.
    const fs::path fa = pathFromUtf8(a.resolved), fb = pathFromUtf8(b.resolved);
    std::error_code ea, eb, ee;
    const fs::path pa = fs::weakly_canonical(fs::absolute(fa, ea), ea);
    const fs::path pb = fs::weakly_canonical(fs::absolute(fb, eb), eb);
    if (!ea && !eb && pa == pb) return true;
    // Different paths can still be one file through a hard link, which only the file system can
    // tell. Errors go to ee and count as not the same.
    return fs::exists(fa, ee) && fs::exists(fb, ee) && fs::equivalent(fa, fb, ee);
}

std::vector<OutputTarget> checkOutputTargets(const std::vector<std::pair<std::string, std::string>>& targets)
{
    std::vector<OutputTarget> checked;
    // An option without a path keeps its place, so result i belongs to input i; the pair loop
    // skips it.
    for (const auto& [option, path] : targets)
        checked.push_back(path.empty() ? OutputTarget{option, "", ""} : checkOutputTarget(option, path));
    // Each pair is compared once, after all targets have passed their own check, so a bad path is
    // reported before a clash.
    for (std::size_t i = 0; i < checked.size(); ++i)
        for (std::size_t j = i + 1; j < checked.size(); ++j) {
            const OutputTarget& a = checked[i];
            const OutputTarget& b = checked[j];
            if (a.path.empty() || b.path.empty() || !sameFile(a, b)) continue;
            if (a.path == b.path)
                throw std::runtime_error(a.option + " and " + b.option + " name the same file '" + a.path + "'");
            throw std::runtime_error(a.option + " and " + b.option + " name the same file ('" + a.path + "' and '"
                                     + b.path + "'); give each its own");
        }
    return checked;
}

}  // namespace qelt::simulate
