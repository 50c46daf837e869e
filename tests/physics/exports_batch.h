// A closed batch of one site type and one monomer, driven only through the library's
// exported kinetics routine and the host stand-in, for the physics tests.
//
// The reaction phase is the liquid with phase fraction 1, volume 1 m^3 and molar volume
// 1 m^3/kmol, and every component's mole fraction equals its flow. The host's conversions
// are then the identity: an attribute value is the concentration of its quantity, a mole
// fraction the species concentration, and a returned rate the rate of that concentration.
// So the state can be integrated directly with the rates the library returns.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "qelt/qelt.h"
#include "qelt/simhost.h"

namespace qelt::physics {

/// Rate constants of the batch [1/s, m^3/(kmol s)], at their reference temperature.
struct BatchKinetics {
    double initiationP0 = 0;  ///< initiation of the monomer from p0
    double propagation = 0;
    double transferToMonomer = 0;
};

class ExportsBatch {
public:
    /// The quantities the library reads and returns, each a concentration [kmol/m^3].
    enum Quantity : int {
        monomer,       ///< monomer
        p0,            ///< P0FLOW of the initiator
        liveEnds,      ///< LSEFLOW
        liveSegments,  ///< LSSFLOW
        liveMom2,      ///< LSSMOM
        liveMom3,      ///< LSTMOM
        siteChains,    ///< SZMOM
        siteSegments,  ///< SSFLOW
        siteMom2,      ///< SSMOM
        siteMom3,      ///< STMOM
        count
    };

    explicit ExportsBatch(const BatchKinetics& k)
    {
        simhost::Host& host = simhost::Host::instance();
        host.reset();
        lib_ = simhost::Library::linked();
        // Naming the routine here also keeps libqelt among the program's libraries.
        if (lib_.ioni != &QELT_IONI) throw std::logic_error("the stand-in resolved another kinetics routine");
        lib_.irxnio();
        init_ = host.addComponent("INI", 64.0);
        mon_ = host.addComponent("MON", 104.0);
        const std::int64_t seg = host.addComponent("MON-SEG", 104.0);
        pol_ = host.addComponent("POL", 104.0, true);
        host.definePolymer({seg}, 1);
        host.addAttribute(init_, "P0FLOW", 1);
        const char* polymerAttributes[] = {"LSEFLOW", "LSSFLOW", "LSSMOM", "LSTMOM",
                                           "SZMOM",   "SSFLOW",  "SSMOM",  "STMOM"};
        for (const char* name : polymerAttributes) host.addAttribute(pol_, name, 1);

        simhost::ReactionSet set;
        set.inits = {init_};
        set.monomers = {mon_};
        set.segments = {seg};
        set.polymer = pol_;
        set.phaseOption = 2;
        // Every reference temperature at the temperature of the call: k = k0 exactly.
        for (const simhost::DenseFamily& family : simhost::denseFamilies())
            for (const simhost::TableSlot& slot : family.tables)
                if (std::string(slot.field) == "Tref") fillTable(host, set, family.name, slot.field, kTemperature);
        host.setTableElement(set, "initiation-p0", "k0", 1, mon_, 0, k.initiationP0);
        host.setTableElement(set, "propagation", "k0", 1, seg, mon_, k.propagation);
        host.setTableElement(set, "transfer-to-monomer", "k0", 1, seg, mon_, k.transferToMonomer);

        call_ = host.newCall(host.layParagraph(set));
        call_.setTemperature(kTemperature);
        call_.phases[1] = {1.0, 1.0, 1.0, std::vector<double>(static_cast<std::size_t>(host.componentCount()), 0.0)};
        setFraction(init_, 1.0);
        setFraction(pol_, 1.0);

        // Stream and rate positions of every quantity (values 1 of each attribute).
        const std::int64_t ncc = host.componentCount();
        auto attribute = [&](Quantity q, std::int64_t component, const char* name) {
            streamAt_[q] = host.attributeOffset(component, name) + 1;
            rateAt_[q] = streamAt_[q] - ncc - 9;
        };
        attribute(p0, init_, "P0FLOW");
        attribute(liveEnds, pol_, "LSEFLOW");
        attribute(liveSegments, pol_, "LSSFLOW");
        attribute(liveMom2, pol_, "LSSMOM");
        attribute(liveMom3, pol_, "LSTMOM");
        attribute(siteChains, pol_, "SZMOM");
        attribute(siteSegments, pol_, "SSFLOW");
        attribute(siteMom2, pol_, "SSMOM");
        attribute(siteMom3, pol_, "STMOM");
    }

    /// One kinetics call at state y (by Quantity); returns the rate of every quantity.
    template <class State>
    State rates(const State& y)
    {
        setFraction(mon_, y[monomer]);
        for (int q = p0; q < count; ++q) call_.stream[static_cast<std::size_t>(streamAt_[q] - 1)] = y[q];
        call_.invoke(lib_);
        State r{};
        r[monomer] = call_.componentRates[static_cast<std::size_t>(mon_ - 1)];
        for (int q = p0; q < count; ++q) r[q] = call_.attributeRates[static_cast<std::size_t>(rateAt_[q] - 1)];
        return r;
    }

    static constexpr double kTemperature = 300.0;

private:
    void setFraction(std::int64_t component, double value)
    {
        call_.phases[1].moleFractions[static_cast<std::size_t>(component - 1)] = value;
        call_.setFlow(component, value);
    }

    static void fillTable(simhost::Host& host, simhost::ReactionSet& set, const char* family, const char* field,
                          double value)
    {
        const std::int64_t ncc = host.componentCount(), nSite = host.siteTypeCount();
        const simhost::DenseFamily* f = simhost::findDenseFamily(family);
        const bool siteFirst = f->shape != simhost::TableShape::CompComp;
        const std::int64_t n1 = siteFirst ? nSite : ncc;
        const bool three = f->shape != simhost::TableShape::CompComp && f->shape != simhost::TableShape::SiteComp;
        const std::int64_t n2 = f->shape == simhost::TableShape::SiteSiteSite ? nSite : ncc;
        const std::int64_t n3 = !three ? 1 : (f->shape == simhost::TableShape::SiteCompComp ? ncc : nSite);
        for (std::int64_t i1 = 1; i1 <= n1; ++i1)
            for (std::int64_t i2 = 1; i2 <= n2; ++i2)
                for (std::int64_t i3 = 1; i3 <= n3; ++i3) host.setTableElement(set, family, field, i1, i2, i3, value);
    }

    simhost::Library lib_;
    simhost::KineticsCall call_;
    std::int64_t init_ = 0, mon_ = 0, pol_ = 0;
    std::int64_t streamAt_[count] = {};
    std::int64_t rateAt_[count] = {};
};

}  // namespace qelt::physics
