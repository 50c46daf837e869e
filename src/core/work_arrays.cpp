#include "core/work_arrays.h"

#include <type_traits>

namespace qelt {

namespace {

/// Extents of a view, as the counts give them.
template <class... N>
std::array<std::int64_t, sizeof...(N)> ext(N... extents)
{
    return {static_cast<std::int64_t>(extents)...};
}

/// Hands every sub-array of w to v(s, view, extents), in pointer-section order: the one
/// place that gives each sub-array its shape.
template <class Visit>
void forEachSubArray(const Counts& n, WorkArrays& w, Visit&& v)
{
    v(0, w.liveEnd, ext(n.nSite, n.nSeg));
    v(1, w.liveMom0, ext(n.nSite));
    v(2, w.liveEndRate, ext(n.nSite, n.nSeg));
    v(3, w.reserved3, ext(0));
    v(4, w.siteMom0Rate, ext(n.nSite));
    v(5, w.liveSeg, ext(n.nSite, n.nSeg));
    v(6, w.liveMom1, ext(n.nSite));
    v(7, w.liveSegRate, ext(n.nSite, n.nSeg));
    v(8, w.reserved8, ext(0));
    v(9, w.segRate, ext(n.nSite, n.nSeg));
    v(10, w.liveMom2, ext(n.nSite));
    v(11, w.liveMom2Rate, ext(n.nSite));
    v(12, w.reserved12, ext(0));
    v(13, w.siteMom2Rate, ext(n.nSite));
    v(14, w.liveMom3, ext(n.nSite));
    v(15, w.liveMom3Rate, ext(n.nSite));
    v(16, w.reserved16, ext(0));
    v(17, w.siteMom3Rate, ext(n.nSite));
    v(18, w.cion, ext(n.nSite));
    v(19, w.p0, ext(n.nSite));
    v(20, w.pt0, ext(n.nSite));
    v(21, w.cionRate, ext(n.nSite));
    v(22, w.p0Rate, ext(n.nSite));
    v(23, w.pt0Rate, ext(n.nSite));
    v(24, w.endLossCoef, ext(n.nSite, n.nSeg));
    v(25, w.liveEndFrac, ext(n.nSite, n.nSeg));
    v(26, w.conc, ext(n.speciesLength()));
    v(27, w.reserved27, ext(0));
    v(28, w.molWeight, ext(n.speciesLength()));
    v(29, w.compRate, ext(n.speciesLength()));
    v(30, w.phaseMoleFrac, ext(n.ncc));
    v(31, w.endExchK0, ext(n.nSite, n.nSeg, n.nSite, n.nSeg));
    v(32, w.endExchE, ext(n.nSite, n.nSeg, n.nSite, n.nSeg));
    v(33, w.kEndExch, ext(n.nSite, n.nSeg, n.nSite, n.nSeg));
    v(34, w.endExchTref, ext(n.nSite, n.nSeg, n.nSite, n.nSeg));
    v(35, w.transMonSiteK0, ext(n.nSite, n.nSeg, n.nSite, n.nMon));
    v(36, w.transMonSiteE, ext(n.nSite, n.nSeg, n.nSite, n.nMon));
    v(37, w.kTransMonSite, ext(n.nSite, n.nSeg, n.nSite, n.nMon));
    v(38, w.transMonSiteTref, ext(n.nSite, n.nSeg, n.nSite, n.nMon));
    v(39, w.agentConvK0, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent));
    v(40, w.agentConvE, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent));
    v(41, w.kAgentConv, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent));
    v(42, w.agentConvRevK0, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent));
    v(43, w.agentConvRevE, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent));
    v(44, w.kAgentConvRev, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent));
    v(45, w.agentConvP0Flag, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent));
    v(46, w.agentConvTref, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent));
    v(47, w.kInitDiss, ext(n.nAssocInit, n.nInit));
    v(48, w.kInitAssoc, ext(n.nAssocInit, n.nInit));
    v(49, w.kIonForm, ext(n.nSite, n.nInit, n.nCoInit));
    v(50, w.kIonRecomb, ext(n.nSite, n.nInit, n.nCoInit));
    v(51, w.kInitP0, ext(n.nSite, n.nMon));
    v(52, w.kInitDirect, ext(n.nSite, n.nInit, n.nMon));
    v(53, w.kInitPT0, ext(n.nSite, n.nMon));
    v(54, w.kProp, ext(n.nSite, n.nSeg, n.nMon));
    v(55, w.kAssoc, ext(n.nSite, n.nSeg));
    v(56, w.kSiteConv, ext(n.nSite, n.nSeg, n.nSite));
    v(57, w.kSiteConvRev, ext(n.nSite, n.nSeg, n.nSite));
    v(58, w.kSpontTrans, ext(n.nSite, n.nSeg));
    v(59, w.kTransMon, ext(n.nSite, n.nSeg, n.nMon));
    v(60, w.kTransAgent, ext(n.nSite, n.nSeg, n.nTransAgent));
    v(61, w.kTermCion, ext(n.nSite, n.nSeg));
    v(62, w.kTermAgent, ext(n.nSite, n.nSeg, n.nTermAgent));
    v(63, w.speciesComponent, ext(n.speciesLength()));
    v(64, w.reserved64, ext(0));
    v(65, w.monomerPos, ext(n.ncc));
    v(66, w.exchAgentPos, ext(n.ncc));
    v(67, w.assocInitPos, ext(n.ncc));
    v(68, w.initPos, ext(n.ncc));
    v(69, w.coInitPos, ext(n.ncc));
    v(70, w.transAgentPos, ext(n.ncc));
    v(71, w.termAgentPos, ext(n.ncc));
    v(72, w.initDissK0, ext(n.nAssocInit, n.nInit));
    v(73, w.initDissE, ext(n.nAssocInit, n.nInit));
    v(74, w.initAssocK0, ext(n.nAssocInit, n.nInit));
    v(75, w.initAssocE, ext(n.nAssocInit, n.nInit));
    v(76, w.initDissTref, ext(n.nAssocInit, n.nInit));
    v(77, w.initDissOrder, ext(n.nAssocInit, n.nInit));
    v(78, w.ionFormK0, ext(n.nSite, n.nInit, n.nCoInit));
    v(79, w.ionFormE, ext(n.nSite, n.nInit, n.nCoInit));
    v(80, w.ionRecombK0, ext(n.nSite, n.nInit, n.nCoInit));
    v(81, w.ionRecombE, ext(n.nSite, n.nInit, n.nCoInit));
    v(82, w.ionFormTref, ext(n.nSite, n.nInit, n.nCoInit));
    v(83, w.ionFormUsesCoInit, ext(n.nSite, n.nInit, n.nCoInit));
    v(84, w.ionFormCionNum, ext(n.nSite, n.nInit, n.nCoInit));
    v(85, w.initP0K0, ext(n.nSite, n.nMon));
    v(86, w.initP0E, ext(n.nSite, n.nMon));
    v(87, w.initP0Tref, ext(n.nSite, n.nMon));
    v(88, w.initDirectK0, ext(n.nSite, n.nInit, n.nMon));
    v(89, w.initDirectE, ext(n.nSite, n.nInit, n.nMon));
    v(90, w.initDirectTref, ext(n.nSite, n.nInit, n.nMon));
    v(91, w.initDirectCionNum, ext(n.nSite, n.nInit, n.nMon));
    v(92, w.initPT0K0, ext(n.nSite, n.nMon));
    v(93, w.initPT0E, ext(n.nSite, n.nMon));
    v(94, w.initPT0Tref, ext(n.nSite, n.nMon));
    v(95, w.propK0, ext(n.nSite, n.nSeg, n.nMon));
    v(96, w.propE, ext(n.nSite, n.nSeg, n.nMon));
    v(97, w.propTref, ext(n.nSite, n.nSeg, n.nMon));
    v(98, w.assocK0, ext(n.nSite, n.nSeg));
    v(99, w.assocE, ext(n.nSite, n.nSeg));
    v(100, w.assocTref, ext(n.nSite, n.nSeg));
    v(101, w.assocOption, ext(n.nSite, n.nSeg));
    v(102, w.siteConvK0, ext(n.nSite, n.nSeg, n.nSite));
    v(103, w.siteConvE, ext(n.nSite, n.nSeg, n.nSite));
    v(104, w.siteConvRevK0, ext(n.nSite, n.nSeg, n.nSite));
    v(105, w.siteConvRevE, ext(n.nSite, n.nSeg, n.nSite));
    v(106, w.siteConvTref, ext(n.nSite, n.nSeg, n.nSite));
    v(107, w.siteConvCionFlag, ext(n.nSite, n.nSeg, n.nSite));
    v(108, w.spontTransK0, ext(n.nSite, n.nSeg));
    v(109, w.spontTransE, ext(n.nSite, n.nSeg));
    v(110, w.spontTransTref, ext(n.nSite, n.nSeg));
    v(111, w.transMonK0, ext(n.nSite, n.nSeg, n.nMon));
    v(112, w.transMonE, ext(n.nSite, n.nSeg, n.nMon));
    v(113, w.transMonTref, ext(n.nSite, n.nSeg, n.nMon));
    v(114, w.transAgentK0, ext(n.nSite, n.nSeg, n.nTransAgent));
    v(115, w.transAgentE, ext(n.nSite, n.nSeg, n.nTransAgent));
    v(116, w.transAgentTref, ext(n.nSite, n.nSeg, n.nTransAgent));
    v(117, w.transAgentOrder, ext(n.nSite, n.nSeg, n.nTransAgent));
    v(118, w.termCionK0, ext(n.nSite, n.nSeg));
    v(119, w.termCionE, ext(n.nSite, n.nSeg));
    v(120, w.termCionTref, ext(n.nSite, n.nSeg));
    v(121, w.termCionFlag, ext(n.nSite, n.nSeg));
    v(122, w.termAgentK0, ext(n.nSite, n.nSeg, n.nTermAgent));
    v(123, w.termAgentE, ext(n.nSite, n.nSeg, n.nTermAgent));
    v(124, w.termAgentTref, ext(n.nSite, n.nSeg, n.nTermAgent));
    v(125, w.termAgentOrder, ext(n.nSite, n.nSeg, n.nTermAgent));
    v(126, w.segmentPos, ext(n.ncc));
    v(127, w.segPolyPos, ext(n.nSeg));
    v(128, w.reserved128, ext(0));
    v(129, w.dissocK0, ext(n.nSite, n.nSeg));
    v(130, w.dissocE, ext(n.nSite, n.nSeg));
    v(131, w.kDissoc, ext(n.nSite, n.nSeg));
    v(132, w.dEnd, ext(n.nSite, n.nSeg));
    v(133, w.dEndRate, ext(n.nSite, n.nSeg));
    v(134, w.dSeg, ext(n.nSite, n.nSeg));
    v(135, w.dSegRate, ext(n.nSite, n.nSeg));
    v(136, w.dMom2, ext(n.nSite));
    v(137, w.dMom2Rate, ext(n.nSite));
    v(138, w.dMom3, ext(n.nSite));
    v(139, w.dMom3Rate, ext(n.nSite));
    v(140, w.dEndFrac, ext(n.nSite, n.nSeg));
    v(141, w.aEnd, ext(n.nSite, n.nSeg));
    v(142, w.aEndRate, ext(n.nSite, n.nSeg));
    v(143, w.aSeg, ext(n.nSite, n.nSeg));
    v(144, w.aSegRate, ext(n.nSite, n.nSeg));
    v(145, w.aMom2, ext(n.nSite));
    v(146, w.aMom2Rate, ext(n.nSite));
    v(147, w.aMom3, ext(n.nSite));
    v(148, w.aMom3Rate, ext(n.nSite));
    v(149, w.aEndFrac, ext(n.nSite, n.nSeg));
    v(150, w.kCouplA, ext(n.nSite, n.nSite, n.nSite));
    v(151, w.couplK0a, ext(n.nSite, n.nSite, n.nSite));
    v(152, w.couplEa, ext(n.nSite, n.nSite, n.nSite));
    v(153, w.kCouplB, ext(n.nSite, n.nSite, n.nSite));
    v(154, w.couplK0b, ext(n.nSite, n.nSite, n.nSite));
    v(155, w.couplEb, ext(n.nSite, n.nSite, n.nSite));
    v(156, w.couplTref, ext(n.nSite, n.nSite, n.nSite));
    v(157, w.dyadRate, ext(n.nMon, n.nSeg));
}

}  // namespace

WorkArrays carveWorkArrays(const Counts& n, const std::int64_t* p, std::int64_t* intWork, double* realWork)
{
    WorkArrays w;
    carveWorkArrays(w, n, p, intWork, realWork);
    return w;
}

void carveWorkArrays(WorkArrays& w, const Counts& n, const std::int64_t* p, std::int64_t* intWork, double* realWork)
{
    w.nSite = n.nSite;
    w.nAssocInit = n.nAssocInit;
    w.nInit = n.nInit;
    w.nCoInit = n.nCoInit;
    w.nMon = n.nMon;
    w.nSeg = n.nSeg;
    w.nExchAgent = n.nExchAgent;
    w.nTransAgent = n.nTransAgent;
    w.nTermAgent = n.nTermAgent;
    forEachSubArray(n, w, [&](int s, auto& view, const auto& extents) {
        using V = std::remove_reference_t<decltype(view)>;
        using T = typename V::value_type;
        T* base;
        if constexpr (std::is_same_v<T, std::int64_t>) base = intWork;
        else base = realWork;
        view = V(base + (p[s] - 1), extents);
    });
}

PackedWorkLayout packedWorkLayout(const Counts& n)
{
    PackedWorkLayout out;
    std::int64_t nextInt = 1, nextReal = 1;
    WorkArrays shapes;
    forEachSubArray(n, shapes, [&](int s, auto& view, const auto& extents) {
        using T = typename std::remove_reference_t<decltype(view)>::value_type;
        std::int64_t size = 1;
        for (std::int64_t e : extents) size *= e > 0 ? e : 0;
        if (size < 1) size = 1;
        std::int64_t& next = std::is_same_v<T, std::int64_t> ? nextInt : nextReal;
        out.pointerWords[static_cast<std::size_t>(s)] = next;
        next += size;
    });
    out.intLength = nextInt - 1;
    out.realLength = nextReal - 1;
    return out;
}

}  // namespace qelt
