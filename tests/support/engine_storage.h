// Test storage for the rate engine: owns a zero-filled buffer for every array of EngineArgs,
// sized from a set of counts, and points the views at them. Tests set inputs through mut().
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/counts.h"
#include "engine/engine.h"

namespace qelt::testing {

/// Writable view of memory that a test owns but EngineArgs exposes read-only.
template <class T, int R>
View<T, R> mut(const View<const T, R>& v)
{
    // The cast is defined behaviour here because the memory comes from non-const vectors owned by
    // the test's storage. Used on a view of a genuinely const object, writing through the result
    // would be undefined. Nothing is copied: the returned view aliases the same elements, so a
    // write is seen at once through EngineArgs.
    return View<T, R>(const_cast<T*>(v.data()), v.extents());
}
// Lets a test call mut() on any array without knowing whether EngineArgs declares it read-only. A
// View<const T, R> matches both overloads, with T deduced as a const type here, but the one above
// is more specialised and wins, so const is still removed.
template <class T, int R>
View<T, R> mut(const View<T, R>& v)
{
    return v;
}

// Ties the lifetime of the arrays to the views in args: the constructor allocates one buffer per
// array and args points into them until the object dies. Inputs a test does not set remain zero,
// so a reaction takes part only with the parameters the test writes.
class EngineStorage {
public:
    // The body runs after all members are built, so the buffer deques declared at the end of the
    // class already exist when alloc() is first called.
    explicit EngineStorage(const Counts& n) : counts(n)
    {
        // These scalars come from the same counts that size the arrays below. Changing one later
        // does not resize anything, so another set of counts needs a new EngineStorage.
        args.nSite = n.nSite;
        args.nAssocInit = n.nAssocInit;
        args.nInit = n.nInit;
        args.nCoInit = n.nCoInit;
        args.nMon = n.nMon;
        args.nSeg = n.nSeg;
        args.nExchAgent = n.nExchAgent;
        args.nTransAgent = n.nTransAgent;
        args.nTermAgent = n.nTermAgent;
        // Temperature and polymer molecular weight are the two physical inputs that start at a
        // nonzero value; the array elements all start at zero.
        args.temperature = 300.0;
        args.polymerMolWeight = 1.0;
        // These three arrays share one length and one order of species, so a position from the
        // helpers below addresses the same species in each of them.
        args.conc = alloc<double, 1>({n.speciesLength()});
        args.compRate = alloc<double, 1>({n.speciesLength()});
        args.molWeight = alloc<double, 1>({n.speciesLength()});
        args.liveEnd = alloc<double, 2>({n.nSite, n.nSeg});
        args.liveSeg = alloc<double, 2>({n.nSite, n.nSeg});
        args.liveMom2 = alloc<double, 1>({n.nSite});
        args.liveMom3 = alloc<double, 1>({n.nSite});
        args.liveEndRate = alloc<double, 2>({n.nSite, n.nSeg});
        args.liveSegRate = alloc<double, 2>({n.nSite, n.nSeg});
        args.liveMom2Rate = alloc<double, 1>({n.nSite});
        args.liveMom3Rate = alloc<double, 1>({n.nSite});
        args.siteMom0Rate = alloc<double, 1>({n.nSite});
        args.segRate = alloc<double, 2>({n.nSite, n.nSeg});
        args.siteMom2Rate = alloc<double, 1>({n.nSite});
        args.siteMom3Rate = alloc<double, 1>({n.nSite});
        args.liveMom0 = alloc<double, 1>({n.nSite});
        args.liveMom1 = alloc<double, 1>({n.nSite});
        args.endLossCoef = alloc<double, 2>({n.nSite, n.nSeg});
        args.liveEndFrac = alloc<double, 2>({n.nSite, n.nSeg});
        args.dEndFrac = alloc<double, 2>({n.nSite, n.nSeg});
        // Every rate constant array k... has the same extents as its K0 and E arrays, and as the
        // Tref array allocated further down. One flat index therefore walks all of them together,
        // and a change to one shape must be made to the others.
        args.initDissK0 = alloc<double, 2>({n.nAssocInit, n.nInit});
        args.initDissE = alloc<double, 2>({n.nAssocInit, n.nInit});
        args.kInitDiss = alloc<double, 2>({n.nAssocInit, n.nInit});
        args.initAssocK0 = alloc<double, 2>({n.nAssocInit, n.nInit});
        args.initAssocE = alloc<double, 2>({n.nAssocInit, n.nInit});
        args.kInitAssoc = alloc<double, 2>({n.nAssocInit, n.nInit});
        args.ionFormK0 = alloc<double, 3>({n.nSite, n.nInit, n.nCoInit});
        args.ionFormE = alloc<double, 3>({n.nSite, n.nInit, n.nCoInit});
        args.kIonForm = alloc<double, 3>({n.nSite, n.nInit, n.nCoInit});
        args.ionRecombK0 = alloc<double, 3>({n.nSite, n.nInit, n.nCoInit});
        args.ionRecombE = alloc<double, 3>({n.nSite, n.nInit, n.nCoInit});
        args.kIonRecomb = alloc<double, 3>({n.nSite, n.nInit, n.nCoInit});
        // Integer arrays go through the same alloc() but land in the other deque, chosen by the
        // element type.
        args.ionFormUsesCoInit = alloc<std::int64_t, 3>({n.nSite, n.nInit, n.nCoInit});
        args.ionFormCionNum = alloc<std::int64_t, 3>({n.nSite, n.nInit, n.nCoInit});
        args.initP0K0 = alloc<double, 2>({n.nSite, n.nMon});
        args.initP0E = alloc<double, 2>({n.nSite, n.nMon});
        args.kInitP0 = alloc<double, 2>({n.nSite, n.nMon});
        args.initDirectK0 = alloc<double, 3>({n.nSite, n.nInit, n.nMon});
        args.initDirectE = alloc<double, 3>({n.nSite, n.nInit, n.nMon});
        args.kInitDirect = alloc<double, 3>({n.nSite, n.nInit, n.nMon});
        args.initDirectCionNum = alloc<std::int64_t, 3>({n.nSite, n.nInit, n.nMon});
        args.initPT0K0 = alloc<double, 2>({n.nSite, n.nMon});
        args.initPT0E = alloc<double, 2>({n.nSite, n.nMon});
        args.kInitPT0 = alloc<double, 2>({n.nSite, n.nMon});
        args.propK0 = alloc<double, 3>({n.nSite, n.nSeg, n.nMon});
        args.propE = alloc<double, 3>({n.nSite, n.nSeg, n.nMon});
        args.kProp = alloc<double, 3>({n.nSite, n.nSeg, n.nMon});
        args.assocK0 = alloc<double, 2>({n.nSite, n.nSeg});
        args.assocE = alloc<double, 2>({n.nSite, n.nSeg});
        args.kAssoc = alloc<double, 2>({n.nSite, n.nSeg});
        args.dissocK0 = alloc<double, 2>({n.nSite, n.nSeg});
        args.dissocE = alloc<double, 2>({n.nSite, n.nSeg});
        args.kDissoc = alloc<double, 2>({n.nSite, n.nSeg});
        // Indexed by a pair of site and segment twice over, so the size grows with the square of
        // nSite * nSeg: 2 sites and 3 segments give 2 * 3 * 2 * 3 = 36 elements.
        args.endExchK0 = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nSeg});
        args.endExchE = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nSeg});
        args.kEndExch = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nSeg});
        args.agentConvK0 = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nExchAgent});
        args.agentConvE = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nExchAgent});
        args.kAgentConv = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nExchAgent});
        args.agentConvRevK0 = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nExchAgent});
        args.agentConvRevE = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nExchAgent});
        args.kAgentConvRev = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nExchAgent});
        args.agentConvP0Flag = alloc<std::int64_t, 4>({n.nSite, n.nSeg, n.nSite, n.nExchAgent});
        args.siteConvK0 = alloc<double, 3>({n.nSite, n.nSeg, n.nSite});
        args.siteConvE = alloc<double, 3>({n.nSite, n.nSeg, n.nSite});
        args.kSiteConv = alloc<double, 3>({n.nSite, n.nSeg, n.nSite});
        args.siteConvRevK0 = alloc<double, 3>({n.nSite, n.nSeg, n.nSite});
        args.siteConvRevE = alloc<double, 3>({n.nSite, n.nSeg, n.nSite});
        args.kSiteConvRev = alloc<double, 3>({n.nSite, n.nSeg, n.nSite});
        args.siteConvCionFlag = alloc<std::int64_t, 3>({n.nSite, n.nSeg, n.nSite});
        args.spontTransK0 = alloc<double, 2>({n.nSite, n.nSeg});
        args.spontTransE = alloc<double, 2>({n.nSite, n.nSeg});
        args.kSpontTrans = alloc<double, 2>({n.nSite, n.nSeg});
        args.cionRate = alloc<double, 1>({n.nSite});
        args.pt0Rate = alloc<double, 1>({n.nSite});
        args.p0Rate = alloc<double, 1>({n.nSite});
        args.cion = alloc<double, 1>({n.nSite});
        args.pt0 = alloc<double, 1>({n.nSite});
        args.p0 = alloc<double, 1>({n.nSite});
        args.transMonK0 = alloc<double, 3>({n.nSite, n.nSeg, n.nMon});
        args.transMonE = alloc<double, 3>({n.nSite, n.nSeg, n.nMon});
        args.kTransMon = alloc<double, 3>({n.nSite, n.nSeg, n.nMon});
        args.transMonSiteK0 = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nMon});
        args.transMonSiteE = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nMon});
        args.kTransMonSite = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nMon});
        args.transAgentK0 = alloc<double, 3>({n.nSite, n.nSeg, n.nTransAgent});
        args.transAgentE = alloc<double, 3>({n.nSite, n.nSeg, n.nTransAgent});
        args.kTransAgent = alloc<double, 3>({n.nSite, n.nSeg, n.nTransAgent});
        // Orders start at 0, not 1, so a test that wants a first-order agent has to write the
        // order as well as K0.
        args.transAgentOrder = alloc<double, 3>({n.nSite, n.nSeg, n.nTransAgent});
        args.termCionK0 = alloc<double, 2>({n.nSite, n.nSeg});
        args.termCionE = alloc<double, 2>({n.nSite, n.nSeg});
        args.kTermCion = alloc<double, 2>({n.nSite, n.nSeg});
        args.termCionFlag = alloc<std::int64_t, 2>({n.nSite, n.nSeg});
        args.termAgentK0 = alloc<double, 3>({n.nSite, n.nSeg, n.nTermAgent});
        args.termAgentE = alloc<double, 3>({n.nSite, n.nSeg, n.nTermAgent});
        args.kTermAgent = alloc<double, 3>({n.nSite, n.nSeg, n.nTermAgent});
        args.termAgentOrder = alloc<double, 3>({n.nSite, n.nSeg, n.nTermAgent});
        // Fewer Tref arrays than K0 arrays exist because a forward and reverse pair has one
        // between them: initDiss with initAssoc, assoc with dissoc, coupling a with b. They start
        // at 0, not at args.temperature.
        args.initDissTref = alloc<double, 2>({n.nAssocInit, n.nInit});
        args.ionFormTref = alloc<double, 3>({n.nSite, n.nInit, n.nCoInit});
        args.initP0Tref = alloc<double, 2>({n.nSite, n.nMon});
        args.initDirectTref = alloc<double, 3>({n.nSite, n.nInit, n.nMon});
        args.initPT0Tref = alloc<double, 2>({n.nSite, n.nMon});
        args.propTref = alloc<double, 3>({n.nSite, n.nSeg, n.nMon});
        args.assocTref = alloc<double, 2>({n.nSite, n.nSeg});
        args.endExchTref = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nSeg});
        args.agentConvTref = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nExchAgent});
        args.siteConvTref = alloc<double, 3>({n.nSite, n.nSeg, n.nSite});
        args.spontTransTref = alloc<double, 2>({n.nSite, n.nSeg});
        args.transMonTref = alloc<double, 3>({n.nSite, n.nSeg, n.nMon});
        args.transMonSiteTref = alloc<double, 4>({n.nSite, n.nSeg, n.nSite, n.nMon});
        args.transAgentTref = alloc<double, 3>({n.nSite, n.nSeg, n.nTransAgent});
        args.termCionTref = alloc<double, 2>({n.nSite, n.nSeg});
        args.termAgentTref = alloc<double, 3>({n.nSite, n.nSeg, n.nTermAgent});
        args.initDissOrder = alloc<std::int64_t, 2>({n.nAssocInit, n.nInit});
        args.dEnd = alloc<double, 2>({n.nSite, n.nSeg});
        args.dEndRate = alloc<double, 2>({n.nSite, n.nSeg});
        args.dSeg = alloc<double, 2>({n.nSite, n.nSeg});
        args.dSegRate = alloc<double, 2>({n.nSite, n.nSeg});
        args.dMom2 = alloc<double, 1>({n.nSite});
        args.dMom2Rate = alloc<double, 1>({n.nSite});
        args.dMom3 = alloc<double, 1>({n.nSite});
        args.dMom3Rate = alloc<double, 1>({n.nSite});
        args.aEnd = alloc<double, 2>({n.nSite, n.nSeg});
        args.aEndRate = alloc<double, 2>({n.nSite, n.nSeg});
        args.aSeg = alloc<double, 2>({n.nSite, n.nSeg});
        args.aSegRate = alloc<double, 2>({n.nSite, n.nSeg});
        args.aMom2 = alloc<double, 1>({n.nSite});
        args.aMom2Rate = alloc<double, 1>({n.nSite});
        args.aMom3 = alloc<double, 1>({n.nSite});
        args.aMom3Rate = alloc<double, 1>({n.nSite});
        args.aEndFrac = alloc<double, 2>({n.nSite, n.nSeg});
        args.kCouplA = alloc<double, 3>({n.nSite, n.nSite, n.nSite});
        args.couplK0a = alloc<double, 3>({n.nSite, n.nSite, n.nSite});
        args.couplEa = alloc<double, 3>({n.nSite, n.nSite, n.nSite});
        args.kCouplB = alloc<double, 3>({n.nSite, n.nSite, n.nSite});
        args.couplK0b = alloc<double, 3>({n.nSite, n.nSite, n.nSite});
        args.couplEb = alloc<double, 3>({n.nSite, n.nSite, n.nSite});
        args.couplTref = alloc<double, 3>({n.nSite, n.nSite, n.nSite});
        args.dyadRate = alloc<double, 2>({n.nMon, n.nSeg});    }

    // A copied args would still point into the source's buffers and dangle once the source was
    // destroyed. Deleting the copy operations also suppresses the implicit moves, so the object
    // stays where it was built.
    EngineStorage(const EngineStorage&) = delete;
    EngineStorage& operator=(const EngineStorage&) = delete;

    // The position helpers read this member while the extents were fixed at construction, so
    // altering it would make positions and arrays disagree.
    Counts counts;
    // Copying args copies views, not data; such a copy is usable only while this storage lives.
    EngineArgs args;

    /// 1-based positions of the members of each species group in conc/compRate/molWeight.
    std::int64_t assocInitPos(std::int64_t i) const { return counts.groupStart(1) + i - 1; }
    // Member j is 1-based too, hence the - 1: if the group starts at 5, j = 1 gives 5 and j = 2
    // gives 6. No range is checked, so an index beyond the group, or any index into an empty one,
    // yields a position that is not the group's.
    std::int64_t initPos(std::int64_t j) const { return counts.groupStart(2) + j - 1; }
    std::int64_t coInitPos(std::int64_t c) const { return counts.groupStart(3) + c - 1; }
    std::int64_t monomerPos(std::int64_t l) const { return counts.groupStart(4) + l - 1; }
    std::int64_t segmentPos(std::int64_t t) const { return counts.groupStart(5) + t - 1; }
    std::int64_t exchAgentPos(std::int64_t g) const { return counts.groupStart(6) + g - 1; }
    std::int64_t transAgentPos(std::int64_t g) const { return counts.groupStart(7) + g - 1; }
    std::int64_t termAgentPos(std::int64_t g) const { return counts.groupStart(8) + g - 1; }
    std::int64_t polymerPos() const { return counts.polymerPos(); }

private:
    // Neither T nor R can be deduced from a braced list of extents, so each call spells out both.
    template <class T, int R>
    View<T, R> alloc(std::array<std::int64_t, R> ext)
    {
        std::int64_t size = 1;
        for (auto& x : ext) {
            // Clamping through the reference changes ext itself, which the view receives. Without
            // it, two negative extents such as {-1, -2} would multiply to a plausible size of 2.
            if (x < 0) x = 0;
            size *= x;
        }
        // An empty array still gets one element, so its data pointer is not null. T{} does the
        // zero filling.
        auto& buf = buffers<T>().emplace_back(static_cast<std::size_t>(size > 0 ? size : 1), T{});
        // The view carries the clamped extents, not the buffer's length: {2, 0} gives a view of no
        // elements over a buffer of one.
        return View<T, R>(buf.data(), ext);
    }
    template <class T>
    std::deque<std::vector<T>>& buffers()
    {
        // A plain if would not compile, since the two branches return different types. Types other
        // than double take the second branch, which compiles only for std::int64_t.
        if constexpr (std::is_same_v<T, double>) return reals_;
        else return ints_;
    }
    // Appending to a deque does not relocate its existing elements, and no buffer is resized after
    // its creation, so views handed out earlier stay valid while later arrays are allocated.
    std::deque<std::vector<double>> reals_;
    std::deque<std::vector<std::int64_t>> ints_;
};

}  // namespace qelt::testing
