#include "simulate/reactor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace qelt::simulate {

namespace {

using simhost::Host;

/// Polymer attributes whose rates the library returns, in the order the library writes them.
const char* const kPolymerRateAttributes[] = {
    "LSEFLOW", "LSSFLOW", "SSFLOW", "ASEFLOW", "DSEFLOW", "ASSFLOW", "DSSFLOW", "SZMOM",    "SSMOM",
    "STMOM",   "LSSMOM",  "LSTMOM", "ASSMOM",  "DSSMOM",  "ASTMOM",  "DSTMOM",  "DYADFLOW",
};
/// Per-site attributes of an initiator whose rates the library returns.
const char* const kInitiatorRateAttributes[] = {"P0FLOW", "PT0FLOW", "CIONFLOW"};

std::string trimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

BatchReactor::BatchReactor(BatchSetup setup) : setup_(std::move(setup))
{
    const simhost::KineticsCall& call = setup_.call;
    ncc_ = call.componentCount;
    nPolySeg_ = static_cast<std::int64_t>(setup_.polymerSegments.size());
    const auto n = static_cast<std::size_t>(ncc_);
    if (ncc_ < 1) throw std::invalid_argument("the case has no components");
    if (!setup_.library.ioni) throw std::invalid_argument("the kinetics library's QELT_IONI is not resolved");
    if (setup_.componentNames.size() != n || setup_.molWeights.size() != n)
        throw std::invalid_argument("component names and molecular weights must cover every component");
    if (setup_.polymer < 1 || setup_.polymer > ncc_) throw std::invalid_argument("the case has no polymer component");
    if (setup_.volume < 0 || !std::isfinite(setup_.volume))
        throw std::invalid_argument("the reaction volume must be positive");
    if (setup_.molarVolume < 0 || !std::isfinite(setup_.molarVolume))
        throw std::invalid_argument("the molar volume must be positive");
    if (setup_.volume == 0 && setup_.molarVolume == 0) {
        if (setup_.molarVolumes.size() != n)
            throw std::invalid_argument("without a constant volume every component needs a molar volume");
        // A segment component never holds an amount (the library gives it no rate).
        for (std::size_t c = 0; c < n; ++c) {
            const auto k = static_cast<std::int64_t>(c + 1);
            const bool segment = std::find(setup_.polymerSegments.begin(), setup_.polymerSegments.end(), k)
                                 != setup_.polymerSegments.end();
            if (!(setup_.molarVolumes[c] > 0) && !(segment && call.stream[c] == 0))
                throw std::invalid_argument("component '" + setup_.componentNames[c] +
                                            "' has no positive molar volume; give it one or give the reactor "
                                            "a constant volume");
        }
    }
    for (std::size_t i = 1; i < setup_.temperatureProfile.size(); ++i)
        if (!(setup_.temperatureProfile[i].first > setup_.temperatureProfile[i - 1].first))
            throw std::invalid_argument("the temperature profile's times must increase");
    for (const auto& [time, kelvin] : setup_.temperatureProfile)
        if (!(kelvin > 0) || !std::isfinite(time)) throw std::invalid_argument("temperatures must be positive [K]");
    if (static_cast<std::int64_t>(call.stream.size()) < ncc_ + 9)
        throw std::invalid_argument("the laid-out stream vector is too short");

    // The state: amounts first, then one block per integrated attribute.
    std::size_t next = n;
    Host& host = Host::instance();
    auto bind = [&](std::int64_t component, const std::string& name) {
        const std::int64_t off = host.attributeOffset(component, name);
        if (off <= 0) return;
        std::int64_t length = 0;
        for (const auto& [attr, len] : host.attributes(component))
            if (attr == name) length = len;
        const auto first = static_cast<std::size_t>(off);  // value k is stream element off + k
        const std::int64_t rateIndex = off - ncc_ - 9;     // 0-based rate position of value 1
        if (length <= 0 || first + static_cast<std::size_t>(length) > call.stream.size() || rateIndex < 0
            || rateIndex + length > call.attributeRateCount)
            throw std::invalid_argument("attribute " + name + " of component '"
                                        + setup_.componentNames[static_cast<std::size_t>(component - 1)]
                                        + "' lies outside the stream vector");
        blocks_.push_back({component, name, first, static_cast<std::size_t>(length), next});
        next += static_cast<std::size_t>(length);
    };
    for (const char* name : kPolymerRateAttributes) bind(setup_.polymer, name);
    for (std::int64_t init : setup_.initiators)
        for (const char* name : kInitiatorRateAttributes) bind(init, name);
    initialTemperature_ = call.temperature();
    if (setup_.temperatureProfile.empty() && !(initialTemperature_ > 0))
        throw std::invalid_argument("the case gives no temperature");
    mwnOffset_ = host.attributeOffset(setup_.polymer, "MWN");

    initial_.assign(next, 0.0);
    for (std::size_t c = 0; c < n; ++c) initial_[c] = call.stream[c];
    for (const StateBlock& b : blocks_)
        for (std::size_t i = 0; i < b.length; ++i) initial_[b.stateIndex + i] = call.stream[b.streamIndex + i];
    if (!(totalMass(initial_) > 0)) throw std::invalid_argument("the reactor is empty: no component has an amount");

    // As a host does before any kinetics call: the slot table, then the input-time check.
    Host::instance().clearLog();
    if (setup_.library.irxnio) setup_.library.irxnio();
    if (setup_.paragraphId > 0 && setup_.library.zrxnio) setup_.library.zrxnio(host.integerBlock(setup_.paragraphId));
    collectMessages();
}

double BatchReactor::temperature(double t) const
{
    const auto& p = setup_.temperatureProfile;
    if (p.empty()) return initialTemperature_;
    if (t <= p.front().first) return p.front().second;
    if (t >= p.back().first) return p.back().second;
    const auto hi = std::upper_bound(p.begin(), p.end(), t, [](double x, const auto& q) { return x < q.first; });
    const auto lo = hi - 1;
    const double w = (t - lo->first) / (hi->first - lo->first);
    return lo->second + w * (hi->second - lo->second);
}

double BatchReactor::volume(std::span<const double> y) const
{
    if (setup_.volume > 0) return setup_.volume;
    const auto n = static_cast<std::size_t>(ncc_);
    if (setup_.molarVolume > 0) {
        double total = 0;
        for (std::size_t c = 0; c < n; ++c) total += y[c];
        return total * setup_.molarVolume;
    }
    double v = 0;  // ideal mixing: V = sum of n_c * v_c
    for (std::size_t c = 0; c < n; ++c) v += y[c] * setup_.molarVolumes[c];
    return v;
}

void BatchReactor::derivative(double t, std::span<const double> y, std::span<double> ydot)
{
    rates(temperature(t), y, ydot);
}

void BatchReactor::rates(double temperature, std::span<const double> y, std::span<double> ydot)
{
    // Rate basis. The library returns every rate per unit volume of the reaction phase times the
    // phase volume V (the host's flow basis, kmol/s on a flowsheet). In the batch the component
    // "flows" are the amounts n_c [kmol], so x_c = n_c/N and Vm = V/N, and the library's
    // concentration of component c is x_c/Vm = n_c/V: the rate it returns, V times the rate per
    // volume, is the batch balance dn_c/dt. An attribute value a of component c becomes the
    // concentration (x_c/Vm) * a / n_c = a/V (phase fraction 1), so its returned rate is
    // likewise da/dt. Neither needs a conversion; the polymer's rate is on the host's basis
    // (moles of its molecular weight), so mass is sum n_c * MW_c.
    simhost::KineticsCall& call = setup_.call;
    const auto n = static_cast<std::size_t>(ncc_);
    double total = 0;
    for (std::size_t c = 0; c < n; ++c) {
        call.stream[c] = y[c];
        total += y[c];
    }
    if (!(total > 0)) throw std::runtime_error("the reactor holds no material");
    for (const StateBlock& b : blocks_)
        for (std::size_t i = 0; i < b.length; ++i) call.stream[b.streamIndex + i] = y[b.stateIndex + i];
    call.setTemperature(temperature);
    if (mwnOffset_ > 0) {
        // MWN follows the moments, as a host keeps it: segment mass per chain.
        const ChainAverages a = averages(overallMoments(y));
        call.stream[static_cast<std::size_t>(mwnOffset_)] = std::isfinite(a.mn) && a.mn > 0 ? a.mn : 0.0;
    }

    const double v = volume(y);
    for (int p = 0; p < 4; ++p) {
        simhost::KineticsCall::Phase& phase = call.phases[p];
        phase.moleFractions.assign(n, 0.0);
        const bool liquid = p == 1 || p == 2;  // the total liquid, which is also the first liquid
        phase.fraction = liquid ? 1.0 : 0.0;
        phase.volume = liquid ? v : 0.0;
        phase.molarVolume = liquid ? v / total : 0.0;
        if (liquid)
            for (std::size_t c = 0; c < n; ++c) phase.moleFractions[c] = y[c] / total;
    }

    // The library leaves the rates unwritten when it ends a call early; start from zero.
    std::fill(call.componentRates.begin(), call.componentRates.end(), 0.0);
    std::fill(call.attributeRates.begin(), call.attributeRates.end(), 0.0);
    call.invoke(setup_.library);
    ++calls_;
    collectMessages();

    for (std::size_t c = 0; c < n; ++c) ydot[c] = call.componentRates[c];
    for (const StateBlock& b : blocks_) {
        const std::size_t rate0 = b.streamIndex - n - 9;
        for (std::size_t i = 0; i < b.length; ++i) ydot[b.stateIndex + i] = call.attributeRates[rate0 + i];
    }
}

void BatchReactor::collectMessages()
{
    const auto& lines = Host::instance().messageLines();
    if (lines.size() < messagesSeen_) messagesSeen_ = 0;  // the log was cleared
    for (; messagesSeen_ < lines.size(); ++messagesSeen_) {
        std::string line = trimRight(lines[messagesSeen_]);
        if (std::find(messages_.begin(), messages_.end(), line) == messages_.end()) messages_.push_back(line);
    }
}

double BatchReactor::amount(std::span<const double> y, std::int64_t component) const
{
    return y[static_cast<std::size_t>(component - 1)];
}

double BatchReactor::conversion(std::span<const double> y, std::int64_t monomer) const
{
    const double n0 = initial_[static_cast<std::size_t>(monomer - 1)];
    return n0 > 0 ? (n0 - amount(y, monomer)) / n0 : std::numeric_limits<double>::quiet_NaN();
}

double BatchReactor::totalMass(std::span<const double> y) const
{
    double m = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(ncc_); ++c) m += y[c] * setup_.molWeights[c];
    return m;
}

std::int64_t BatchReactor::offset(std::int64_t component, const std::string& name) const
{
    return Host::instance().attributeOffset(component, name);
}

const StateBlock* BatchReactor::block(std::int64_t component, const std::string& name) const
{
    for (const StateBlock& b : blocks_)
        if (b.component == component && b.attribute == name) return &b;
    return nullptr;
}

bool BatchReactor::hasAttribute(std::int64_t component, const std::string& name) const
{
    return offset(component, name) > 0;
}

double BatchReactor::value(std::span<const double> y, std::int64_t component, const std::string& name,
                           std::int64_t k) const
{
    if (const StateBlock* b = block(component, name)) {
        if (k < 1 || static_cast<std::size_t>(k) > b->length) throw std::out_of_range("attribute value " + name);
        return y[b->stateIndex + static_cast<std::size_t>(k - 1)];
    }
    const std::int64_t off = offset(component, name);
    if (off <= 0) return 0.0;
    return setup_.call.stream.at(static_cast<std::size_t>(off + k - 1));
}

double BatchReactor::attribute(std::span<const double> y, std::int64_t component, const std::string& name,
                               std::int64_t k) const
{
    return value(y, component, name, k);
}

ChainMoments BatchReactor::siteMoments(std::span<const double> y, std::int64_t m) const
{
    ChainMoments s;
    const std::int64_t poly = setup_.polymer;
    s.chains = value(y, poly, "SZMOM", m);
    const bool hasD = setup_.association && hasAttribute(poly, "DSEFLOW");
    for (std::int64_t p = 1; p <= nPolySeg_; ++p) {
        const std::int64_t k = p + nPolySeg_ * (m - 1);
        const double seg = value(y, poly, "SSFLOW", k);
        s.segments += seg;
        s.segmentMass += seg * setup_.molWeights[static_cast<std::size_t>(setup_.polymerSegments[p - 1] - 1)];
        s.liveChains += value(y, poly, "LSEFLOW", k) + (hasD ? value(y, poly, "DSEFLOW", k) : 0.0);
    }
    s.mom2 = hasAttribute(poly, "SSMOM") ? value(y, poly, "SSMOM", m) : std::numeric_limits<double>::quiet_NaN();
    return s;
}

ChainMoments BatchReactor::overallMoments(std::span<const double> y) const
{
    ChainMoments total;
    total.mom2 = 0;
    for (std::int64_t m = 1; m <= setup_.nSite; ++m) total = total + siteMoments(y, m);
    if (setup_.nSite < 1) total.mom2 = std::numeric_limits<double>::quiet_NaN();
    return total;
}

}  // namespace qelt::simulate
