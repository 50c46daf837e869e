#include "simulate/output.h"

#include "simulate/output_file.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>        // _commit, _wsopen_s, _wunlink
#include <share.h>     // _SH_DENYNO
#include <sys/stat.h>  // _S_IREAD, _S_IWRITE
#include <windows.h>   // MoveFileExW

#include <random>
#else
#include <sys/stat.h>  // fchmod, umask
#endif
#include <fcntl.h>   // open
#include <unistd.h>  // mkstemp, fsync, isatty, unlink

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "csv_text.h"
#include "text_path.h"

namespace qelt::simulate {

namespace {

// A table's value: no value is an empty cell, every other as the CSV files write numbers.
std::string number(double v, int digits = 12)
{
    if (isNoValue(v)) return "";
    return tool::csvNumber(v, digits);
}

std::string systemError(const std::string& what, const std::string& path)
{
    return what + " '" + path + "': " + std::strerror(errno);
}

// The C runtime's file calls with a UTF-8 name: on Windows their wide forms, since the narrow
// ones read the name in the ANSI code page.
#if defined(_WIN32)

/// mkstemp for a UTF-8 template ending in XXXXXX: the letters drawn until a new file can be
/// created, opened for reading and writing in binary mode, as mingw's own mkstemp opens it.
int makeTemporary(std::string& name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::size_t tail = name.size() < 6 ? 0 : name.size() - 6;
    if (name.compare(tail, std::string::npos, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    std::random_device seed;
    std::mt19937 draw(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (std::size_t i = tail; i < name.size(); ++i) name[i] = letters[letter(draw)];
        int fd = -1;
        const errno_t rc = ::_wsopen_s(&fd, tool::pathFromUtf8(name).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY,
                                       _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (rc == 0) return fd;
        if (rc != EEXIST) {
            errno = rc;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int openNew(const std::string& name)
{
    return ::_wopen(tool::pathFromUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
}

void unlinkFile(const std::string& name) { ::_wunlink(tool::pathFromUtf8(name).c_str()); }

#else

int makeTemporary(std::string& name) { return ::mkstemp(name.data()); }

int openNew(const std::string& name) { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600); }

void unlinkFile(const std::string& name) { ::unlink(name.c_str()); }

#endif

}  // namespace

double noValue()
{
    constexpr std::uint64_t bits = 0x7ff8000000c0ffeeULL;  // quiet NaN, payload 0xc0ffee
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool isNoValue(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7fffffffffffffffULL) == 0x7ff8000000c0ffeeULL;
}

std::size_t ResultTable::addColumn(std::string name, std::string unit)
{
    columns.push_back({std::move(name), std::move(unit)});
    return columns.size() - 1;
}

std::size_t ResultTable::find(const std::string& name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return i;
    return npos;
}

void writeCsv(std::ostream& out, const ResultTable& table)
{
    for (std::size_t i = 0; i < table.columns.size(); ++i) out << (i ? "," : "") << tool::csvField(table.columns[i].header());
    out << '\n';
    for (const auto& row : table.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << number(row[i]);
        out << '\n';
    }
}

void writeCsvFile(const std::string& path, const ResultTable& table)
{
    std::ostringstream text;
    writeCsv(text, table);
    writeTextFile(path, text.str());
}

void writeTextFile(const std::string& path, const std::string& content)
{
    // Only a regular file (or a new one) is replaced; a link to one is followed.
    const std::string target = checkOutputTarget("", path).resolved;
    std::string tmp = target + ".tmpXXXXXX";
    const int fd = makeTemporary(tmp);
    if (fd < 0) throw std::runtime_error(systemError("cannot create a temporary file beside", path));
    bool ok = true;
    std::string reason;
#if !defined(_WIN32)
    // mkstemp makes the file private; give it the permissions a plainly created file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        ok = false;
        reason = systemError("cannot set the permissions of", tmp);
    }
#endif
    for (std::size_t done = 0; ok && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            reason = systemError("cannot write", tmp);
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
#if defined(_WIN32)
    if (ok && ::_commit(fd) != 0) {
#else
    if (ok && ::fsync(fd) != 0) {
#endif
        ok = false;
        reason = systemError("cannot write", tmp);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = systemError("cannot write", tmp);
    }
    if (!ok) {
        unlinkFile(tmp);
        throw std::runtime_error(reason);
    }
    moveIntoPlace(tmp, path);
}

std::string newFileBeside(const std::string& path, const std::string& suffix)
{
    // mkstemp reserves a unique name; the file with the suffix is then created exclusively.
    std::string reserved = checkOutputTarget("", path).resolved + ".tmpXXXXXX";
    const int fd = makeTemporary(reserved);
    if (fd < 0) throw std::runtime_error(systemError("cannot create a temporary file beside", path));
    ::close(fd);
    const std::string made = reserved + suffix;
    const int out = openNew(made);
    unlinkFile(reserved);
    if (out < 0) throw std::runtime_error(systemError("cannot create a temporary file beside", path));
    ::close(out);
    return made;
}

void moveIntoPlace(const std::string& from, const std::string& path)
{
    bool ok = true;
    std::string reason;
    std::string target;
    try {
        target = checkOutputTarget("", path).resolved;
    } catch (...) {
        unlinkFile(from);
        throw;
    }
    // The target once more, just before it is replaced: it may have changed since the check.
    std::error_code ec;
    const std::filesystem::file_status now = std::filesystem::symlink_status(tool::pathFromUtf8(target), ec);
    if (std::filesystem::exists(now) && !std::filesystem::is_regular_file(now)) {
        ok = false;
        reason = notRegularFile("", path, now.type(), false) + " (it has changed since the run began)";
    }
#if defined(_WIN32)
    // rename does not replace an existing file on Windows.
    if (ok
        && !MoveFileExW(tool::pathFromUtf8(from).c_str(), tool::pathFromUtf8(target).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        reason = "cannot rename the results into '" + path + "': Windows error " + std::to_string(GetLastError());
    }
#else
    if (ok && std::rename(from.c_str(), target.c_str()) != 0) {
        ok = false;
        reason = systemError("cannot rename the results into", path);
    }
#endif
    if (!ok) {
        unlinkFile(from);
        throw std::runtime_error(reason);
    }
}

void removeFile(const std::string& path)
{
#if defined(_WIN32)
    ::_wremove(tool::pathFromUtf8(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

void writeTextFiles(const std::vector<std::pair<std::string, std::string>>& files,
                    const std::vector<std::string>& alsoRemove)
{
    std::vector<std::string> written = alsoRemove;
    for (const auto& [path, content] : files) {
        try {
            writeTextFile(path, content);
            written.push_back(path);
        } catch (const std::exception& e) {
            for (const std::string& w : written) removeFile(w);
            throw std::runtime_error(std::string(e.what())
                                     + (written.empty() ? "" : "; what this run wrote before was removed"));
        }
    }
}

std::string sameFileMessage(const std::vector<std::pair<std::string, std::string>>& targets)
{
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = i + 1; j < targets.size(); ++j) {
            const auto& [optionA, a] = targets[i];
            const auto& [optionB, b] = targets[j];
            if (a.empty() || b.empty() || !sameFile({optionA, a, a}, {optionB, b, b})) continue;
            if (a == b) return optionA + " and " + optionB + " name the same file '" + a + "'";
            return optionA + " and " + optionB + " name the same file ('" + a + "' and '" + b + "'); give each its own";
        }
    return {};
}

void printSummary(std::ostream& out, const ResultTable& table, const std::vector<std::size_t>& columns,
                  std::size_t maxRows)
{
    std::vector<std::size_t> rows;
    const std::size_t n = table.rows.size();
    if (n == 0 || columns.empty()) return;
    if (n <= maxRows || maxRows < 2) {
        for (std::size_t i = 0; i < n; ++i) rows.push_back(i);
    } else {
        for (std::size_t k = 0; k < maxRows; ++k) {
            const std::size_t i = (k * (n - 1) + (maxRows - 1) / 2) / (maxRows - 1);
            if (rows.empty() || rows.back() != i) rows.push_back(i);
        }
    }
    std::vector<std::string> head, unit;
    std::vector<std::size_t> width;
    for (std::size_t c : columns) {
        head.push_back(table.columns[c].name);
        unit.push_back("[" + table.columns[c].unit + "]");
        width.push_back(std::max<std::size_t>({head.back().size(), unit.back().size(), 11}));
    }
    auto line = [&](const std::vector<std::string>& cells) {
        std::string s;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            s += i ? "  " : "";
            s += std::string(width[i] - std::min(width[i], cells[i].size()), ' ') + cells[i];
        }
        out << s << '\n';
    };
    line(head);
    line(unit);
    for (std::size_t r : rows) {
        std::vector<std::string> cells;
        for (std::size_t c : columns) cells.push_back(number(table.rows[r][c], 5));
        line(cells);
    }
}

ProgressBar::ProgressBar(double start, double end, bool wanted)
    : start_(start), end_(end), enabled_(wanted && ::isatty(STDERR_FILENO) == 1)
{}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(double t)
{
    if (!enabled_) return;
    const double span = end_ - start_;
    const double f = span > 0 ? std::min(1.0, std::max(0.0, (t - start_) / span)) : 1.0;
    const int percent = static_cast<int>(f * 100.0);
    if (percent == lastDrawn_) return;
    lastDrawn_ = percent;
    constexpr int width = 40;
    const int filled = static_cast<int>(f * width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar += std::string(static_cast<std::size_t>(width - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%  t = %-12.6g s", bar.c_str(), percent, t);
    std::fflush(stderr);
}

void ProgressBar::finish()
{
    if (!enabled_ || lastDrawn_ < 0) return;
    std::fprintf(stderr, "\r%*s\r", 70, "");
    std::fflush(stderr);
    lastDrawn_ = -1;
}

}  // namespace qelt::simulate
