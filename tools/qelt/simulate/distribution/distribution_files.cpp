// The distribution's files: its snapshots as CSV and as JSON, each through the tool's one writer
// of files (a new file beside the target, renamed into place when complete).
#include "batch_distribution.h"

#include "csv_text.h"

#include "simulate/figures.h"
#include "simulate/output.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace qelt::simulate::distribution {

namespace {

std::string csvCell(const std::string& s) { return tool::csvField(s); }

// 12 significant digits; a value that is not finite as nan, inf or -inf.
std::string number(double v) { return tool::csvNumber(v, 12); }

// Through the tool's one writer of files: only a regular file (or a new one) is replaced, by a
// new file beside it renamed into place when complete.
void writeAtomically(const std::string& path, const std::string& text) { writeTextFile(path, text); }

// Bins below this share of a curve's fullest bin are left out of the files: far tails that no
// instrument resolves, down to numbers below the range of a double's normal values.
double shownFloor(const Curve& c)
{
    // Starting from 0 keeps the floor from going negative. A curve without a positive bin gets a
    // floor of 0, and as the writers ask for strictly more than the floor, none of its bins is
    // written.
    double top = 0;
    for (double v : c.chains) top = std::max(top, v);
    return 1e-30 * top;
}

// Sites are counted from 0 in memory and from 1 in the files; a curve over all site types has no
// number.
std::string siteName(const Curve& c) { return c.site ? std::to_string(*c.site + 1) : std::string("all"); }

// The segment weight that turns a curve's lengths into molecular weights. It must be positive for
// every curve, even an empty one, because secTrace throws otherwise.
double molWeightOf(const Snapshot& s, const Curve& c)
{
    return c.site ? s.segmentMolWeight[*c.site] : s.overallSegmentMolWeight;
}

}  // namespace

void writeDistributionCsv(const std::string& path, const std::vector<Snapshot>& snapshots, const ChainLengthGrid& g)
{
    // The whole text is built in memory first, so an exception from secTrace leaves the target
    // file as it was.
    std::ostringstream out;
    out << "time [s],site,population,chain length [-],from chain length [-],to chain length [-],chains [kmol],"
           "number fraction [-],weight fraction [-],log10 M [-],w(log10 M) [-]\n";
    for (const Snapshot& s : snapshots)
        for (const Curve& c : s.curves) {
            // The trace has one entry per bin of the curve, in the same order, so k indexes both
            // below.
            const SecTrace trace = secTrace(c, g, molWeightOf(s, c));
            const double floor = shownFloor(c);
            for (std::size_t k = 0; k < c.chains.size(); ++k) {
                // Leaves out a NaN bin as well, since the comparison is then false. The fractions
                // and the trace were normalised over all bins, so dropping rows does not change
                // the values in the others.
                if (!(c.chains[k] > floor)) continue;
                out << number(s.time) << ',' << siteName(c) << ',' << csvCell(c.population) << ','
                    << number(c.length[k]) << ',' << number(g.edgeBelow(k)) << ',' << number(g.edgeAbove(k)) << ','
                    << number(c.chains[k]) << ',' << number(c.numberFraction[k]) << ',' << number(c.weightFraction[k])
                    << ',' << number(trace.log10M[k]) << ',' << number(trace.w[k]) << '\n';
            }
        }
    writeAtomically(path, out.str());
}

void writeDistributionJson(const std::string& path, const std::vector<Snapshot>& snapshots, const ChainLengthGrid& g,
                           const std::string& initialMethod)
{
    // Quotes a string for JSON, putting a backslash before each quote and backslash: a"b is
    // written as "a\"b".
    const auto str = [](const std::string& s) {
        std::string o = "\"";
        for (char ch : s) {
            if (ch == '"' || ch == '\\') o += '\\';
            o += ch;
        }
        return o + "\"";
    };
    // JSON has no literal for nan or infinity, so such values become null here, while the CSV
    // writes them as words.
    const auto num = [](double v) { return std::isfinite(v) ? number(v) : std::string("null"); };
    const auto moments = [&](const Moments& m) {
        return "{\"zeroth\": " + num(m.zeroth) + ", \"first\": " + num(m.first) + ", \"second\": " + num(m.second)
               + "}";
    };
    std::ostringstream out;
    out << "{\n  \"units\": {\"time\": \"s\", \"chain length\": \"-\", \"chains\": \"kmol\", \"moments\": \"kmol\", "
           "\"M\": \"kg/kmol\", \"number fraction\": \"per unit chain length\", \"weight fraction\": \"per unit chain "
           "length\", \"w(log10 M)\": \"per decade of M\"},\n";
    out << "  \"M\": \"chain length times the mean segment molecular weight of the site type's chains\",\n";
    out << "  \"grid\": {\"exact length\": " << g.options().exactLength << ", \"ratio\": " << num(g.options().ratio)
        << ", \"bins\": " << g.size() << "},\n";
    // An empty initialMethod is written as a bare null, not as an empty string, so a reader can
    // tell it from a text.
    out << "  \"initial chains\": " << (initialMethod.empty() ? std::string("null") : str(initialMethod)) << ",\n";
    out << "  \"snapshots\": [";
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const Snapshot& s = snapshots[i];
        // The separator goes in front of every element except the first, because JSON allows no
        // comma after the last one.
        out << (i ? "," : "") << "\n    {\"time\": " << num(s.time) << ", \"last bin share\": " << num(s.lastBinShare)
            << ",\n     \"moment checks\": [";
        for (std::size_t j = 0; j < s.checks.size(); ++j) {
            const MomentCheck& c = s.checks[j];
            // A check belongs to a single site, so its number is written directly, from 1 as in
            // the curves.
            out << (j ? ", " : "") << "{\"site\": " << c.site + 1 << ", \"library\": " << moments(c.library)
                << ", \"distribution\": " << moments(c.distribution) << ", \"library live\": " << moments(c.libraryLive)
                << ", \"distribution live\": " << moments(c.distributionLive) << "}";
        }
        out << "],\n     \"curves\": [";
        for (std::size_t j = 0; j < s.curves.size(); ++j) {
            const Curve& c = s.curves[j];
            const SecTrace trace = secTrace(c, g, molWeightOf(s, c));
            out << (j ? "," : "") << "\n      {\"site\": " << (c.site ? std::to_string(*c.site + 1) : "null")
                << ", \"population\": " << str(c.population) << ", \"method\": " << str(c.method)
                << ", \"segment molecular weight\": " << num(molWeightOf(s, c))
                << ", \"moments\": " << moments(c.moments) << ",\n       \"bins\": [";
            // Tracks whether a bin has been written yet. Testing k instead would fail when the
            // first bins lie below the floor: if bins 0 and 1 are skipped, bin 2 must still come
            // without a comma.
            bool first = true;
            const double floor = shownFloor(c);
            for (std::size_t k = 0; k < c.chains.size(); ++k) {
                if (!(c.chains[k] > floor)) continue;
                // Bins are written as bare arrays to keep the file small, so the order of these
                // six values must match the "bin fields" list at the end of the document. The bin
                // edges are in the CSV only.
                out << (first ? "" : ", ") << "[" << num(c.length[k]) << ", " << num(c.chains[k]) << ", "
                    << num(c.numberFraction[k]) << ", " << num(c.weightFraction[k]) << ", " << num(trace.log10M[k])
                    << ", " << num(trace.w[k]) << "]";
                first = false;
            }
            out << "]}";
        }
        out << "]}";
    }
    // Names the positions in each bin's array; a change to one needs the same change to the other.
    out << "\n  ],\n  \"bin fields\": [\"chain length\", \"chains\", \"number fraction\", \"weight fraction\", "
           "\"log10 M\", \"w(log10 M)\"]\n}\n";
    writeAtomically(path, out.str());
}

}  // namespace qelt::simulate::distribution
