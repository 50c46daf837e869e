#include "inputs/rate_tables.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "host/host.h"
#include "inputs/reaction_checks.h"
#include "paragraph/words.h"

namespace qelt::inputs {

namespace {

/// A dense table of the paragraph: element o (0-based) of the table whose start is held in
/// word s, real or integer by T. The start is looked up once per table, not once per element.
template <class T>
class Table {
public:
    Table(const ParagraphBlocks& pb, std::int64_t s)
        : first_((std::is_same_v<T, double> ? pb.realBlock : pb.intBlock) + (pb.w(s) - 1))
    {}
    T operator[](std::int64_t o) const
    {
        if constexpr (std::is_same_v<T, double>) {
            double v;
            std::memcpy(&v, &first_[o], sizeof v);
            return v;
        } else {
            return first_[o];
        }
    }

private:
    const std::int64_t* first_;
};

/// Reads group members' component numbers from the species vector, with the position of
/// each group's first member looked up once instead of for every element.
struct Members {
    Members(const View<std::int64_t, 1>& component, const Counts& n) : speciesComponent(component)
    {
        for (int g = 1; g <= 9; ++g) start[static_cast<std::size_t>(g)] = n.groupStart(g);
    }
    View<std::int64_t, 1> speciesComponent;
    std::array<std::int64_t, 10> start{};  ///< start[g]: position of group g's first member
    /// Component of member x of species group g.
    std::int64_t operator()(int g, std::int64_t x) const
    {
        return speciesComponent(start[static_cast<std::size_t>(g)] + x - 1);
    }
};

// Species groups by number.
constexpr int kAssocInits = 1, kInits = 2, kCoInits = 3, kMonomers = 4, kSegments = 5, kTransAgents = 7,
              kTermAgents = 8;

// Each gathering walks its destination in storage order (first index fastest) and forms the
// table offset of an element from the parts that depend on each index, computed once per index.

/// NCC x NCC at (c(x1), c(x2)) into dest(x1, x2).
template <class T>
void gatherCompComp(const ParagraphBlocks& pb, std::int64_t s, const View<T, 2>& dest, const Members& c, int g1, int g2,
                    std::int64_t ncc)
{
    const Table<T> table(pb, s);
    T* d = dest.data();
    for (std::int64_t x2 = 1; x2 <= dest.extent(2); ++x2) {
        const std::int64_t o2 = (c(g2, x2) - 1) * ncc;
        for (std::int64_t x1 = 1; x1 <= dest.extent(1); ++x1) *d++ = table[(c(g1, x1) - 1) + o2];
    }
}

/// nSite x NCC at (m, c(x)) into dest(m, x).
template <class T>
void gatherSiteComp(const ParagraphBlocks& pb, std::int64_t s, const View<T, 2>& dest, const Members& c, int g,
                    std::int64_t nSite)
{
    const Table<T> table(pb, s);
    T* d = dest.data();
    for (std::int64_t x = 1; x <= dest.extent(2); ++x) {
        const std::int64_t o = (c(g, x) - 1) * nSite;
        for (std::int64_t m = 1; m <= nSite; ++m) *d++ = table[(m - 1) + o];
    }
}

/// nSite x NCC x NCC at (m, c(x1), c(x2)) into dest(m, x1, x2).
template <class T>
void gatherSiteCompComp(const ParagraphBlocks& pb, std::int64_t s, const View<T, 3>& dest, const Members& c, int g1,
                        int g2, std::int64_t nSite, std::int64_t ncc)
{
    const Table<T> table(pb, s);
    T* d = dest.data();
    for (std::int64_t x2 = 1; x2 <= dest.extent(3); ++x2) {
        const std::int64_t o2 = (c(g2, x2) - 1) * nSite * ncc;
        for (std::int64_t x1 = 1; x1 <= dest.extent(2); ++x1) {
            const std::int64_t o12 = (c(g1, x1) - 1) * nSite + o2;
            for (std::int64_t m = 1; m <= nSite; ++m) *d++ = table[(m - 1) + o12];
        }
    }
}

/// nSite x NCC x nSite at (a, c(t), b) into dest(a, t, b).
template <class T>
void gatherSiteCompSite(const ParagraphBlocks& pb, std::int64_t s, const View<T, 3>& dest, const Members& c, int g,
                        std::int64_t nSite, std::int64_t ncc)
{
    const Table<T> table(pb, s);
    T* d = dest.data();
    for (std::int64_t b = 1; b <= nSite; ++b) {
        const std::int64_t ob = (b - 1) * nSite * ncc;
        for (std::int64_t t = 1; t <= dest.extent(2); ++t) {
            const std::int64_t otb = (c(g, t) - 1) * nSite + ob;
            for (std::int64_t a = 1; a <= nSite; ++a) *d++ = table[(a - 1) + otb];
        }
    }
}

/// nSite x nSite x nSite at (a, b, q) into dest(a, b, q): the table itself, in its order.
void gatherSiteSiteSite(const ParagraphBlocks& pb, std::int64_t s, const View<double, 3>& dest, std::int64_t nSite)
{
    const Table<double> table(pb, s);
    double* d = dest.data();
    for (std::int64_t o = 0; o < nSite * nSite * nSite; ++o) d[o] = table[o];
}

bool anyPositive(const View<double, 2>& v)
{
    const std::int64_t n = v.size();
    for (std::int64_t k = 0; k < n; ++k)
        if (v.data()[k] > 0.0) return true;
    return false;
}

bool anyPositive(const View<double, 3>& v)
{
    const std::int64_t n = v.size();
    for (std::int64_t k = 0; k < n; ++k)
        if (v.data()[k] > 0.0) return true;
    return false;
}

}  // namespace

ReactionSetFlags gatherRateTables(const ParagraphBlocks& pb, const Counts& n, const WorkArrays& ws)
{
    const Members c(ws.speciesComponent, n);
    // The tables are laid out over the host's own component count (DMS_NCOMP), whatever
    // count the kinetics routine was handed.
    const std::int64_t ncc = host::componentCount();
    const std::int64_t nSite = n.nSite;
    ReactionSetFlags flags;

    // INIT-DISSOC: associated initiator i -> initiators j, and the reverse association.
    gatherCompComp(pb, words::kInitDissK0.word, ws.initDissK0, c, kAssocInits, kInits, ncc);
    gatherCompComp(pb, words::kInitDissE.word, ws.initDissE, c, kAssocInits, kInits, ncc);
    gatherCompComp(pb, words::kInitAssocK0.word, ws.initAssocK0, c, kAssocInits, kInits, ncc);
    gatherCompComp(pb, words::kInitAssocE.word, ws.initAssocE, c, kAssocInits, kInits, ncc);
    gatherCompComp(pb, words::kInitDissOrder.word, ws.initDissOrder, c, kAssocInits, kInits, ncc);
    gatherCompComp(pb, words::kInitDissTref.word, ws.initDissTref, c, kAssocInits, kInits, ncc);
    checkInitDissocStoichiometry(n, ws);

    // Every other family is resolved by site type.
    if (nSite < 1) return flags;

    // Ion formation from initiator j and co-initiator k, and ion recombination.
    gatherSiteCompComp(pb, words::kIonFormK0.word, ws.ionFormK0, c, kInits, kCoInits, nSite, ncc);
    gatherSiteCompComp(pb, words::kIonFormE.word, ws.ionFormE, c, kInits, kCoInits, nSite, ncc);
    gatherSiteCompComp(pb, words::kIonRecombK0.word, ws.ionRecombK0, c, kInits, kCoInits, nSite, ncc);
    gatherSiteCompComp(pb, words::kIonRecombE.word, ws.ionRecombE, c, kInits, kCoInits, nSite, ncc);
    gatherSiteCompComp(pb, words::kIonFormUsesCoInit.word, ws.ionFormUsesCoInit, c, kInits, kCoInits, nSite, ncc);
    gatherSiteCompComp(pb, words::kIonFormCionNum.word, ws.ionFormCionNum, c, kInits, kCoInits, nSite, ncc);
    gatherSiteCompComp(pb, words::kIonFormTref.word, ws.ionFormTref, c, kInits, kCoInits, nSite, ncc);

    // Initiation of monomer l from p0.
    gatherSiteComp(pb, words::kInitP0K0.word, ws.initP0K0, c, kMonomers, nSite);
    gatherSiteComp(pb, words::kInitP0E.word, ws.initP0E, c, kMonomers, nSite);
    gatherSiteComp(pb, words::kInitP0Tref.word, ws.initP0Tref, c, kMonomers, nSite);

    // Direct initiation of monomer l by initiator j.
    gatherSiteCompComp(pb, words::kInitDirectK0.word, ws.initDirectK0, c, kInits, kMonomers, nSite, ncc);
    gatherSiteCompComp(pb, words::kInitDirectE.word, ws.initDirectE, c, kInits, kMonomers, nSite, ncc);
    gatherSiteCompComp(pb, words::kInitDirectCionNum.word, ws.initDirectCionNum, c, kInits, kMonomers, nSite, ncc);
    gatherSiteCompComp(pb, words::kInitDirectTref.word, ws.initDirectTref, c, kInits, kMonomers, nSite, ncc);

    // Initiation of monomer l from pt0.
    gatherSiteComp(pb, words::kInitPT0K0.word, ws.initPT0K0, c, kMonomers, nSite);
    gatherSiteComp(pb, words::kInitPT0E.word, ws.initPT0E, c, kMonomers, nSite);
    gatherSiteComp(pb, words::kInitPT0Tref.word, ws.initPT0Tref, c, kMonomers, nSite);

    // Propagation: monomer l added to an end of segment t.
    gatherSiteCompComp(pb, words::kPropK0.word, ws.propK0, c, kSegments, kMonomers, nSite, ncc);
    gatherSiteCompComp(pb, words::kPropE.word, ws.propE, c, kSegments, kMonomers, nSite, ncc);
    gatherSiteCompComp(pb, words::kPropTref.word, ws.propTref, c, kSegments, kMonomers, nSite, ncc);

    // ASSOCIATION of live ends and dissociation of associated ones.
    gatherSiteComp(pb, words::kAssocK0.word, ws.assocK0, c, kSegments, nSite);
    gatherSiteComp(pb, words::kAssocE.word, ws.assocE, c, kSegments, nSite);
    gatherSiteComp(pb, words::kDissocK0.word, ws.dissocK0, c, kSegments, nSite);
    gatherSiteComp(pb, words::kDissocE.word, ws.dissocE, c, kSegments, nSite);
    gatherSiteComp(pb, words::kAssocOption.word, ws.assocOption, c, kSegments, nSite);
    gatherSiteComp(pb, words::kAssocTref.word, ws.assocTref, c, kSegments, nSite);
    flags.assocFlag = anyPositive(ws.assocK0) || anyPositive(ws.dissocK0);

    // Spontaneous site conversion a -> b of an end of segment t, and its reverse.
    gatherSiteCompSite(pb, words::kSiteConvK0.word, ws.siteConvK0, c, kSegments, nSite, ncc);
    gatherSiteCompSite(pb, words::kSiteConvE.word, ws.siteConvE, c, kSegments, nSite, ncc);
    gatherSiteCompSite(pb, words::kSiteConvRevK0.word, ws.siteConvRevK0, c, kSegments, nSite, ncc);
    gatherSiteCompSite(pb, words::kSiteConvRevE.word, ws.siteConvRevE, c, kSegments, nSite, ncc);
    gatherSiteCompSite(pb, words::kSiteConvCionFlag.word, ws.siteConvCionFlag, c, kSegments, nSite, ncc);
    gatherSiteCompSite(pb, words::kSiteConvTref.word, ws.siteConvTref, c, kSegments, nSite, ncc);

    // Spontaneous transfer of an end of segment t.
    gatherSiteComp(pb, words::kSpontTransK0.word, ws.spontTransK0, c, kSegments, nSite);
    gatherSiteComp(pb, words::kSpontTransE.word, ws.spontTransE, c, kSegments, nSite);
    gatherSiteComp(pb, words::kSpontTransTref.word, ws.spontTransTref, c, kSegments, nSite);

    // Transfer to monomer l from an end of segment t.
    gatherSiteCompComp(pb, words::kTransMonK0.word, ws.transMonK0, c, kSegments, kMonomers, nSite, ncc);
    gatherSiteCompComp(pb, words::kTransMonE.word, ws.transMonE, c, kSegments, kMonomers, nSite, ncc);
    gatherSiteCompComp(pb, words::kTransMonTref.word, ws.transMonTref, c, kSegments, kMonomers, nSite, ncc);

    // Transfer to transfer agent g.
    gatherSiteCompComp(pb, words::kTransAgentK0.word, ws.transAgentK0, c, kSegments, kTransAgents, nSite, ncc);
    gatherSiteCompComp(pb, words::kTransAgentE.word, ws.transAgentE, c, kSegments, kTransAgents, nSite, ncc);
    gatherSiteCompComp(pb, words::kTransAgentOrder.word, ws.transAgentOrder, c, kSegments, kTransAgents, nSite, ncc);
    gatherSiteCompComp(pb, words::kTransAgentTref.word, ws.transAgentTref, c, kSegments, kTransAgents, nSite, ncc);

    // Termination with the counter-ion.
    gatherSiteComp(pb, words::kTermCionK0.word, ws.termCionK0, c, kSegments, nSite);
    gatherSiteComp(pb, words::kTermCionE.word, ws.termCionE, c, kSegments, nSite);
    gatherSiteComp(pb, words::kTermCionFlag.word, ws.termCionFlag, c, kSegments, nSite);
    gatherSiteComp(pb, words::kTermCionTref.word, ws.termCionTref, c, kSegments, nSite);

    // Termination by terminating agent g.
    gatherSiteCompComp(pb, words::kTermAgentK0.word, ws.termAgentK0, c, kSegments, kTermAgents, nSite, ncc);
    gatherSiteCompComp(pb, words::kTermAgentE.word, ws.termAgentE, c, kSegments, kTermAgents, nSite, ncc);
    gatherSiteCompComp(pb, words::kTermAgentOrder.word, ws.termAgentOrder, c, kSegments, kTermAgents, nSite, ncc);
    gatherSiteCompComp(pb, words::kTermAgentTref.word, ws.termAgentTref, c, kSegments, kTermAgents, nSite, ncc);

    // COUPLING of live ends of site types a and b into site type q.
    gatherSiteSiteSite(pb, words::kCouplK0a.word, ws.couplK0a, nSite);
    gatherSiteSiteSite(pb, words::kCouplEa.word, ws.couplEa, nSite);
    gatherSiteSiteSite(pb, words::kCouplK0b.word, ws.couplK0b, nSite);
    gatherSiteSiteSite(pb, words::kCouplEb.word, ws.couplEb, nSite);
    gatherSiteSiteSite(pb, words::kCouplTref.word, ws.couplTref, nSite);
    flags.siteCouplingFlag = anyPositive(ws.couplK0a) || anyPositive(ws.couplK0b);

    checkCouplingExclusion(flags.assocFlag, flags.siteCouplingFlag);
    return flags;
}

}  // namespace qelt::inputs
