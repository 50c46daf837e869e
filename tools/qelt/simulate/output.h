// Results of a batch run: a table of named columns with units, written as CSV (atomically: to a
// temporary file beside the target, renamed into place only when complete), a short summary on
// the terminal, and a progress bar for interactive runs. Paths are UTF-8 text (text_path.h).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "simulate/output_file.h"

namespace qelt::simulate {

struct Column {
    std::string name;  ///< e.g. "conversion styrene"
    std::string unit;  ///< e.g. "-", "s", "kmol"
    /// The CSV header cell: "name [unit]".
    std::string header() const { return name + " [" + unit + "]"; }
};

/// A cell that has no value, as opposed to one that is not a number: the averages of a site type
/// without chains, say. CSV writes it as an empty cell, JSON as null. It is a quiet NaN with its
/// own payload, so it passes through copies unchanged. It marks a cell and nothing more: it is
/// put in last, never computed with (arithmetic may keep its payload).
double noValue();
/// Whether a cell holds noValue().
bool isNoValue(double v);

/// Rows of values under named columns; every row has one value per column.
struct ResultTable {
    std::vector<Column> columns;
    std::vector<std::vector<double>> rows;

    std::size_t addColumn(std::string name, std::string unit);
    /// Position of the column with this name; npos when there is none.
    std::size_t find(const std::string& name) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

/// CSV: one header line of "name [unit]" cells, then one line per row. Cells holding a comma,
/// a quote or a line break are quoted; values use 12 significant digits, "nan" where undefined,
/// nothing where a cell has no value (noValue()).
void writeCsv(std::ostream& out, const ResultTable& table);

/// Writes the CSV to `path` through a new file in the same directory and renames it into
/// place; only a regular file (or a new one) is replaced (checkOutputTarget). On any failure
/// the new file is removed, `path` is left as it was, and std::runtime_error names the file
/// and the reason.
void writeCsvFile(const std::string& path, const ResultTable& table);

/// Writes `content` to `path` the same way: through a temporary file beside it, renamed into
/// place when complete; on failure `path` is left as it was. Every file the tool writes goes
/// through here.
void writeTextFile(const std::string& path, const std::string& content);

/// A new, empty file of its own beside `path` (in the directory of the file a link there points
/// to), named after it with `suffix` at the end, created exclusively: for a program that writes
/// a result by name (the plot script) before moveIntoPlace puts it over `path`.
std::string newFileBeside(const std::string& path, const std::string& suffix);

/// Renames `from` over `path`, a checked target (output_file.h), after looking at the target once
/// more: when it has become anything but a regular file, or the rename fails, `from` is removed
/// and std::runtime_error says why; `path` is left as it was.
void moveIntoPlace(const std::string& from, const std::string& path);

/// Removes the file `path` names, if it is there (a temporary file, or one this run wrote).
void removeFile(const std::string& path);

/// Writes each (path, content) in order with writeTextFile. When one fails, the files written
/// before it and those in `alsoRemove` (a picture drawn before them, say) are removed, and
/// std::runtime_error carries the reason, so that a run leaves all of its files or none.
void writeTextFiles(const std::vector<std::pair<std::string, std::string>>& files,
                    const std::vector<std::string>& alsoRemove = {});

/// For targets given as (option, path): "A and B name the same file 'path'" for the first two
/// options (with a path) that name one file; empty when no two do.
std::string sameFileMessage(const std::vector<std::pair<std::string, std::string>>& targets);

/// A fixed-width table of the given columns for at most maxRows rows, evenly spread over the
/// table and always with its first and last row.
void printSummary(std::ostream& out, const ResultTable& table, const std::vector<std::size_t>& columns,
                  std::size_t maxRows = 11);

/// A one-line progress bar on standard error, drawn only when standard error is a terminal.
class ProgressBar {
public:
    /// Draws only when `wanted` and standard error is a terminal.
    ProgressBar(double start, double end, bool wanted = true);
    ~ProgressBar();
    void update(double t);
    /// Clears the bar's line (also done by the destructor).
    void finish();

private:
    double start_, end_;
    bool enabled_;
    int lastDrawn_ = -1;
};

}  // namespace qelt::simulate
