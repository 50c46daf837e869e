// The project's host stand-in: a process simulator's side of the boundary, reduced to what
// the kinetics library uses.
//
// libqelt_simhost.so defines every host symbol (DMS_PLEX, DMS_GLOBAL, ..., SHS_UNPACK) over an
// in-memory word store, and this header gives C++ callers a typed front: register components,
// the polymer definition and attributes; lay out a reaction paragraph from a ReactionSet;
// build the stream vector, phases and work arrays of a kinetics call; script DMS_IRRCHK and
// read back every question it was asked and every message line emitted. The library itself is
// reached only through its exported names (Library), never through its internals.
//
// Units follow the host: flows in kmol/s, temperature in K, molar volumes in m^3/kmol,
// volumes in m^3, molecular weights in kg/kmol, activation energies in J/kmol.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelt::simhost {

// ---- the host's real constants -----------------------------------------------------------

/// The host's largest valid real, word 1 of DMS_RGLOB, as the stand-in sets it on every reset:
/// a value above it is no value to the host.
inline constexpr double kDefaultLargestReal = 1e35;
/// The host's epsilon, word 2 of DMS_RGLOB, as the stand-in sets it on every reset: the
/// threshold below which the library counts a concentration, flow or volume as zero.
inline constexpr double kDefaultEpsilon = 1e-15;

// ---- reaction paragraph layout knowledge -------------------------------------------------

/// Index shapes of the dense parameter tables (first index fastest).
enum class TableShape {
    CompComp,      ///< NCC x NCC at (c1, c2)
    SiteComp,      ///< nSite x NCC at (m, c)
    SiteCompComp,  ///< nSite x NCC x NCC at (m, c1, c2)
    SiteCompSite,  ///< nSite x NCC x nSite at (a, c, b)
    SiteSiteSite,  ///< nSite x nSite x nSite at (a, b, q)
};

/// Number of elements of a table of this shape.
std::int64_t tableLength(TableShape shape, std::int64_t ncc, std::int64_t nSite);
/// Zero-based offset of element (i1, i2[, i3]) (1-based indices; i3 ignored for 2-index shapes).
std::int64_t tableOffset(TableShape shape, std::int64_t ncc, std::int64_t nSite, std::int64_t i1, std::int64_t i2,
                         std::int64_t i3 = 1);

/// One table of a dense family: the integer-block word that holds its start, and its kind.
struct TableSlot {
    int word;           ///< integer-block word s; the table starts at w(s)
    bool integer;       ///< integer table (in the integer block) or real table (real block)
    const char* field;  ///< the family's field: "k0", "E", "k0Rev", "ERev", "Tref", or an option name
};

/// A dense reaction family of the paragraph and its tables, in word order.
struct DenseFamily {
    const char* name;  ///< e.g. "propagation"
    TableShape shape;
    std::vector<TableSlot> tables;
};

/// The fourteen dense families, in the paragraph's order.
const std::vector<DenseFamily>& denseFamilies();
/// The family with this name, or nullptr.
const DenseFamily* findDenseFamily(const std::string& name);

// ---- the size of a layout, from its counts -----------------------------------------------

/// The counts that fix how much a case's layout occupies: in the word store (the reaction
/// paragraph and the polymer definition records) and in the arrays of one kinetics call. A
/// negative count counts as 0.
struct LayoutCounts {
    std::int64_t components = 0;           ///< NCC
    std::int64_t siteTypes = 0;            ///< nSite of the polymer definition
    std::int64_t polymerSegments = 0;      ///< segment types of the polymer definition
    std::int64_t assocInits = 0;           ///< list 1
    std::int64_t inits = 0;                ///< list 2
    std::int64_t coInits = 0;              ///< list 3
    std::int64_t monomers = 0;             ///< lists 4 and 5 (one segment per monomer)
    std::int64_t exchAgents = 0;           ///< list 6
    std::int64_t transAgents = 0;          ///< list 7
    std::int64_t termAgents = 0;           ///< list 8
    std::int64_t endExchange = 0;          ///< entries of the end-exchange list
    std::int64_t agentConversion = 0;      ///< entries of the agent site-conversion list
    std::int64_t transferMonomerSite = 0;  ///< entries of the site-changing transfer-to-monomer list
    std::int64_t attributeValues = 0;      ///< length of the stream's attribute section
};

/// Words (8 bytes each) a layout occupies. Every sum and product saturates at INT64_MAX, so
/// counts of any size give a size that compares as too large instead of wrapping around.
///
/// With N = NCC, S = site types, and every table, list and column taking at least one word:
///   paragraph = 174 + integer block + real block
///   integer block = 179 + lists 1-3, 6-8 + 2 x monomers
///                 + N^2 + 3 S N^2 + 2 S N + S^2 N     (the 7 integer tables)
///                 + 4 end-exchange + 5 agent-conversion + 4 transfer-monomer-site columns
///   real block    = 5 N^2 + 22 S N^2 + 17 S N + 5 S^2 N + 5 S^3   (the 54 real tables)
///                 + 3 end-exchange + 5 agent-conversion + 3 transfer-monomer-site columns
///   records   = (polymer segments + 1) + (S + 1) + 10
///   work      = the 158 sub-arrays, each the product of its extents (at least 1); the largest
///               grow as S^2 G^2 (G = monomers), S^2 G X (X = exchange agents), 7 S^3, S I C
///   stream    = N + 9 + attribute values; the rates N + attribute values
/// A coupling case therefore grows with S^3, and every case with S N^2.
struct LayoutSize {
    std::int64_t paragraphWords = 0;  ///< header, integer block, pointer section, real block [words]
    std::int64_t recordWords = 0;     ///< polymer definition and its two lists [words]
    std::int64_t intWorkWords = 0;    ///< int_work of one kinetics call [words]
    std::int64_t realWorkWords = 0;   ///< real_work of one kinetics call [words]
    std::int64_t streamWords = 0;     ///< the stream vector [words]
    std::int64_t rateWords = 0;       ///< component and attribute rates [words]

    /// Words of the stand-in's word store the layout takes: paragraph and records.
    std::int64_t storeWords() const;
    /// Words of the arrays of one kinetics call: work arrays, stream and rates.
    std::int64_t callWords() const;
    /// Everything together [bytes], saturating.
    std::int64_t bytes() const;
};

/// The size of a layout with these counts; allocates nothing.
LayoutSize layoutSize(const LayoutCounts& counts);
/// Words of the word store a freshly reset stand-in can hand out (the paragraph and the
/// records of one case must fit in it).
std::int64_t storeCapacity();
/// Components the stand-in can register (its molecular-weight region).
std::int64_t maxComponents();

// ---- typed description of a reaction set -------------------------------------------------

/// A reaction set as a host stores it: component lists by host component index (1-based),
/// dense tables by the word that holds their start, sparse lists entry by entry.
struct ReactionSet {
    std::vector<std::int64_t> assocInits;   ///< list 1
    std::vector<std::int64_t> inits;        ///< list 2
    std::vector<std::int64_t> coInits;      ///< list 3
    std::vector<std::int64_t> monomers;     ///< list 4
    std::vector<std::int64_t> segments;     ///< list 5, parallel to list 4 (segment l of monomer l)
    std::vector<std::int64_t> exchAgents;   ///< list 6
    std::vector<std::int64_t> transAgents;  ///< list 7
    std::vector<std::int64_t> termAgents;   ///< list 8
    std::int64_t polymer = 0;               ///< the polymer component (word 15)

    /// Dense tables by start word s, each complete for its shape (column-major). A table that
    /// is not given is laid out as all zeros.
    std::map<int, std::vector<double>> realTables;
    std::map<int, std::vector<std::int64_t>> intTables;

    struct EndExchange {
        std::int64_t siteA = 1, segmentA = 0, siteB = 1, segmentB = 0;  ///< segments as components
        double k0 = 0, E = 0, Tref = 0;
    };
    struct AgentConversion {
        std::int64_t siteA = 1, segment = 0, siteB = 1, agent = 0;  ///< segment, agent as components
        double k0 = 0, E = 0, k0Rev = 0, ERev = 0;
        std::int64_t p0Flag = 0;
        double Tref = 0;
    };
    struct TransferMonomerSite {
        std::int64_t siteA = 1, segment = 0, siteB = 1, monomer = 0;  ///< segment, monomer as components
        double k0 = 0, E = 0, Tref = 0;
    };
    std::vector<EndExchange> endExchange;
    std::vector<AgentConversion> agentConversion;
    std::vector<TransferMonomerSite> transferMonomerSite;

    std::int64_t headerWord5 = 0;  ///< header word 5, handed on by the library, not interpreted
    std::int64_t headerWord7 = 0;  ///< header word 7, likewise

    std::int64_t phaseOption = 2;  ///< 1 vapor, 2 liquid, 3 liquid-1, 4 liquid-2
    bool noPhaseWarning = false;   ///< word 178 = 1
    bool useTotalLiquid = false;   ///< word 179 = 1

    /// Integer-block words written after the layout, to lay out input a host would not
    /// normally write (for example a negative count). Word number -> value.
    std::map<int, std::int64_t> wordOverrides;
};

// ---- the library, reached by its exported names -------------------------------------------

using IoniFn = void (*)(double*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, std::int64_t*,
                        void*, double*, void*, std::int64_t*, std::int64_t*, double*, void*, void*, void*, void*,
                        double*, double*, double*, double*, void*, std::int64_t*, double*, void*, void*, void*, void*,
                        void*, void*, void*, std::int64_t*, std::int64_t*, std::int64_t*, double*, double*, double*,
                        double*, double*, double*, double*, double*, double*, double*, double*, double*);

/// The seven exports of a kinetics library.
struct Library {
    std::int64_t* crxnio = nullptr;
    void (*irxnio)() = nullptr;
    void (*zrxnio)(const std::int64_t*) = nullptr;
    void (*iopack)(const std::int64_t*, const void*, const std::int64_t*, std::int64_t*) = nullptr;
    void (*iocapk)(const void*, const void*, const std::int64_t*, const void*, const std::int64_t*, const std::int64_t*,
                   std::int64_t*) = nullptr;
    void (*iorxwr)() = nullptr;
    IoniFn ioni = nullptr;

    /// Resolves the exports among the symbols already loaded (a program linked with libqelt;
    /// on Windows, the loaded module that exports them).
    static Library linked();
    /// Loads a library file: dlopen, whose host symbols the loader binds to the stand-in's
    /// global ones; on Windows LoadLibrary, with qelt.dll's host imports bound to the loaded
    /// stand-in DLL. The path is UTF-8 text on every platform (on Windows it is loaded by its
    /// UTF-16 form, so any file name will do). Throws std::runtime_error with the loader's reason.
    static Library open(const std::string& path);
};

// ---- the stand-in host --------------------------------------------------------------------

/// One question the library asked DMS_IRRCHK.
struct IrrchkCall {
    std::string routine;  ///< the routine name, trailing blanks removed
    std::int64_t codeA = 0, codeB = 0;
    std::array<std::int64_t, 5> words{};
};

/// One call of a host service, in the order the library made them.
struct ServiceCall {
    std::string service;        ///< e.g. "DMS_LOCATI"
    std::int64_t argument = 0;  ///< record id (DMS_LOCATI), paragraph id (DMS_LOCATM), value
                                ///< sought (SHS_INDX), component (SHS_LCATT, SHS_ISPOLY,
                                ///< SHS_CAID), line count (DMS_ERRPRT); 0 otherwise
};

/// The state of one kinetics call, laid out as a host would pass it.
struct KineticsCall {
    std::int64_t paragraphId = 0;
    std::int64_t componentCount = 0;
    std::int64_t attributeRateCount = 0;
    std::int64_t polymerIndex = 0;
    std::vector<double> stream;          ///< flows 1..NCC, T at NCC+2, attributes behind NCC+9
    std::vector<double> componentRates;  ///< (NCC)
    std::vector<double> attributeRates;  ///< (attributeRateCount)
    std::vector<std::int64_t> intWork;
    std::vector<double> realWork;

    struct Phase {
        double fraction = 0, volume = 0, molarVolume = 0;
        std::vector<double> moleFractions;  ///< by component, 1..NCC (element c-1); packed on call
    };
    Phase phases[4];  ///< vapor, liquid, liquid-1, liquid-2

    /// 1-based start of work sub-array s (0..157) in intWork or realWork: the pointer words.
    std::array<std::int64_t, 158> subArrayStart{};
    /// Whether work sub-array s lives in intWork (else in realWork).
    static bool subArrayIsInteger(int s);
    /// Element k (1-based, storage order) of work sub-array s.
    std::int64_t& intSub(int s, std::int64_t k);
    double& realSub(int s, std::int64_t k);

    /// Stream helpers (1-based component indices).
    void setFlow(std::int64_t component, double flow);
    void setTemperature(double kelvin);
    double temperature() const;
    /// Sets value k (1-based) of a component's attribute; throws when the component lacks it.
    void setAttribute(std::int64_t component, const std::string& name, std::int64_t k, double value);
    double attribute(std::int64_t component, const std::string& name, std::int64_t k) const;
    /// Rate of value k of a component's attribute, from attributeRates.
    double attributeRate(std::int64_t component, const std::string& name, std::int64_t k) const;

    /// Fills both work arrays and both rate arrays with a value (a poison, for tests).
    void fillWork(double realValue, std::int64_t intValue);

    /// Packs the compositions and calls QELT_IONI with the 51 arguments.
    void invoke(const Library& lib);
};

class Host {
public:
    /// The one stand-in of the process (its symbols are global).
    static Host& instance();

    /// Forgets every component, attribute, paragraph, script and log; default globals.
    void reset();

    // components, polymer, attributes
    std::int64_t addComponent(const std::string& name, double molWeight, bool polymer = false);
    std::int64_t componentCount() const;
    std::int64_t componentIndex(const std::string& name) const;  ///< 0 when unknown
    const std::string& componentName(std::int64_t component) const;
    /// The polymer definition: its segment components (in the polymer's order) and site types.
    void definePolymer(const std::vector<std::int64_t>& segmentComponents, std::int64_t nSite);
    /// No polymer definition: SHS_FIPOLM answers 0 (or the given value, 0 or less).
    void removePolymer(std::int64_t fipolmAnswer = 0);
    /// Number of site types and segment types of the polymer definition (0 without one).
    std::int64_t siteTypeCount() const;
    std::int64_t polymerSegmentCount() const;
    /// Gives a component an attribute of `length` values, behind those it already has.
    void addAttribute(std::int64_t component, const std::string& name, std::int64_t length);
    /// Offset as SHS_LCATT answers it (0 when absent).
    std::int64_t attributeOffset(std::int64_t component, const std::string& name) const;
    /// Attributes of a component in stream order: name and length.
    std::vector<std::pair<std::string, std::int64_t>> attributes(std::int64_t component) const;
    /// Total length of the attribute section of the stream vector.
    std::int64_t attributeRateCount() const;
    /// Registers the name SHS_CAID gives for a key triple.
    void defineAttributeKey(std::int64_t keyA, std::int64_t component, std::int64_t keyB, const std::string& name);

    // globals
    void setEpsilon(double eps);                ///< DMS_RGLOB word 2 (default kDefaultEpsilon)
    void setLargestReal(double big);            ///< DMS_RGLOB word 1 (default kDefaultLargestReal)
    void setGlobalWord(int k, std::int64_t v);  ///< DMS_GLOBAL word k (1-based)

    // paragraph
    /// Lays the reaction set out in DMS_PLEX; returns its paragraph id.
    std::int64_t layParagraph(const ReactionSet& set);
    /// DMS_PLEX position just before the paragraph's integer block (QELT_IOPACK's block_base).
    std::int64_t integerBlockBase(std::int64_t paragraphId) const;
    /// Address of the paragraph's integer-block word 1 (QELT_ZRXNIO's block).
    const std::int64_t* integerBlock(std::int64_t paragraphId) const;
    /// A kinetics call for the paragraph: stream vector, work arrays sized from the counts
    /// with every sub-array at its own position, zero rates and phases. The pointer section
    /// is laid out again for the components and polymer registered now.
    KineticsCall newCall(std::int64_t paragraphId) const;
    /// Sets one element of a dense table of the set (family and field as in denseFamilies();
    /// indices 1-based, i3 ignored for two-index shapes), sizing the table to its full shape
    /// for the components and site types registered now. Throws std::invalid_argument for an
    /// unknown family or field.
    void setTableElement(ReactionSet& set, const std::string& family, const std::string& field, std::int64_t i1,
                         std::int64_t i2, std::int64_t i3, double value) const;

    // messages
    /// Answers DMS_IRRCHK gives, in turn; after the script runs out, the default answer.
    void scriptIrrchk(const std::vector<std::int64_t>& answers);
    void setDefaultIrrchkAnswer(std::int64_t answer);  ///< default 1
    const std::vector<IrrchkCall>& irrchkCalls() const;
    /// Every line DMS_ERRPRT emitted, 80 characters each, in order.
    const std::vector<std::string>& messageLines() const;
    /// Line counts DMS_ERRPRT was called with, in order.
    const std::vector<std::int64_t>& errprtCounts() const;
    /// How many times SHS_INDX was called.
    std::int64_t indxCallCount() const;
    /// Every call of DMS_LOCATM, DMS_LOCATI, SHS_FIPOLM, SHS_LCATT, SHS_INDX, SHS_UNPACK,
    /// SHS_CAID, SHS_ISPOLY, DMS_IRRCHK and DMS_ERRPRT, in order.
    const std::vector<ServiceCall>& serviceLog() const;
    void clearLog();

private:
    Host() = default;
};

}  // namespace qelt::simhost
