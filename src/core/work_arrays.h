// The host's two work arrays as the 158 named sub-arrays of one kinetics call: the one
// description of them that the driver fills and the rate engine reads.
//
// The reaction paragraph's pointer section gives, for each sub-array s = 0..157, its 1-based
// start position in the integer or the real work array. Each view below is column-major and
// 1-based, with the shape given by the counts of the call (first index fastest); "species
// vector" arrays have NCC + 10 elements. Reserved sub-arrays carry nothing the library uses
// and get an empty view at their position.
//
// Each member's comment gives what it holds, its shape, its direction for the rate engine
// and its unit:
//   in      filled by the driver before the engine runs, only read by the engine;
//   out     assigned by the engine;
//   acc     added to by the engine (the driver clears it beforehand);
//   driver  filled and read by the driver only;
//   filled, not read / unused: kept for the host's layout.
// Orders n of the rate constants: 1 for a first-order step, 2 for a bimolecular one.
// Index names used in the engine: m, a, b site types (1..nSite); i associated initiators; j
// initiators; c co-initiators; l monomers; t, u end segments (1..nSeg, segment t is the one
// monomer t forms, nSeg = nMon); g agents of one group.
#pragma once

#include <array>
#include <cstdint>

#include "core/counts.h"
#include "core/view.h"

namespace qelt {

struct WorkArrays {
    // ---- scalars of the call, set by the driver before the engine runs ----
    /// temperature of the stream [K]
    double temperature = 0;
    /// molecular weight on which the polymer's mass balance is formed [kg/kmol]
    double polymerMolWeight = 0;
    /// the COUPLING reaction is active; it replaces ASSOCIATION in the live-end terms
    bool siteCouplingFlag = false;

    // ---- counts of the call (negative list counts taken as 0), set by the carving ----
    std::int64_t nSite = 0;        ///< site types
    std::int64_t nAssocInit = 0;   ///< associated initiators
    std::int64_t nInit = 0;        ///< initiators
    std::int64_t nCoInit = 0;      ///< co-initiators
    std::int64_t nMon = 0;         ///< monomers
    std::int64_t nSeg = 0;         ///< segments, equal to nMon
    std::int64_t nExchAgent = 0;   ///< exchange agents
    std::int64_t nTransAgent = 0;  ///< transfer agents
    std::int64_t nTermAgent = 0;   ///< terminating agents

    // ---- the 158 sub-arrays, in pointer-section order ----
    /// live chain ends L(m,t); (nSite, nSeg); in; [kmol/m^3]; sub-array 0
    View<double, 2> liveEnd;
    /// per-site sum of `liveEnd` over end segments; written, not read again; (nSite); out; [kmol/m^3]; sub-array 1
    View<double, 1> liveMom0;
    /// rate of `liveEnd` (returned as the rate of `LSEFLOW`), completed by the polymer balances; (nSite, nSeg); out;
    /// [kmol/(m^3 s)]; sub-array 2
    View<double, 2> liveEndRate;
    /// not used by the library; -; unused; sub-array 3
    View<double, 1> reserved3;
    /// rate returned for `SZMOM`; (nSite); out; [kmol/(m^3 s)]; sub-array 4
    View<double, 1> siteMom0Rate;
    /// from the polymer attribute `LSSFLOW`; (nSite, nSeg); in; [kmol/m^3]; sub-array 5
    View<double, 2> liveSeg;
    /// per-site sum of `liveSeg` over segments, the first moment of live chains; (nSite); out; [kmol/m^3]; sub-array 6
    View<double, 1> liveMom1;
    /// rate of `liveSeg` (`LSSFLOW`); (nSite, nSeg); out; [kmol/(m^3 s)]; sub-array 7
    View<double, 2> liveSegRate;
    /// not used by the library; -; unused; sub-array 8
    View<double, 1> reserved8;
    /// rate returned for `SSFLOW`; (nSite, nSeg); out; [kmol/(m^3 s)]; sub-array 9
    View<double, 2> segRate;
    /// from `LSSMOM`; (nSite); in; [kmol/m^3]; sub-array 10
    View<double, 1> liveMom2;
    /// rate of `liveMom2` (`LSSMOM`); (nSite); out; [kmol/(m^3 s)]; sub-array 11
    View<double, 1> liveMom2Rate;
    /// not used by the library; -; unused; sub-array 12
    View<double, 1> reserved12;
    /// rate returned for `SSMOM`; (nSite); out; [kmol/(m^3 s)]; sub-array 13
    View<double, 1> siteMom2Rate;
    /// from `LSTMOM`; (nSite); in; [kmol/m^3]; sub-array 14
    View<double, 1> liveMom3;
    /// rate of `liveMom3` (`LSTMOM`); (nSite); out; [kmol/(m^3 s)]; sub-array 15
    View<double, 1> liveMom3Rate;
    /// not used by the library; -; unused; sub-array 16
    View<double, 1> reserved16;
    /// rate returned for `STMOM`; (nSite); out; [kmol/(m^3 s)]; sub-array 17
    View<double, 1> siteMom3Rate;
    /// counter-ion concentration per site type; (nSite); in; [kmol/m^3]; sub-array 18
    View<double, 1> cion;
    /// `p0` concentration per site type; (nSite); in; [kmol/m^3]; sub-array 19
    View<double, 1> p0;
    /// `pt0` concentration per site type; (nSite); in; [kmol/m^3]; sub-array 20
    View<double, 1> pt0;
    /// rate of `cion`; (nSite); out; [kmol/(m^3 s)]; sub-array 21
    View<double, 1> cionRate;
    /// rate of `p0`; (nSite); out; [kmol/(m^3 s)]; sub-array 22
    View<double, 1> p0Rate;
    /// rate of `pt0`; (nSite); out; [kmol/(m^3 s)]; sub-array 23
    View<double, 1> pt0Rate;
    /// first-order loss coefficient of live ends; (nSite, nSeg); out; [1/s]; sub-array 24
    View<double, 2> endLossCoef;
    /// fraction of the live ends of each site type that carry each end segment; (nSite, nSeg); out; [-]; sub-array 25
    View<double, 2> liveEndFrac;
    /// concentrations; (species vector); in; [kmol/m^3]; sub-array 26
    View<double, 1> conc;
    /// not read; -; unused; sub-array 27
    View<double, 1> reserved27;
    /// molecular weights; (species vector); in; [kg/kmol]; sub-array 28
    View<double, 1> molWeight;
    /// generation rates; the caller sets them to zero before the call; the polymer entry is assigned by the rate
    /// engine; (species vector); acc; [kmol/(m^3 s)]; sub-array 29
    View<double, 1> compRate;
    /// mole fractions of the reaction phase; (NCC); driver; [-]; sub-array 30
    View<double, 1> phaseMoleFrac;
    /// pre-exponential factor; (nSite, nSeg, nSite, nSeg); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 31
    View<double, 4> endExchK0;
    /// activation energy; (nSite, nSeg, nSite, nSeg); in; [J/kmol]; sub-array 32
    View<double, 4> endExchE;
    /// rate constant; (nSite, nSeg, nSite, nSeg); out; [(m^3/kmol)^(n-1)/s]; sub-array 33
    View<double, 4> kEndExch;
    /// reference temperature; (nSite, nSeg, nSite, nSeg); in; [K]; sub-array 34
    View<double, 4> endExchTref;
    /// pre-exponential factor; (nSite, nSeg, nSite, nMon); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 35
    View<double, 4> transMonSiteK0;
    /// activation energy; (nSite, nSeg, nSite, nMon); in; [J/kmol]; sub-array 36
    View<double, 4> transMonSiteE;
    /// rate constant; (nSite, nSeg, nSite, nMon); out; [(m^3/kmol)^(n-1)/s]; sub-array 37
    View<double, 4> kTransMonSite;
    /// reference temperature; (nSite, nSeg, nSite, nMon); in; [K]; sub-array 38
    View<double, 4> transMonSiteTref;
    /// pre-exponential factor; (nSite, nSeg, nSite, nExchAgent); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 39
    View<double, 4> agentConvK0;
    /// activation energy; (nSite, nSeg, nSite, nExchAgent); in; [J/kmol]; sub-array 40
    View<double, 4> agentConvE;
    /// rate constant; (nSite, nSeg, nSite, nExchAgent); out; [(m^3/kmol)^(n-1)/s]; sub-array 41
    View<double, 4> kAgentConv;
    /// pre-exponential factor; (nSite, nSeg, nSite, nExchAgent); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 42
    View<double, 4> agentConvRevK0;
    /// activation energy; (nSite, nSeg, nSite, nExchAgent); in; [J/kmol]; sub-array 43
    View<double, 4> agentConvRevE;
    /// rate constant; (nSite, nSeg, nSite, nExchAgent); out; [(m^3/kmol)^(n-1)/s]; sub-array 44
    View<double, 4> kAgentConvRev;
    /// non-zero: the forward step releases a `p0` of the source site; (nSite, nSeg, nSite, nExchAgent); in; [-];
    /// sub-array 45
    View<std::int64_t, 4> agentConvP0Flag;
    /// reference temperature; (nSite, nSeg, nSite, nExchAgent); in; [K]; sub-array 46
    View<double, 4> agentConvTref;
    /// INIT-DISSOC forward rate constant; (nAssocInit, nInit); out; [(m^3/kmol)^(n-1)/s]; sub-array 47
    View<double, 2> kInitDiss;
    /// INIT-DISSOC reverse rate constant; (nAssocInit, nInit); out; [(m^3/kmol)^(n-1)/s]; sub-array 48
    View<double, 2> kInitAssoc;
    /// ion formation forward rate constant; (nSite, nInit, nCoInit); out; [(m^3/kmol)^(n-1)/s]; sub-array 49
    View<double, 3> kIonForm;
    /// ion formation reverse rate constant; (nSite, nInit, nCoInit); out; [(m^3/kmol)^(n-1)/s]; sub-array 50
    View<double, 3> kIonRecomb;
    /// rate constant; (nSite, nMon); out; [(m^3/kmol)^(n-1)/s]; sub-array 51
    View<double, 2> kInitP0;
    /// rate constant; (nSite, nInit, nMon); out; [(m^3/kmol)^(n-1)/s]; sub-array 52
    View<double, 3> kInitDirect;
    /// rate constant; (nSite, nMon); out; [(m^3/kmol)^(n-1)/s]; sub-array 53
    View<double, 2> kInitPT0;
    /// rate constant; (nSite, nSeg, nMon); out; [(m^3/kmol)^(n-1)/s]; sub-array 54
    View<double, 3> kProp;
    /// rate constant; (nSite, nSeg); out; [(m^3/kmol)^(n-1)/s]; sub-array 55
    View<double, 2> kAssoc;
    /// rate constant; (nSite, nSeg, nSite); out; [(m^3/kmol)^(n-1)/s]; sub-array 56
    View<double, 3> kSiteConv;
    /// rate constant; (nSite, nSeg, nSite); out; [(m^3/kmol)^(n-1)/s]; sub-array 57
    View<double, 3> kSiteConvRev;
    /// rate constant; (nSite, nSeg); out; [(m^3/kmol)^(n-1)/s]; sub-array 58
    View<double, 2> kSpontTrans;
    /// rate constant; (nSite, nSeg, nMon); out; [(m^3/kmol)^(n-1)/s]; sub-array 59
    View<double, 3> kTransMon;
    /// rate constant; (nSite, nSeg, nTransAgent); out; [(m^3/kmol)^(n-1)/s]; sub-array 60
    View<double, 3> kTransAgent;
    /// rate constant; (nSite, nSeg); out; [(m^3/kmol)^(n-1)/s]; sub-array 61
    View<double, 2> kTermCion;
    /// rate constant; (nSite, nSeg, nTermAgent); out; [(m^3/kmol)^(n-1)/s]; sub-array 62
    View<double, 3> kTermAgent;
    /// component of each species position; (species vector); driver; [-]; sub-array 63
    View<std::int64_t, 1> speciesComponent;
    /// not read; -; unused; [-]; sub-array 64
    View<std::int64_t, 1> reserved64;
    /// position of a component in group 4; (NCC); driver; [-]; sub-array 65
    View<std::int64_t, 1> monomerPos;
    /// position in group 6; (NCC); driver; [-]; sub-array 66
    View<std::int64_t, 1> exchAgentPos;
    /// position in group 1; (NCC); filled, not read; [-]; sub-array 67
    View<std::int64_t, 1> assocInitPos;
    /// position in group 2; (NCC); filled, not read; [-]; sub-array 68
    View<std::int64_t, 1> initPos;
    /// position in group 3; (NCC); filled, not read; [-]; sub-array 69
    View<std::int64_t, 1> coInitPos;
    /// position in group 7; (NCC); filled, not read; [-]; sub-array 70
    View<std::int64_t, 1> transAgentPos;
    /// position in group 8; (NCC); filled, not read; [-]; sub-array 71
    View<std::int64_t, 1> termAgentPos;
    /// pre-exponential factor; (nAssocInit, nInit); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 72
    View<double, 2> initDissK0;
    /// activation energy; (nAssocInit, nInit); in; [J/kmol]; sub-array 73
    View<double, 2> initDissE;
    /// pre-exponential factor; (nAssocInit, nInit); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 74
    View<double, 2> initAssocK0;
    /// activation energy; (nAssocInit, nInit); in; [J/kmol]; sub-array 75
    View<double, 2> initAssocE;
    /// reference temperature; (nAssocInit, nInit); in; [K]; sub-array 76
    View<double, 2> initDissTref;
    /// number of initiator molecules j formed from one associated initiator i; also the integer order of the reverse
    /// step; (nAssocInit, nInit); in; [-]; sub-array 77
    View<std::int64_t, 2> initDissOrder;
    /// pre-exponential factor; (nSite, nInit, nCoInit); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 78
    View<double, 3> ionFormK0;
    /// activation energy; (nSite, nInit, nCoInit); in; [J/kmol]; sub-array 79
    View<double, 3> ionFormE;
    /// pre-exponential factor; (nSite, nInit, nCoInit); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 80
    View<double, 3> ionRecombK0;
    /// activation energy; (nSite, nInit, nCoInit); in; [J/kmol]; sub-array 81
    View<double, 3> ionRecombE;
    /// reference temperature; (nSite, nInit, nCoInit); in; [K]; sub-array 82
    View<double, 3> ionFormTref;
    /// non-zero: co-initiator c takes part in ion formation (m, j, c); (nSite, nInit, nCoInit); in; [-]; sub-array 83
    View<std::int64_t, 3> ionFormUsesCoInit;
    /// number of `cion` released by ion formation; zero: none; (nSite, nInit, nCoInit); in; [-]; sub-array 84
    View<std::int64_t, 3> ionFormCionNum;
    /// pre-exponential factor; (nSite, nMon); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 85
    View<double, 2> initP0K0;
    /// activation energy; (nSite, nMon); in; [J/kmol]; sub-array 86
    View<double, 2> initP0E;
    /// reference temperature; (nSite, nMon); in; [K]; sub-array 87
    View<double, 2> initP0Tref;
    /// pre-exponential factor; (nSite, nInit, nMon); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 88
    View<double, 3> initDirectK0;
    /// activation energy; (nSite, nInit, nMon); in; [J/kmol]; sub-array 89
    View<double, 3> initDirectE;
    /// reference temperature; (nSite, nInit, nMon); in; [K]; sub-array 90
    View<double, 3> initDirectTref;
    /// number of `cion` released by direct initiation; (nSite, nInit, nMon); in; [-]; sub-array 91
    View<std::int64_t, 3> initDirectCionNum;
    /// pre-exponential factor; (nSite, nMon); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 92
    View<double, 2> initPT0K0;
    /// activation energy; (nSite, nMon); in; [J/kmol]; sub-array 93
    View<double, 2> initPT0E;
    /// reference temperature; (nSite, nMon); in; [K]; sub-array 94
    View<double, 2> initPT0Tref;
    /// pre-exponential factor; (nSite, nSeg, nMon); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 95
    View<double, 3> propK0;
    /// activation energy; (nSite, nSeg, nMon); in; [J/kmol]; sub-array 96
    View<double, 3> propE;
    /// reference temperature; (nSite, nSeg, nMon); in; [K]; sub-array 97
    View<double, 3> propTref;
    /// pre-exponential factor; (nSite, nSeg); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 98
    View<double, 2> assocK0;
    /// activation energy; (nSite, nSeg); in; [J/kmol]; sub-array 99
    View<double, 2> assocE;
    /// reference temperature; (nSite, nSeg); in; [K]; sub-array 100
    View<double, 2> assocTref;
    /// ASSOCIATION option from the paragraph; (nSite, nSeg); filled, not read; [-]; sub-array 101
    View<std::int64_t, 2> assocOption;
    /// pre-exponential factor; (nSite, nSeg, nSite); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 102
    View<double, 3> siteConvK0;
    /// activation energy; (nSite, nSeg, nSite); in; [J/kmol]; sub-array 103
    View<double, 3> siteConvE;
    /// pre-exponential factor; (nSite, nSeg, nSite); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 104
    View<double, 3> siteConvRevK0;
    /// activation energy; (nSite, nSeg, nSite); in; [J/kmol]; sub-array 105
    View<double, 3> siteConvRevE;
    /// reference temperature; (nSite, nSeg, nSite); in; [K]; sub-array 106
    View<double, 3> siteConvTref;
    /// non-zero: the forward step releases a `cion` of the target site; (nSite, nSeg, nSite); in; [-]; sub-array 107
    View<std::int64_t, 3> siteConvCionFlag;
    /// pre-exponential factor; (nSite, nSeg); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 108
    View<double, 2> spontTransK0;
    /// activation energy; (nSite, nSeg); in; [J/kmol]; sub-array 109
    View<double, 2> spontTransE;
    /// reference temperature; (nSite, nSeg); in; [K]; sub-array 110
    View<double, 2> spontTransTref;
    /// pre-exponential factor; (nSite, nSeg, nMon); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 111
    View<double, 3> transMonK0;
    /// activation energy; (nSite, nSeg, nMon); in; [J/kmol]; sub-array 112
    View<double, 3> transMonE;
    /// reference temperature; (nSite, nSeg, nMon); in; [K]; sub-array 113
    View<double, 3> transMonTref;
    /// pre-exponential factor; (nSite, nSeg, nTransAgent); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 114
    View<double, 3> transAgentK0;
    /// activation energy; (nSite, nSeg, nTransAgent); in; [J/kmol]; sub-array 115
    View<double, 3> transAgentE;
    /// reference temperature; (nSite, nSeg, nTransAgent); in; [K]; sub-array 116
    View<double, 3> transAgentTref;
    /// reaction order in the agent's concentration; (nSite, nSeg, nTransAgent); in; [-]; sub-array 117
    View<double, 3> transAgentOrder;
    /// pre-exponential factor; (nSite, nSeg); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 118
    View<double, 2> termCionK0;
    /// activation energy; (nSite, nSeg); in; [J/kmol]; sub-array 119
    View<double, 2> termCionE;
    /// reference temperature; (nSite, nSeg); in; [K]; sub-array 120
    View<double, 2> termCionTref;
    /// non-zero: the termination consumes a `cion` and its rate is proportional to `cion`; (nSite, nSeg); in; [-];
    /// sub-array 121
    View<std::int64_t, 2> termCionFlag;
    /// pre-exponential factor; (nSite, nSeg, nTermAgent); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 122
    View<double, 3> termAgentK0;
    /// activation energy; (nSite, nSeg, nTermAgent); in; [J/kmol]; sub-array 123
    View<double, 3> termAgentE;
    /// reference temperature; (nSite, nSeg, nTermAgent); in; [K]; sub-array 124
    View<double, 3> termAgentTref;
    /// reaction order in the agent's concentration; (nSite, nSeg, nTermAgent); in; [-]; sub-array 125
    View<double, 3> termAgentOrder;
    /// position in group 5; (NCC); driver; [-]; sub-array 126
    View<std::int64_t, 1> segmentPos;
    /// position of each list-5 segment among the polymer segment types; (nSeg); driver; [-]; sub-array 127
    View<std::int64_t, 1> segPolyPos;
    /// passed to the rate engine, which does not read it; -; unused; sub-array 128
    View<double, 1> reserved128;
    /// pre-exponential factor; (nSite, nSeg); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 129
    View<double, 2> dissocK0;
    /// activation energy; (nSite, nSeg); in; [J/kmol]; sub-array 130
    View<double, 2> dissocE;
    /// rate constant; (nSite, nSeg); out; [(m^3/kmol)^(n-1)/s]; sub-array 131
    View<double, 2> kDissoc;
    /// concentrations taken from the polymer attribute `DSEFLOW`; (nSite, nSeg); in; [kmol/m^3]; sub-array 132
    View<double, 2> dEnd;
    /// rate of `dEnd` (returned as the rate of `DSEFLOW`); (nSite, nSeg); out; [kmol/(m^3 s)]; sub-array 133
    View<double, 2> dEndRate;
    /// from `DSSFLOW`; (nSite, nSeg); in; [kmol/m^3]; sub-array 134
    View<double, 2> dSeg;
    /// rate of `dSeg` (`DSSFLOW`); (nSite, nSeg); out; [kmol/(m^3 s)]; sub-array 135
    View<double, 2> dSegRate;
    /// from `DSSMOM`; (nSite); in; [kmol/m^3]; sub-array 136
    View<double, 1> dMom2;
    /// rate of `dMom2` (`DSSMOM`); (nSite); out; [kmol/(m^3 s)]; sub-array 137
    View<double, 1> dMom2Rate;
    /// from `DSTMOM`; (nSite); in; [kmol/m^3]; sub-array 138
    View<double, 1> dMom3;
    /// rate of `dMom3` (`DSTMOM`); (nSite); out; [kmol/(m^3 s)]; sub-array 139
    View<double, 1> dMom3Rate;
    /// fraction of `dEnd` of each site type per end segment; (nSite, nSeg); out; [-]; sub-array 140
    View<double, 2> dEndFrac;
    /// concentrations taken from the polymer attribute `ASEFLOW`; (nSite, nSeg); in; [kmol/m^3]; sub-array 141
    View<double, 2> aEnd;
    /// rate of `aEnd` (returned as the rate of `ASEFLOW`); (nSite, nSeg); out; [kmol/(m^3 s)]; sub-array 142
    View<double, 2> aEndRate;
    /// from `ASSFLOW`; (nSite, nSeg); in; [kmol/m^3]; sub-array 143
    View<double, 2> aSeg;
    /// rate of `aSeg` (`ASSFLOW`); (nSite, nSeg); out; [kmol/(m^3 s)]; sub-array 144
    View<double, 2> aSegRate;
    /// from `ASSMOM`; (nSite); in; [kmol/m^3]; sub-array 145
    View<double, 1> aMom2;
    /// rate of `aMom2` (`ASSMOM`); (nSite); out; [kmol/(m^3 s)]; sub-array 146
    View<double, 1> aMom2Rate;
    /// from `ASTMOM`; (nSite); in; [kmol/m^3]; sub-array 147
    View<double, 1> aMom3;
    /// rate of `aMom3` (`ASTMOM`); (nSite); out; [kmol/(m^3 s)]; sub-array 148
    View<double, 1> aMom3Rate;
    /// fraction of `aEnd` of each site type per end segment; (nSite, nSeg); out; [-]; sub-array 149
    View<double, 2> aEndFrac;
    /// rate constant; (nSite, nSite, nSite); out; [(m^3/kmol)^(n-1)/s]; sub-array 150
    View<double, 3> kCouplA;
    /// pre-exponential factor; (nSite, nSite, nSite); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 151
    View<double, 3> couplK0a;
    /// activation energy; (nSite, nSite, nSite); in; [J/kmol]; sub-array 152
    View<double, 3> couplEa;
    /// rate constant; (nSite, nSite, nSite); out; [(m^3/kmol)^(n-1)/s]; sub-array 153
    View<double, 3> kCouplB;
    /// pre-exponential factor; (nSite, nSite, nSite); in; [(m^3/kmol)^(n-1)/s, n the order]; sub-array 154
    View<double, 3> couplK0b;
    /// activation energy; (nSite, nSite, nSite); in; [J/kmol]; sub-array 155
    View<double, 3> couplEb;
    /// reference temperature; (nSite, nSite, nSite); in; [K]; sub-array 156
    View<double, 3> couplTref;
    /// rate returned for `DYADFLOW`; (nMon, nSeg); out; [kmol/(m^3 s)]; sub-array 157
    View<double, 2> dyadRate;
};

/// Number of sub-arrays (and of pointer words in the paragraph's pointer section).
inline constexpr int kSubArrayCount = 158;

/// Builds the 158 views and sets the counts. pointerWords[s] is the 1-based start of
/// sub-array s in intWork or realWork; nothing is read or written through the views here.
WorkArrays carveWorkArrays(const Counts& n, const std::int64_t* pointerWords, std::int64_t* intWork, double* realWork);
/// The same into an existing structure: every view and count is assigned, so a structure
/// that the caller holds anyway (the kinetics call's arguments) needs no copy and no clearing.
void carveWorkArrays(WorkArrays& w, const Counts& n, const std::int64_t* pointerWords, std::int64_t* intWork,
                     double* realWork);

/// Every sub-array one after another, each given at least one element: the pointer words
/// and the lengths of both work arrays for a call with counts n (for storage of one's own,
/// such as a test's or a benchmark's).
struct PackedWorkLayout {
    std::array<std::int64_t, kSubArrayCount> pointerWords{};
    std::int64_t intLength = 0;
    std::int64_t realLength = 0;
};
PackedWorkLayout packedWorkLayout(const Counts& n);

}  // namespace qelt
