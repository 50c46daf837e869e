/*
 * Lays typed views over one integer and one real work array that the caller owns.
 * `forEachSubArray` is the table that ties each sub-array number to a member and a shape, and both
 * public operations walk it with their own visitor: the carving turns pointer words into views,
 * and `packedWorkLayout` turns shapes into pointer words. Because they share the table, a packed
 * layout fits the views carved with the same counts. The member's element type, not the table,
 * decides which work array it belongs to. For storage of one's own, compute the layout first,
 * allocate both lengths, then carve.
 */
#include "core/work_arrays.h"

#include <type_traits>

namespace qelt {

namespace {

/// Extents of a view, as the counts give them.
template <class... N>
std::array<std::int64_t, sizeof...(N)> ext(N... extents)
{
    // The cast is explicit because braces reject narrowing conversions. The number of arguments
    // becomes the array length, so each call below passes as many counts as its view has
    // dimensions.
    return {static_cast<std::int64_t>(extents)...};
}

/// The shapes the sub-arrays take, each formed once from the counts (extents, strides and
/// bias), as views without storage; a sub-array's view takes its shape from one of them.
struct SubArrayShapes {
    explicit SubArrayShapes(const Counts& n)
        : none(nullptr, ext(0)),
          assocInitInit(nullptr, ext(n.nAssocInit, n.nInit)),
          monSeg(nullptr, ext(n.nMon, n.nSeg)),
          seg(nullptr, ext(n.nSeg)),
          site(nullptr, ext(n.nSite)),
          siteInitCoInit(nullptr, ext(n.nSite, n.nInit, n.nCoInit)),
          siteInitMon(nullptr, ext(n.nSite, n.nInit, n.nMon)),
          siteMon(nullptr, ext(n.nSite, n.nMon)),
          siteSeg(nullptr, ext(n.nSite, n.nSeg)),
          siteSegMon(nullptr, ext(n.nSite, n.nSeg, n.nMon)),
          siteSegSite(nullptr, ext(n.nSite, n.nSeg, n.nSite)),
          siteSegSiteExch(nullptr, ext(n.nSite, n.nSeg, n.nSite, n.nExchAgent)),
          siteSegSiteMon(nullptr, ext(n.nSite, n.nSeg, n.nSite, n.nMon)),
          siteSegSiteSeg(nullptr, ext(n.nSite, n.nSeg, n.nSite, n.nSeg)),
          siteSegTerm(nullptr, ext(n.nSite, n.nSeg, n.nTermAgent)),
          siteSegTrans(nullptr, ext(n.nSite, n.nSeg, n.nTransAgent)),
          siteSiteSite(nullptr, ext(n.nSite, n.nSite, n.nSite)),
          ncc(nullptr, ext(n.ncc)),
          species(nullptr, ext(n.speciesLength()))
    {}
    // Extent 0 makes a reserved view empty, yet the entry still has a number and a pointer word of
    // its own.
    View<double, 1> none;
    View<double, 2> assocInitInit;
    // The monomer index runs fastest here, unlike in `siteSeg`. Since nMon equals nSeg, swapped
    // indices would stay in range and give wrong elements silently.
    View<double, 2> monSeg;
    View<double, 1> seg;
    View<double, 1> site;
    View<double, 3> siteInitCoInit;
    View<double, 3> siteInitMon;
    View<double, 2> siteMon;
    View<double, 2> siteSeg;
    View<double, 3> siteSegMon;
    View<double, 3> siteSegSite;
    View<double, 4> siteSegSiteExch;
    // Has the same size as `siteSegSiteSeg` while nSeg equals nMon; the two differ in what the
    // last index means.
    View<double, 4> siteSegSiteMon;
    View<double, 4> siteSegSiteSeg;
    View<double, 3> siteSegTerm;
    View<double, 3> siteSegTrans;
    View<double, 3> siteSiteSite;
    View<double, 1> ncc;
    View<double, 1> species;
};

/// Hands every sub-array of w to v(s, view, shape), in pointer-section order: the one
/// place that gives each sub-array its shape.
template <class Visit>
void forEachSubArray(const SubArrayShapes& sh, WorkArrays& w, Visit&& v)
{
    // The number is the index into the pointer words, so it must keep matching the host's pointer
    // section. The order of the calls matters too, since `packedWorkLayout` hands out positions as
    // it visits. Two members of equal type and rank could be swapped without a compile error.
    v(0, w.liveEnd, sh.siteSeg);
    v(1, w.liveMom0, sh.site);
    v(2, w.liveEndRate, sh.siteSeg);
    v(3, w.reserved3, sh.none);
    v(4, w.siteMom0Rate, sh.site);
    v(5, w.liveSeg, sh.siteSeg);
    v(6, w.liveMom1, sh.site);
    v(7, w.liveSegRate, sh.siteSeg);
    v(8, w.reserved8, sh.none);
    v(9, w.segRate, sh.siteSeg);
    v(10, w.liveMom2, sh.site);
    v(11, w.liveMom2Rate, sh.site);
    v(12, w.reserved12, sh.none);
    v(13, w.siteMom2Rate, sh.site);
    v(14, w.liveMom3, sh.site);
    v(15, w.liveMom3Rate, sh.site);
    v(16, w.reserved16, sh.none);
    v(17, w.siteMom3Rate, sh.site);
    v(18, w.cion, sh.site);
    v(19, w.p0, sh.site);
    v(20, w.pt0, sh.site);
    v(21, w.cionRate, sh.site);
    v(22, w.p0Rate, sh.site);
    v(23, w.pt0Rate, sh.site);
    v(24, w.endLossCoef, sh.siteSeg);
    v(25, w.liveEndFrac, sh.siteSeg);
    v(26, w.conc, sh.species);
    v(27, w.reserved27, sh.none);
    v(28, w.molWeight, sh.species);
    v(29, w.compRate, sh.species);
    v(30, w.phaseMoleFrac, sh.ncc);
    v(31, w.endExchK0, sh.siteSegSiteSeg);
    v(32, w.endExchE, sh.siteSegSiteSeg);
    v(33, w.kEndExch, sh.siteSegSiteSeg);
    v(34, w.endExchTref, sh.siteSegSiteSeg);
    v(35, w.transMonSiteK0, sh.siteSegSiteMon);
    v(36, w.transMonSiteE, sh.siteSegSiteMon);
    v(37, w.kTransMonSite, sh.siteSegSiteMon);
    v(38, w.transMonSiteTref, sh.siteSegSiteMon);
    v(39, w.agentConvK0, sh.siteSegSiteExch);
    v(40, w.agentConvE, sh.siteSegSiteExch);
    v(41, w.kAgentConv, sh.siteSegSiteExch);
    v(42, w.agentConvRevK0, sh.siteSegSiteExch);
    v(43, w.agentConvRevE, sh.siteSegSiteExch);
    v(44, w.kAgentConvRev, sh.siteSegSiteExch);
    // An integer member among real ones: pointer word 45 counts into the integer array, while
    // words 44 and 46 count into the real one. The shape's own element type is double and plays no
    // part in that choice.
    v(45, w.agentConvP0Flag, sh.siteSegSiteExch);
    v(46, w.agentConvTref, sh.siteSegSiteExch);
    v(47, w.kInitDiss, sh.assocInitInit);
    v(48, w.kInitAssoc, sh.assocInitInit);
    v(49, w.kIonForm, sh.siteInitCoInit);
    v(50, w.kIonRecomb, sh.siteInitCoInit);
    v(51, w.kInitP0, sh.siteMon);
    v(52, w.kInitDirect, sh.siteInitMon);
    v(53, w.kInitPT0, sh.siteMon);
    v(54, w.kProp, sh.siteSegMon);
    v(55, w.kAssoc, sh.siteSeg);
    v(56, w.kSiteConv, sh.siteSegSite);
    v(57, w.kSiteConvRev, sh.siteSegSite);
    v(58, w.kSpontTrans, sh.siteSeg);
    v(59, w.kTransMon, sh.siteSegMon);
    v(60, w.kTransAgent, sh.siteSegTrans);
    v(61, w.kTermCion, sh.siteSeg);
    v(62, w.kTermAgent, sh.siteSegTerm);
    v(63, w.speciesComponent, sh.species);
    // The one reserved entry with integer elements, so its pointer word refers to the integer
    // array.
    v(64, w.reserved64, sh.none);
    v(65, w.monomerPos, sh.ncc);
    v(66, w.exchAgentPos, sh.ncc);
    v(67, w.assocInitPos, sh.ncc);
    v(68, w.initPos, sh.ncc);
    v(69, w.coInitPos, sh.ncc);
    v(70, w.transAgentPos, sh.ncc);
    v(71, w.termAgentPos, sh.ncc);
    v(72, w.initDissK0, sh.assocInitInit);
    v(73, w.initDissE, sh.assocInitInit);
    v(74, w.initAssocK0, sh.assocInitInit);
    v(75, w.initAssocE, sh.assocInitInit);
    v(76, w.initDissTref, sh.assocInitInit);
    // This order is an integer, whereas the agent orders at 117 and 125 are real and lie in the
    // real array.
    v(77, w.initDissOrder, sh.assocInitInit);
    v(78, w.ionFormK0, sh.siteInitCoInit);
    v(79, w.ionFormE, sh.siteInitCoInit);
    v(80, w.ionRecombK0, sh.siteInitCoInit);
    v(81, w.ionRecombE, sh.siteInitCoInit);
    v(82, w.ionFormTref, sh.siteInitCoInit);
    v(83, w.ionFormUsesCoInit, sh.siteInitCoInit);
    v(84, w.ionFormCionNum, sh.siteInitCoInit);
    v(85, w.initP0K0, sh.siteMon);
    v(86, w.initP0E, sh.siteMon);
    v(87, w.initP0Tref, sh.siteMon);
    v(88, w.initDirectK0, sh.siteInitMon);
    v(89, w.initDirectE, sh.siteInitMon);
    v(90, w.initDirectTref, sh.siteInitMon);
    v(91, w.initDirectCionNum, sh.siteInitMon);
    v(92, w.initPT0K0, sh.siteMon);
    v(93, w.initPT0E, sh.siteMon);
    v(94, w.initPT0Tref, sh.siteMon);
    v(95, w.propK0, sh.siteSegMon);
    v(96, w.propE, sh.siteSegMon);
    v(97, w.propTref, sh.siteSegMon);
    v(98, w.assocK0, sh.siteSeg);
    v(99, w.assocE, sh.siteSeg);
    v(100, w.assocTref, sh.siteSeg);
    v(101, w.assocOption, sh.siteSeg);
    v(102, w.siteConvK0, sh.siteSegSite);
    v(103, w.siteConvE, sh.siteSegSite);
    v(104, w.siteConvRevK0, sh.siteSegSite);
    v(105, w.siteConvRevE, sh.siteSegSite);
    v(106, w.siteConvTref, sh.siteSegSite);
    v(107, w.siteConvCionFlag, sh.siteSegSite);
    v(108, w.spontTransK0, sh.siteSeg);
    v(109, w.spontTransE, sh.siteSeg);
    v(110, w.spontTransTref, sh.siteSeg);
    v(111, w.transMonK0, sh.siteSegMon);
    v(112, w.transMonE, sh.siteSegMon);
    v(113, w.transMonTref, sh.siteSegMon);
    v(114, w.transAgentK0, sh.siteSegTrans);
    v(115, w.transAgentE, sh.siteSegTrans);
    v(116, w.transAgentTref, sh.siteSegTrans);
    v(117, w.transAgentOrder, sh.siteSegTrans);
    v(118, w.termCionK0, sh.siteSeg);
    v(119, w.termCionE, sh.siteSeg);
    v(120, w.termCionTref, sh.siteSeg);
    v(121, w.termCionFlag, sh.siteSeg);
    v(122, w.termAgentK0, sh.siteSegTerm);
    v(123, w.termAgentE, sh.siteSegTerm);
    v(124, w.termAgentTref, sh.siteSegTerm);
    v(125, w.termAgentOrder, sh.siteSegTerm);
    v(126, w.segmentPos, sh.ncc);
    v(127, w.segPolyPos, sh.seg);
    v(128, w.reserved128, sh.none);
    v(129, w.dissocK0, sh.siteSeg);
    v(130, w.dissocE, sh.siteSeg);
    v(131, w.kDissoc, sh.siteSeg);
    v(132, w.dEnd, sh.siteSeg);
    v(133, w.dEndRate, sh.siteSeg);
    v(134, w.dSeg, sh.siteSeg);
    v(135, w.dSegRate, sh.siteSeg);
    v(136, w.dMom2, sh.site);
    v(137, w.dMom2Rate, sh.site);
    v(138, w.dMom3, sh.site);
    v(139, w.dMom3Rate, sh.site);
    v(140, w.dEndFrac, sh.siteSeg);
    v(141, w.aEnd, sh.siteSeg);
    v(142, w.aEndRate, sh.siteSeg);
    v(143, w.aSeg, sh.siteSeg);
    v(144, w.aSegRate, sh.siteSeg);
    v(145, w.aMom2, sh.site);
    v(146, w.aMom2Rate, sh.site);
    v(147, w.aMom3, sh.site);
    v(148, w.aMom3Rate, sh.site);
    v(149, w.aEndFrac, sh.siteSeg);
    v(150, w.kCouplA, sh.siteSiteSite);
    v(151, w.couplK0a, sh.siteSiteSite);
    v(152, w.couplEa, sh.siteSiteSite);
    v(153, w.kCouplB, sh.siteSiteSite);
    v(154, w.couplK0b, sh.siteSiteSite);
    v(155, w.couplEb, sh.siteSiteSite);
    v(156, w.couplTref, sh.siteSiteSite);
    // The last number must stay `kSubArrayCount - 1`, as the visitors index the pointer words with
    // it unchecked.
    v(157, w.dyadRate, sh.monSeg);
}

}  // namespace

WorkArrays carveWorkArrays(const Counts& n, const std::int64_t* p, std::int64_t* intWork, double* realWork)
{
    WorkArrays w;
    // The three scalars of the call keep their defaults in the result; the carving sets only
    // counts and views.
    carveWorkArrays(w, n, p, intWork, realWork);
    return w;
}

// Needs 158 pointer words, each at least 1, and does not check them. Temperature, polymer
// molecular weight and the coupling flag are left as found, so a reused structure holds the
// previous call's values until they are set again.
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
    const SubArrayShapes shapes(n);
    forEachSubArray(shapes, w, [&](int s, auto& view, const auto& shape) {
        using V = std::remove_reference_t<decltype(view)>;
        using T = typename V::value_type;
        T* base;
        // The choice must be made at compile time: `base` has the member's element type, and the
        // assignment from the other array would not compile.
        if constexpr (std::is_same_v<T, std::int64_t>)
            base = intWork;
        else
            base = realWork;
        // Converts the 1-based start to an offset: word 1 gives `base` itself, word 7 gives `base
        // + 6`.
        view = V(base + (p[s] - 1), shape);
    });
}

PackedWorkLayout packedWorkLayout(const Counts& n)
{
    PackedWorkLayout out;
    // Each array is numbered on its own from 1, so the same pointer word can occur once in each.
    std::int64_t nextInt = 1, nextReal = 1;
    // Serves only to supply the member types to the visitor; its views are never assigned.
    WorkArrays shapes;
    forEachSubArray(SubArrayShapes(n), shapes, [&](int s, auto& view, const auto& shape) {
        using T = typename std::remove_reference_t<decltype(view)>::value_type;
        std::int64_t size = 1;
        // Clamping each extent first keeps two negative ones from forming a positive size, as -1
        // times -2 would.
        for (std::int64_t e : shape.extents()) size *= e > 0 ? e : 0;
        // At least one element keeps the start positions within one array distinct, even for empty
        // lists and reserved entries.
        if (size < 1) size = 1;
        // A reference, so that the advance below moves the counter of the array chosen.
        std::int64_t& next = std::is_same_v<T, std::int64_t> ? nextInt : nextReal;
        // With nSite = 2 and nSeg = 3, sub-array 0 starts at 1 and takes 6, sub-array 1 starts at
        // 7 and takes 2, sub-array 2 starts at 9 and takes 6, and reserved sub-array 3 takes the
        // one element at 15.
        out.pointerWords[static_cast<std::size_t>(s)] = next;
        next += size;
    });
    // The counter stands one past the last position used, so one less is the number of elements
    // needed.
    out.intLength = nextInt - 1;
    out.realLength = nextReal - 1;
    return out;
}

}  // namespace qelt
