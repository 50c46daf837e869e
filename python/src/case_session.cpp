// The Python package's case: layout kept between rate calls, parameter changes, batch runs.
#include "case_session.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "case/case_error.h"
#include "case/rate_parameters.h"
#include "library/library_path.h"
#include "qelt/simhost.h"
#include "simulate/distribution/batch_distribution.h"
#include "simulate/output_file.h"
#include "simulate/plot.h"
#include "simulate/results_json.h"
#include "simulate/run.h"
#include "simulate/run_options.h"
#include "simulate/simulation.h"
#include "text_path.h"

namespace qelt::python {

namespace sh = qelt::simhost;
using tool::Case;

namespace {

/// The session whose layout the stand-in holds now; 0 when another layout (a run) replaced it.
std::uint64_t gLaidSession = 0;
// Ids start at 1, so no session's id equals the 0 that gLaidSession uses for "nobody". The counter
// is atomic because the constructors draw from it without taking hostLock() themselves.
std::atomic<std::uint64_t> gNextSession{1};

std::string trimRight(const std::string& s)
{
    // Only blanks are cut, not tabs or line ends. For "ab  " the last non-blank is at 1, so two
    // characters stay; an empty or all-blank line has none and becomes empty.
    const auto e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

/// The library's exports by file, opened once per process (the loader keeps it loaded anyway).
const sh::Library& openLibrary(const std::string& path)
{
    // The returned references stay valid while further libraries are added, because a std::map
    // never moves its elements. The map has no lock of its own and relies on the caller holding
    // hostLock().
    static std::map<std::string, sh::Library> opened;
    auto it = opened.find(path);
    // When open throws, nothing has been inserted, so the next call with the same path tries
    // again.
    if (it == opened.end()) it = opened.emplace(path, sh::Library::open(path)).first;
    return it->second;
}

bool reversible(tool::ReactionType t)
{
    using T = tool::ReactionType;
    // A family that is not listed counts as irreversible: setReaction then refuses reverse values
    // for it and reactions() reports it as having no reverse constant.
    switch (t) {
    case T::InitDissoc:
    case T::IonFormation:
    case T::Association:
    case T::AgentSiteConversion:
    case T::SiteConversion:
    case T::Coupling: return true;
    default: return false;
    }
}

std::string numberText(double v)
{
    char buf[32];
    // 17 significant digits identify a double exactly, so 0.1 prints as 0.10000000000000001. The
    // longest result, such as -1.7976931348623157e+308, has 24 characters and fits the buffer with
    // its terminator.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// ---- run options ---------------------------------------------------------------------------

const std::string& optionText(const std::map<std::string, std::string>& options, const std::string& key)
{
    // Static, so that a reference to it can be returned. An option that is absent and one given as
    // an empty text look the same to the callers: both count as not given.
    static const std::string none;
    auto it = options.find(key);
    return it == options.end() ? none : it->second;
}

/// The text of an option read by the run options' own reading; a refusal names the keyword.
template <typename Read>
auto readOption(const std::string& key, const std::string& text, Read read)
{
    try {
        // Only RunOptionError is translated; anything else that read throws passes through
        // unchanged.
        return read(text);
    } catch (const simulate::RunOptionError& e) {
        throw OptionError(key + ": " + e.what());
    }
}

}  // namespace

std::mutex& hostLock()
{
    // Not recursive: a thread that already holds it must not lock it again. That is why the
    // session methods state "Lock held" and do not lock.
    static std::mutex m;
    return m;
}

std::string resolveLibrary(const std::string& requested, const std::string& defaultLibrary)
{
    return tool::resolveLibraryPath(requested.empty() ? defaultLibrary : requested);
}

// ---- the session ---------------------------------------------------------------------------

CaseSession::CaseSession(Case c) : case_(std::move(c)), id_(gNextSession++) {}

// Only the case is copied, with the changes made to it so far. The layout belongs to the
// original's id, so the copy starts without one and lays itself out at its first rate call.
CaseSession::CaseSession(const CaseSession& other) : case_(other.case_), id_(gNextSession++) {}

std::vector<ReactionParameters> CaseSession::reactions() const
{
    std::vector<ReactionParameters> out;
    for (const tool::Reaction& r : case_.reactions) {
        ReactionParameters p;
        p.type = tool::reactionTypeName(r.type);
        p.name = r.name;
        p.k0 = r.forward.k0;
        p.E = r.forward.E;
        p.Tref = r.Tref;
        p.reversible = reversible(r.type);
        // The reverse values are copied for every family; p.reversible tells whether they mean
        // anything.
        p.reverseK0 = r.reverse.k0;
        p.reverseE = r.reverse.E;
        out.push_back(std::move(p));
    }
    return out;
}

void CaseSession::setReaction(std::size_t index, const std::optional<std::string>& k0,
                              const std::optional<std::string>& E, const std::optional<std::string>& Tref,
                              const std::optional<std::string>& reverseK0, const std::optional<std::string>& reverseE)
{
    if (index >= case_.reactions.size())
        throw std::out_of_range("reaction " + std::to_string(index) + " does not exist; the case has "
                                + std::to_string(case_.reactions.size()) + " reactions, numbered from 0");
    // All edits go to a copy, and case_ is assigned only after the last check. A refusal at any
    // step therefore leaves both the case and its layout untouched.
    tool::Reaction r = case_.reactions[index];
    if ((reverseK0 || reverseE) && !reversible(r.type))
        throw std::invalid_argument("reaction " + std::to_string(index) + " (" + tool::reactionTypeName(r.type)
                                    + ") has no reverse constant");
    // Each value by the reader's rules, refused with its words at the entry's key path.
    const std::string path = "reactions[" + std::to_string(index) + "].";
    using P = tool::RateParameter;
    // An absent text leaves the target alone. A refused one is reported at its key path: a bad k0
    // of the second reaction gives "reactions[1].k0".
    const auto take = [&](const std::optional<std::string>& text, P p, double& into) {
        if (!text) return;
        try {
            into = tool::readRateParameter(p, *text);
        } catch (const tool::RateParameterError& e) {
            throw ParameterError(path + tool::rateParameterKey(p), e.what());
        }
    };
    take(k0, P::K0, r.forward.k0);
    take(E, P::E, r.forward.E);
    // take writes a plain double while r.Tref is optional, hence the detour. Assigning without the
    // test below would turn an absent Tref into a reference temperature of 0 K.
    double tref = 0;
    take(Tref, P::Tref, tref);
    if (Tref) r.Tref = tref;
    take(reverseK0, P::ReverseK0, r.reverse.k0);
    take(reverseE, P::ReverseE, r.reverse.E);
    // And the case as a whole, as the reader checks it: every rate constant at the stream
    // temperature within the host's largest value.
    tool::Case changed = case_;
    changed.reactions[index] = r;
    if (const auto problem = tool::rateConstantProblem(changed)) {
        const tool::RateConstant& k = problem->reverse ? r.reverse : r.forward;
        const std::string at = problem->reverse ? "reverse." : "";
        throw ParameterError("reactions[" + std::to_string(problem->reaction) + "]." + at
                                 + (problem->largeExponent && k.E != 0 ? "E" : "k0"),
                             problem->text);
    }
    case_.reactions[index] = r;
    // The kept layout still holds the old rate parameters; this flag makes the next rate call lay
    // the case out again.
    reactionsChanged_ = true;
}

void CaseSession::setTemperature(double kelvin)
{
    // isfinite refuses NaN and the infinities, the comparison zero and negative values.
    if (!std::isfinite(kelvin) || !(kelvin > 0))
        throw std::invalid_argument("expected the stream temperature above 0 K, found " + numberText(kelvin));
    case_.stream.temperature = kelvin;
    temperatureChanged_ = true;
}

void CaseSession::setAmount(const std::string& component, double amount)
{
    if (!case_.findComponent(component)) {
        std::string names;
        for (const auto& comp : case_.components) names += (names.empty() ? "" : ", ") + comp.name;
        throw std::invalid_argument("unknown component '" + component + "'; expected one of the components: " + names);
    }
    // Zero is accepted; NaN, infinities and negative amounts are not.
    if (!std::isfinite(amount) || amount < 0)
        throw std::invalid_argument("expected the amount of '" + component + "' (a number not below 0), found "
                                    + numberText(amount));
    auto& amounts = case_.stream.amounts;
    // A component of the case may have no entry in the stream yet. It is then appended, otherwise
    // its entry is overwritten, so repeated calls never add a second one.
    auto it = std::find_if(amounts.begin(), amounts.end(), [&](const auto& a) { return a.first == component; });
    if (it == amounts.end())
        amounts.emplace_back(component, amount);
    else
        it->second = amount;
    streamChanged_ = true;
}

void CaseSession::layOut(const std::string& library)
{
    laid_.reset();
    gLaidSession = 0;
    tool::LaidCase laid = tool::layCase(case_);
    const sh::Library& lib = openLibrary(library);
    sh::Host& host = sh::Host::instance();
    // Cleared so that the lines collected below come from these two library calls alone.
    host.clearLog();
    // Has to come before the check: the library's slot table is all zero until this call has
    // filled it.
    lib.irxnio();
    lib.zrxnio(host.integerBlock(laid.paragraphId));
    layoutMessages_.clear();
    for (const auto& l : host.messageLines()) layoutMessages_.push_back(trimRight(l));

    layout_ = RatesLayout{};
    layout_.componentNames = laid.componentNames;
    layout_.attributeLabels = laid.attributeLabels;
    for (const auto& l : laid.attributeLabels)
        layout_.attributeUnits.push_back(l.attribute == "MWN" ? "kg/(kmol s)" : "kmol/s");

    // Ownership passes to the session only once everything has succeeded. The layout was built
    // from the current case_, so it already contains all pending changes and the three flags can
    // be cleared.
    laid_ = std::move(laid);
    laidLibrary_ = library;
    gLaidSession = id_;
    reactionsChanged_ = false;
    streamChanged_ = false;
    temperatureChanged_ = false;
}

const RatesLayout& CaseSession::ratesLayout(const std::string& library)
{
    if (!laid_ || gLaidSession != id_ || reactionsChanged_ || laidLibrary_ != library) layOut(library);
    return layout_;
}

RatesValues CaseSession::rates(const std::string& library)
{
    ratesLayout(library);
    tool::LaidCase& laid = *laid_;
    sh::KineticsCall& call = laid.call;
    if (streamChanged_) {
        // When amounts and temperature have both changed, only this branch runs, and both flags
        // are cleared after it.
        tool::applyStream(case_, case_.stream, laid);
    } else if (temperatureChanged_) {
        call.setTemperature(case_.stream.temperature);
    }
    streamChanged_ = temperatureChanged_ = false;
    // A library that ends a call early writes no rates: none may survive from the last call.
    std::fill(call.componentRates.begin(), call.componentRates.end(), 0.0);
    std::fill(call.attributeRates.begin(), call.attributeRates.end(), 0.0);
    sh::Host& host = sh::Host::instance();
    // After a fresh layout the log still holds the input-time check's lines. They are already kept
    // in layoutMessages_ and would otherwise be returned twice.
    host.clearLog();
    call.invoke(openLibrary(library));

    RatesValues v;
    v.componentRates = call.componentRates;
    v.attributeRates = call.attributeRates;
    // The check's lines come first and are repeated with every call on a kept layout, so each
    // result carries the full set of messages.
    v.messages = layoutMessages_;
    for (const auto& l : host.messageLines()) v.messages.push_back(trimRight(l));
    v.temperature = case_.stream.temperature;
    v.library = library;
    return v;
}

std::vector<std::string> CaseSession::check(const std::string& library)
{
    // Lays out unconditionally, so the check really runs each time. A following rates() with the
    // same library can use this layout.
    layOut(library);
    return layoutMessages_;
}

SimulationData CaseSession::simulate(const std::map<std::string, std::string>& options,
                                     const std::string& defaultLibrary, const std::string& plotScript,
                                     const std::string& python)
{
    // The options are read and checked before the kept layout is dropped or a run begins, so a
    // mistyped keyword or a bad value costs neither.
    for (const auto& [key, text] : options) {
        const auto& known = simulate::runOptionTable();
        if (std::none_of(known.begin(), known.end(), [&](const simulate::RunOptionInfo& o) { return o.name == key; })) {
            std::string names;
            for (const auto& o : known) names += (names.empty() ? "" : ", ") + o.name;
            throw OptionError("unknown run option '" + key + "'; expected one of: " + names);
        }
    }
    const std::string& untilText = optionText(options, "until");
    if (untilText.empty()) throw OptionError("until: the end time of the run is required");
    const double until = readOption("until", untilText, simulate::readEndTime);
    simulate::RunOptions run;
    run.until = until;
    run.progress = false;
    // Builds a reader for readOption with the quantity's wording bound in. The pointer is captured
    // by value and refers to a string literal, so it outlives the returned function.
    const auto tolerance = [](const char* what) {
        return [what](const std::string& text) { return simulate::readTolerance(text, what); };
    };
    // From here on an option that is not given leaves the default of RunOptions or GridOptions in
    // place.
    if (!optionText(options, "points").empty())
        run.points = readOption("points", optionText(options, "points"), simulate::readOutputTimes);
    if (!optionText(options, "rtol").empty())
        run.relTol = readOption("rtol", optionText(options, "rtol"), tolerance("the relative tolerance"));
    if (!optionText(options, "atol").empty())
        run.absTol = readOption("atol", optionText(options, "atol"), tolerance("the absolute tolerance [kmol]"));
    const std::string& out = optionText(options, "out");
    const std::string& plot = optionText(options, "plot");
    const std::string& finalState = optionText(options, "final-state");
    const std::string& format = optionText(options, "format");
    // Called only to refuse an unknown format; its result is dropped, and the choice is made below
    // from the format and the output path together.
    if (!format.empty()) readOption("format", format, simulate::readResultFormat);
    const bool json = simulate::resultsAsJson(format, out);
    const std::string& distributionPath = optionText(options, "distribution");
    const std::string& distributionAt = optionText(options, "distribution-at");
    if (!optionText(options, "max-steps").empty())
        run.maxSteps = readOption("max-steps", optionText(options, "max-steps"), simulate::readStepBudget);
    try {
        simulate::checkRunLimits(run);
        // Only a regular file (or a new one) is replaced, and never one file by two options.
        simulate::checkOutputTargets(
            {{"out", out}, {"plot", plot}, {"final-state", finalState}, {"distribution", distributionPath}});
    } catch (const simulate::RunLimitError& e) {
        // A limit error is traced back to the option that caused it; other runtime errors, caught
        // below, keep their own text.
        throw OptionError(simulate::limitOption(e) + ": " + e.what());
    } catch (const std::runtime_error& e) {
        throw OptionError(e.what());
    }
    if (!distributionAt.empty() && distributionPath.empty())
        throw OptionError("distribution-at: needs distribution, the file the distributions go to");
    std::vector<double> distributionTimes;
    if (!distributionAt.empty())
        distributionTimes = readOption("distribution-at", distributionAt, [until](const std::string& list) {
            return simulate::readDistributionTimes(list, until);
        });
    simulate::distribution::GridOptions grid;
    for (const char* name : {"distribution-exact", "distribution-ratio"})
        if (!optionText(options, name).empty() && distributionPath.empty())
            throw OptionError(std::string(name) + ": needs distribution, the file the distributions go to");
    if (!optionText(options, "distribution-exact").empty())
        grid.exactLength =
            readOption("distribution-exact", optionText(options, "distribution-exact"), simulate::readExactLength);
    if (!optionText(options, "distribution-ratio").empty())
        grid.ratio = readOption("distribution-ratio", optionText(options, "distribution-ratio"), simulate::readPivotRatio);
    const std::string libraryPath = resolveLibrary(optionText(options, "library"), defaultLibrary);

    laid_.reset();  // the run lays the case out anew
    gLaidSession = 0;
    simulate::SimulationOptions sim;
    sim.run = run;
    sim.library = libraryPath;
    std::vector<std::string> messages;
    // Collected outside the result so that the lines survive a run that throws. A successful run
    // takes its messages from the result instead.
    sim.onLibraryMessage = [&messages](const std::string& line) { messages.push_back(line); };
    sim.finalState = !finalState.empty();
    // Declared before the run because the runner refers to it by reference and must find it alive
    // during simulateCase. It stays null when no distribution was asked for, which the code below
    // tests.
    std::unique_ptr<simulate::distribution::BatchDistribution> dist;
    if (!distributionPath.empty()) {
        try {
            dist = std::make_unique<simulate::distribution::BatchDistribution>(case_, distributionTimes, grid);
        } catch (const simulate::distribution::GridLimitError& e) {
            throw OptionError(std::string("distribution-exact: ") + e.what());
        }
        sim.runner = [&dist](simulate::Vessel& v, const simulate::RunOptions& o) { return dist->run(v, o); };
    }
    simulate::SimulationResult result;
    try {
        result = simulate::simulateCase(case_, sim);
    } catch (...) {
        // The run's failure as it was thrown, with the lines the library wrote before it.
        throw RunFailure(std::current_exception(), std::move(messages));
    }

    SimulationData data;
    std::vector<std::pair<std::string, std::string>> files;
    // The texts are only prepared here; writeRunFiles receives them together with the plot
    // request.
    if (!out.empty()) files.emplace_back(out, simulate::resultsText(result.run, json, case_.file, case_.name));
    if (!finalState.empty()) files.emplace_back(finalState, result.finalStateCase);
    simulate::PlotRequest request;
    std::string distCopy;  // the distributions for the plot script, a private copy beside the picture
    if (!plot.empty()) {
        request = {plotScript, python,
                   case_.name.empty() ? tool::utf8FromPath(tool::pathFromUtf8(case_.file).filename()) : case_.name,
                   simulate::plotMarks(result.run, result.recipe, until)};
        if (dist) {
            // The copy must exist before writeRunFiles is called, as the plot script gets its path
            // as an argument. It is removed again on both the failing and the normal way out.
            distCopy = simulate::newFileBeside(plot, "-distribution.csv");
            simulate::distribution::writeDistributionCsv(distCopy, dist->snapshots(), dist->balance().grid());
            request.extra.insert(request.extra.end(), {"--distribution", distCopy});
        }
    }
    try {
        simulate::writeRunFiles(result.run.table, plot, request, files);
    } catch (...) {
        if (!distCopy.empty()) simulate::removeFile(distCopy);
        throw;
    }
    if (!distCopy.empty()) simulate::removeFile(distCopy);
    if (dist) {
        // The length test keeps size() - 5 from wrapping around on short paths. "d.json" has 6
        // characters and matches from position 1; the comparison is case-sensitive, so "d.JSON" is
        // written as CSV.
        const bool asJson =
            distributionPath.size() >= 5 && distributionPath.compare(distributionPath.size() - 5, 5, ".json") == 0;
        if (asJson)
            simulate::distribution::writeDistributionJson(distributionPath, dist->snapshots(), dist->balance().grid(),
                                                          dist->initialMethod());
        else
            simulate::distribution::writeDistributionCsv(distributionPath, dist->snapshots(), dist->balance().grid());
    }
    // Moved out only now, because the file writing above still reads the table from the result.
    data.table = std::move(result.run.table);
    data.messages = std::move(result.libraryMessages);
    data.library = result.libraryPath;
    data.steps = result.run.steps;
    data.rhsEvaluations = result.rateEvaluations;
    data.relTol = run.relTol;
    // Taken from the result, while the relative tolerance comes from the options the run was
    // given.
    data.absTol = result.run.absTol;
    data.until = until;
    return data;
}

}  // namespace qelt::python
