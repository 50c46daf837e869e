// Checked output targets.
#include "simulate/output_file.h"

#include <unistd.h>  // access

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qelt::simulate {

namespace fs = std::filesystem;

namespace {

std::string prefix(const std::string& option) { return option.empty() ? std::string() : option + ": "; }

/// What a file that is not a regular file is, in plain words.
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
    return type == fs::file_type::directory && !viaLink ? what
                                                        : what + "; only a regular file (or a new one) is replaced";
}

OutputTarget checkOutputTarget(const std::string& option, const std::string& path)
{
    // An empty path is an error here, while checkOutputTargets takes it to mean that the option
    // has no file and never passes it on.
    if (path.empty()) throw std::runtime_error(prefix(option) + "expected a file name, found an empty one");
    OutputTarget t{option, path, path};
    std::error_code ec;
    // symlink_status looks at the link itself, so a link that points nowhere still counts as
    // existing. With status alone it would pass for a new file, and the later rename would replace
    // the link.
    const fs::file_status link = fs::symlink_status(path, ec);
    if (fs::exists(link)) {
        const bool isLink = fs::is_symlink(link);
        const fs::file_status target = fs::status(path, ec);
        if (isLink && !fs::exists(target))
            throw std::runtime_error(prefix(option) + "'" + path
                                     + "' is a symbolic link that points nowhere; it is not replaced");
        if (!fs::is_regular_file(target)) throw std::runtime_error(notRegularFile(option, path, target.type(), isLink));
        // A rename over a link replaces the link, not the file behind it, so the whole chain is
        // followed here and the writers use the result.
        if (isLink) {
            const fs::path real = fs::canonical(path, ec);
            if (ec) throw std::runtime_error(prefix(option) + "cannot follow the link '" + path + "': " + ec.message());
            t.resolved = real.string();
        }
    }

    // The directory is that of the resolved file, because the temporary file is created there. A
    // link out.csv to /data/run.csv has /data checked; a plain run.csv has no parent part, so "."
    // is checked.
    const fs::path parent = fs::path(t.resolved).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    if (!fs::is_directory(dir, ec))
        throw std::runtime_error(prefix(option) + "cannot write '" + path + "': the directory '" + dir
                                 + "' does not exist");
    // Creating a file and renaming it both change the directory, so it needs write and search
    // permission. The permissions of an existing target play no part.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        throw std::runtime_error(prefix(option) + "cannot write '" + path + "' into the directory '" + dir
                                 + "': " + std::strerror(errno));
    return t;
}

bool sameFile(const OutputTarget& a, const OutputTarget& b)
{
    // weakly_canonical accepts paths whose last parts don't exist yet, so two new files can be
    // compared: a.csv and ./a.csv become the same absolute path. Hard links keep different paths,
    // and only equivalent finds them, which needs both files to exist. An error there counts as
    // not the same.
    std::error_code ea, eb, ee;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a.resolved, ea), ea);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b.resolved, eb), eb);
    if (!ea && !eb && pa == pb) return true;
    return fs::exists(a.resolved, ee) && fs::exists(b.resolved, ee) && fs::equivalent(a.resolved, b.resolved, ee);
}

std::vector<OutputTarget> checkOutputTargets(const std::vector<std::pair<std::string, std::string>>& targets)
{
    // Every path is checked before any two are compared, so a bad path is reported ahead of a
    // clash. An empty path keeps its place, so results line up with the input by index.
    std::vector<OutputTarget> checked;
    for (const auto& [option, path] : targets)
        checked.push_back(path.empty() ? OutputTarget{option, "", ""} : checkOutputTarget(option, path));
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
