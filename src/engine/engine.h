// The rate engine: everything it reads and writes, as one structure of named views.
//
// The model body fills an EngineArgs from the work sub-arrays of the call and calls
// rateEngine once. The engine reads nothing else and writes only through these views; it
// validates nothing and writes no messages. Units: temperature in K, activation energies in
// J/kmol, concentrations in kmol/m^3 (the reaction phase's mole fractions over its molar
// volume), rates in kmol/(m^3 s) of the quantity concerned; molecular weights in kg/kmol.
//
// Index names used in every comment of the engine: m, a, b site types (1..nSite); i
// associated initiators; j initiators; c co-initiators; l monomers; t, u end segments
// (1..nSeg, segment t is the one monomer t forms, nSeg = nMon); g agents of one group.
// All arrays are column-major and 1-based. "in" views are read only, "out" views are
// assigned, "acc" views are added to (the caller clears compRate beforehand).
#pragma once

#include <cstdint>

#include "core/view.h"

namespace qelt {

struct EngineArgs {
    /// temperature T (argument 1)
    double temperature = 0;
    /// concentrations; species vector, in (argument 4)
    View<const double, 1> conc;
    /// generation rates; the caller sets them to zero before the call; the polymer entry is assigned; species vector, acc (argument 5)
    View<double, 1> compRate;
    /// molecular weights; species vector, in (argument 6)
    View<const double, 1> molWeight;
    /// number of site types (argument 7)
    std::int64_t nSite = 0;
    /// number of associated initiators (argument 9)
    std::int64_t nAssocInit = 0;
    /// number of initiators (argument 10)
    std::int64_t nInit = 0;
    /// number of co-initiators (argument 11)
    std::int64_t nCoInit = 0;
    /// number of monomers (argument 12)
    std::int64_t nMon = 0;
    /// number of segments (the caller passes the value of `nMon`) (argument 13)
    std::int64_t nSeg = 0;
    /// number of exchange agents (argument 14)
    std::int64_t nExchAgent = 0;
    /// number of transfer agents (argument 15)
    std::int64_t nTransAgent = 0;
    /// number of terminating agents (argument 16)
    std::int64_t nTermAgent = 0;
    /// molecular weight used to turn the mass balance into the polymer's rate (argument 17)
    double polymerMolWeight = 0;
    /// live chain ends L(m,t); (nSite, nSeg), in (argument 18)
    View<const double, 2> liveEnd;
    /// from the polymer attribute `LSSFLOW`; used by; (nSite, nSeg), in (argument 19)
    View<const double, 2> liveSeg;
    /// from `LSSMOM`; (nSite), in (argument 20)
    View<const double, 1> liveMom2;
    /// from `LSTMOM`; (nSite), in (argument 21)
    View<const double, 1> liveMom3;
    /// rate of `liveEnd` (returned as the rate of `LSEFLOW`): stores the part that is not first order in `liveEnd` (closing COUPLING pass) and (first-order loss) add the rest; (nSite, nSeg), out (argument 22)
    View<double, 2> liveEndRate;
    /// rate of `liveSeg` (`LSSFLOW`); (nSite, nSeg), out (argument 23)
    View<double, 2> liveSegRate;
    /// rate of `liveMom2` (`LSSMOM`); (nSite), out (argument 24)
    View<double, 1> liveMom2Rate;
    /// rate of `liveMom3` (`LSTMOM`); (nSite), out (argument 25)
    View<double, 1> liveMom3Rate;
    /// rate returned for `SZMOM`; (nSite), out (argument 26)
    View<double, 1> siteMom0Rate;
    /// rate returned for `SSFLOW`; (nSite, nSeg), out (argument 27)
    View<double, 2> segRate;
    /// rate returned for `SSMOM`; (nSite), out (argument 28)
    View<double, 1> siteMom2Rate;
    /// rate returned for `STMOM`; (nSite), out (argument 29)
    View<double, 1> siteMom3Rate;
    /// per-site sum of `liveEnd` over end segments; written, not read again; (nSite), out (argument 30)
    View<double, 1> liveMom0;
    /// per-site sum of `liveSeg` over segments, the first moment of live chains; (nSite), out (argument 31)
    View<double, 1> liveMom1;
    /// first-order loss coefficient of live ends; (nSite, nSeg), out (argument 32)
    View<double, 2> endLossCoef;
    /// live end fraction per end segment; (nSite, nSeg), out (argument 33)
    View<double, 2> liveEndFrac;
    /// fraction of `dEnd` per end segment; (nSite, nSeg), out (argument 34)
    View<double, 2> dEndFrac;
    /// INIT-DISSOC forward: pre-exponential factor, activation energy; (nAssocInit, nInit), in (argument 35)
    View<const double, 2> initDissK0;
    /// INIT-DISSOC forward: pre-exponential factor, activation energy; (nAssocInit, nInit), in (argument 36)
    View<const double, 2> initDissE;
    /// INIT-DISSOC forward rate constant; (nAssocInit, nInit), out (argument 37)
    View<double, 2> kInitDiss;
    /// INIT-DISSOC reverse; (nAssocInit, nInit), in (argument 38)
    View<const double, 2> initAssocK0;
    /// INIT-DISSOC reverse; (nAssocInit, nInit), in (argument 39)
    View<const double, 2> initAssocE;
    /// INIT-DISSOC reverse rate constant; (nAssocInit, nInit), out (argument 40)
    View<double, 2> kInitAssoc;
    /// ion formation forward; (nSite, nInit, nCoInit), in (argument 41)
    View<const double, 3> ionFormK0;
    /// ion formation forward; (nSite, nInit, nCoInit), in (argument 42)
    View<const double, 3> ionFormE;
    /// ion formation forward rate constant; (nSite, nInit, nCoInit), out (argument 43)
    View<double, 3> kIonForm;
    /// ion formation reverse; (nSite, nInit, nCoInit), in (argument 44)
    View<const double, 3> ionRecombK0;
    /// ion formation reverse; (nSite, nInit, nCoInit), in (argument 45)
    View<const double, 3> ionRecombE;
    /// ion formation reverse rate constant; (nSite, nInit, nCoInit), out (argument 46)
    View<double, 3> kIonRecomb;
    /// non-zero: co-initiator c takes part in ion formation (m, j, c); (nSite, nInit, nCoInit), in (argument 47)
    View<const std::int64_t, 3> ionFormUsesCoInit;
    /// number of `cion` released by ion formation; zero: none; (nSite, nInit, nCoInit), in (argument 48)
    View<const std::int64_t, 3> ionFormCionNum;
    /// initiation from `p0`; (nSite, nMon), in (argument 49)
    View<const double, 2> initP0K0;
    /// initiation from `p0`; (nSite, nMon), in (argument 50)
    View<const double, 2> initP0E;
    /// rate constant; (nSite, nMon), out (argument 51)
    View<double, 2> kInitP0;
    /// direct initiation by initiators; (nSite, nInit, nMon), in (argument 52)
    View<const double, 3> initDirectK0;
    /// direct initiation by initiators; (nSite, nInit, nMon), in (argument 53)
    View<const double, 3> initDirectE;
    /// rate constant; (nSite, nInit, nMon), out (argument 54)
    View<double, 3> kInitDirect;
    /// number of `cion` released by direct initiation; (nSite, nInit, nMon), in (argument 55)
    View<const std::int64_t, 3> initDirectCionNum;
    /// initiation from `pt0`; (nSite, nMon), in (argument 56)
    View<const double, 2> initPT0K0;
    /// initiation from `pt0`; (nSite, nMon), in (argument 57)
    View<const double, 2> initPT0E;
    /// rate constant; (nSite, nMon), out (argument 58)
    View<double, 2> kInitPT0;
    /// propagation; (nSite, nSeg, nMon), in (argument 59)
    View<const double, 3> propK0;
    /// propagation; (nSite, nSeg, nMon), in (argument 60)
    View<const double, 3> propE;
    /// rate constant; (nSite, nSeg, nMon), out (argument 61)
    View<double, 3> kProp;
    /// ASSOCIATION of two live ends of one site type and end segment; (nSite, nSeg), in (argument 62)
    View<const double, 2> assocK0;
    /// ASSOCIATION of two live ends of one site type and end segment; (nSite, nSeg), in (argument 63)
    View<const double, 2> assocE;
    /// rate constant; (nSite, nSeg), out (argument 64)
    View<double, 2> kAssoc;
    /// dissociation of associated ends; (nSite, nSeg), in (argument 65)
    View<const double, 2> dissocK0;
    /// dissociation of associated ends; (nSite, nSeg), in (argument 66)
    View<const double, 2> dissocE;
    /// rate constant; (nSite, nSeg), out (argument 67)
    View<double, 2> kDissoc;
    /// end exchange between two live ends; (nSite, nSeg, nSite, nSeg), in (argument 68)
    View<const double, 4> endExchK0;
    /// end exchange between two live ends; (nSite, nSeg, nSite, nSeg), in (argument 69)
    View<const double, 4> endExchE;
    /// rate constant; (nSite, nSeg, nSite, nSeg), out (argument 70)
    View<double, 4> kEndExch;
    /// site conversion by an exchange agent, forward; (nSite, nSeg, nSite, nExchAgent), in (argument 71)
    View<const double, 4> agentConvK0;
    /// site conversion by an exchange agent, forward; (nSite, nSeg, nSite, nExchAgent), in (argument 72)
    View<const double, 4> agentConvE;
    /// rate constant; (nSite, nSeg, nSite, nExchAgent), out (argument 73)
    View<double, 4> kAgentConv;
    /// reverse; (nSite, nSeg, nSite, nExchAgent), in (argument 74)
    View<const double, 4> agentConvRevK0;
    /// reverse; (nSite, nSeg, nSite, nExchAgent), in (argument 75)
    View<const double, 4> agentConvRevE;
    /// rate constant; (nSite, nSeg, nSite, nExchAgent), out (argument 76)
    View<double, 4> kAgentConvRev;
    /// non-zero: the forward step releases a `p0` of the source site; (nSite, nSeg, nSite, nExchAgent), in (argument 77)
    View<const std::int64_t, 4> agentConvP0Flag;
    /// spontaneous site conversion, forward; (nSite, nSeg, nSite), in (argument 78)
    View<const double, 3> siteConvK0;
    /// spontaneous site conversion, forward; (nSite, nSeg, nSite), in (argument 79)
    View<const double, 3> siteConvE;
    /// rate constant; (nSite, nSeg, nSite), out (argument 80)
    View<double, 3> kSiteConv;
    /// reverse; (nSite, nSeg, nSite), in (argument 81)
    View<const double, 3> siteConvRevK0;
    /// reverse; (nSite, nSeg, nSite), in (argument 82)
    View<const double, 3> siteConvRevE;
    /// rate constant; (nSite, nSeg, nSite), out (argument 83)
    View<double, 3> kSiteConvRev;
    /// non-zero: the forward step releases a `cion` of the target site; (nSite, nSeg, nSite), in (argument 84)
    View<const std::int64_t, 3> siteConvCionFlag;
    /// spontaneous transfer; (nSite, nSeg), in (argument 85)
    View<const double, 2> spontTransK0;
    /// spontaneous transfer; (nSite, nSeg), in (argument 86)
    View<const double, 2> spontTransE;
    /// rate constant; (nSite, nSeg), out (argument 87)
    View<double, 2> kSpontTrans;
    /// rate of `cion`; (nSite), out (argument 88)
    View<double, 1> cionRate;
    /// rate of `pt0`; (nSite), out (argument 89)
    View<double, 1> pt0Rate;
    /// rate of `p0`; (nSite), out (argument 90)
    View<double, 1> p0Rate;
    /// `cion` concentration per site type (from the attribute `CIONFLOW`); (nSite), in (argument 91)
    View<const double, 1> cion;
    /// `pt0` concentration per site type; (nSite), in (argument 92)
    View<const double, 1> pt0;
    /// `p0` concentration per site type; (nSite), in (argument 93)
    View<const double, 1> p0;
    /// transfer to monomer; (nSite, nSeg, nMon), in (argument 94)
    View<const double, 3> transMonK0;
    /// transfer to monomer; (nSite, nSeg, nMon), in (argument 95)
    View<const double, 3> transMonE;
    /// rate constant; (nSite, nSeg, nMon), out (argument 96)
    View<double, 3> kTransMon;
    /// transfer to monomer with site change; (nSite, nSeg, nSite, nMon), in (argument 97)
    View<const double, 4> transMonSiteK0;
    /// transfer to monomer with site change; (nSite, nSeg, nSite, nMon), in (argument 98)
    View<const double, 4> transMonSiteE;
    /// rate constant; (nSite, nSeg, nSite, nMon), out (argument 99)
    View<double, 4> kTransMonSite;
    /// transfer to a transfer agent; (nSite, nSeg, nTransAgent), in (argument 100)
    View<const double, 3> transAgentK0;
    /// transfer to a transfer agent; (nSite, nSeg, nTransAgent), in (argument 101)
    View<const double, 3> transAgentE;
    /// rate constant; (nSite, nSeg, nTransAgent), out (argument 102)
    View<double, 3> kTransAgent;
    /// reaction order in the agent's concentration; (nSite, nSeg, nTransAgent), in (argument 103)
    View<const double, 3> transAgentOrder;
    /// termination involving `cion`; (nSite, nSeg), in (argument 104)
    View<const double, 2> termCionK0;
    /// termination involving `cion`; (nSite, nSeg), in (argument 105)
    View<const double, 2> termCionE;
    /// rate constant; (nSite, nSeg), out (argument 106)
    View<double, 2> kTermCion;
    /// non-zero: the termination consumes a `cion` and its rate is proportional to `cion`; (nSite, nSeg), in (argument 107)
    View<const std::int64_t, 2> termCionFlag;
    /// termination by a terminating agent; (nSite, nSeg, nTermAgent), in (argument 108)
    View<const double, 3> termAgentK0;
    /// termination by a terminating agent; (nSite, nSeg, nTermAgent), in (argument 109)
    View<const double, 3> termAgentE;
    /// rate constant; (nSite, nSeg, nTermAgent), out (argument 110)
    View<double, 3> kTermAgent;
    /// reaction order in the agent's concentration; (nSite, nSeg, nTermAgent), in (argument 111)
    View<const double, 3> termAgentOrder;
    /// reference temperatures of positions 37 and 40; (nAssocInit, nInit), in (argument 112)
    View<const double, 2> initDissTref;
    /// of 43 and 46; (nSite, nInit, nCoInit), in (argument 113)
    View<const double, 3> ionFormTref;
    /// of 51; (nSite, nMon), in (argument 114)
    View<const double, 2> initP0Tref;
    /// of 54; (nSite, nInit, nMon), in (argument 115)
    View<const double, 3> initDirectTref;
    /// of 58; (nSite, nMon), in (argument 116)
    View<const double, 2> initPT0Tref;
    /// of 61; (nSite, nSeg, nMon), in (argument 117)
    View<const double, 3> propTref;
    /// of 64 and 67; (nSite, nSeg), in (argument 118)
    View<const double, 2> assocTref;
    /// of 70; (nSite, nSeg, nSite, nSeg), in (argument 119)
    View<const double, 4> endExchTref;
    /// of 73 and 76; (nSite, nSeg, nSite, nExchAgent), in (argument 120)
    View<const double, 4> agentConvTref;
    /// of 80 and 83; (nSite, nSeg, nSite), in (argument 121)
    View<const double, 3> siteConvTref;
    /// of 87; (nSite, nSeg), in (argument 122)
    View<const double, 2> spontTransTref;
    /// of 96; (nSite, nSeg, nMon), in (argument 123)
    View<const double, 3> transMonTref;
    /// of 99; (nSite, nSeg, nSite, nMon), in (argument 124)
    View<const double, 4> transMonSiteTref;
    /// of 102; (nSite, nSeg, nTransAgent), in (argument 125)
    View<const double, 3> transAgentTref;
    /// of 106; (nSite, nSeg), in (argument 126)
    View<const double, 2> termCionTref;
    /// of 110; (nSite, nSeg, nTermAgent), in (argument 127)
    View<const double, 3> termAgentTref;
    /// number of initiator molecules j formed from one associated initiator i; also the integer order of the reverse step; (nAssocInit, nInit), in (argument 128)
    View<const std::int64_t, 2> initDissOrder;
    /// concentrations taken from the polymer attribute `DSEFLOW`; (nSite, nSeg), in (argument 131)
    View<const double, 2> dEnd;
    /// rate of `dEnd` (returned as the rate of `DSEFLOW`); (nSite, nSeg), out (argument 132)
    View<double, 2> dEndRate;
    /// from `DSSFLOW`; (nSite, nSeg), in (argument 133)
    View<const double, 2> dSeg;
    /// rate of `dSeg` (`DSSFLOW`); (nSite, nSeg), out (argument 134)
    View<double, 2> dSegRate;
    /// from `DSSMOM`; (nSite), in (argument 135)
    View<const double, 1> dMom2;
    /// rate of `dMom2` (`DSSMOM`); (nSite), out (argument 136)
    View<double, 1> dMom2Rate;
    /// from `DSTMOM`; (nSite), in (argument 137)
    View<const double, 1> dMom3;
    /// rate of `dMom3` (`DSTMOM`); (nSite), out (argument 138)
    View<double, 1> dMom3Rate;
    /// concentrations taken from the polymer attribute `ASEFLOW`; (nSite, nSeg), in (argument 139)
    View<const double, 2> aEnd;
    /// rate of `aEnd` (returned as the rate of `ASEFLOW`); (nSite, nSeg), out (argument 140)
    View<double, 2> aEndRate;
    /// from `ASSFLOW`; (nSite, nSeg), in (argument 141)
    View<const double, 2> aSeg;
    /// rate of `aSeg` (`ASSFLOW`); (nSite, nSeg), out (argument 142)
    View<double, 2> aSegRate;
    /// from `ASSMOM`; (nSite), in (argument 143)
    View<const double, 1> aMom2;
    /// rate of `aMom2` (`ASSMOM`); (nSite), out (argument 144)
    View<double, 1> aMom2Rate;
    /// from `ASTMOM`; (nSite), in (argument 145)
    View<const double, 1> aMom3;
    /// rate of `aMom3` (`ASTMOM`); (nSite), out (argument 146)
    View<double, 1> aMom3Rate;
    /// fraction of `aEnd` per end segment; (nSite, nSeg), out (argument 147)
    View<double, 2> aEndFrac;
    /// odd value: the COUPLING reaction is active; it replaces ASSOCIATION in (argument 148)
    bool siteCouplingFlag = false;
    /// COUPLING forward rate constant; (nSite, nSite, nSite), out (argument 149)
    View<double, 3> kCouplA;
    /// its parameters; (nSite, nSite, nSite), in (argument 150)
    View<const double, 3> couplK0a;
    /// its parameters; (nSite, nSite, nSite), in (argument 151)
    View<const double, 3> couplEa;
    /// COUPLING reverse rate constant; (nSite, nSite, nSite), out (argument 152)
    View<double, 3> kCouplB;
    /// its parameters; (nSite, nSite, nSite), in (argument 153)
    View<const double, 3> couplK0b;
    /// its parameters; (nSite, nSite, nSite), in (argument 154)
    View<const double, 3> couplEb;
    /// reference temperatures of 149 and 152; (nSite, nSite, nSite), in (argument 155)
    View<const double, 3> couplTref;
    /// rate returned for `DYADFLOW`; (nMon, nSeg), out (argument 156)
    View<double, 2> dyadRate;};

/// Computes every rate of one kinetics evaluation, in the engine's fixed phase order:
/// rate constants, per-site totals and clearing, species rates with the polymer mass
/// balance, per-site species, live-end terms, then the polymer balances.
void rateEngine(const EngineArgs& e);

}  // namespace qelt
