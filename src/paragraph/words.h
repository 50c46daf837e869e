// The words of the reaction paragraph's integer block that the library reads, named once.
//
// Each input item is the integer-block word `word`; `entry` is the entry of the exported
// slot table that holds that word number (kNoEntry for the three sparse-list counts, which
// have none). The kinetics entry and the host's questions find the lists and options through
// the slot table at every call (a host may read or rewrite the table); the parameter tables
// and the sparse-list columns are read at their fixed words. A dense table or a list column
// is named by the word s that holds its start p = w(s) (ParagraphBlocks::realTable).
#pragma once

#include <cstdint>

namespace qelt::words {

struct ParagraphWord {
    int entry;          ///< slot-table entry that holds `word`, or kNoEntry
    std::int64_t word;  ///< integer-block word, 1-based
};

inline constexpr int kNoEntry = -1;

/// The first-entry word of lists 1-3 and 6-8 follows their count word.
inline constexpr int kListFirstEntryOffset = 1;
/// The monomer count lies this many words after list 4's first-entry word.
inline constexpr int kMonomerCountOffset = 2;
/// The reaction phase's two switches follow its option: no warning when liquid-1 or
/// liquid-2 is missing (= 1), fall back to the total liquid then (= 1).
inline constexpr int kNoPhaseWarningOffset = 1;
inline constexpr int kUseTotalLiquidOffset = 2;

// ---- Component lists and options, read through the slot table at every call ----
/// list 1, associated initiators: its count; the first-entry word follows
inline constexpr ParagraphWord kAssocInitList{4, 3};
/// list 2, initiators: count, then first-entry word
inline constexpr ParagraphWord kInitList{5, 5};
/// list 3, co-initiators: count, then first-entry word
inline constexpr ParagraphWord kCoInitList{6, 7};
/// list 6, exchange agents: count, then first-entry word
inline constexpr ParagraphWord kExchAgentList{7, 9};
/// list 7, transfer agents: count, then first-entry word
inline constexpr ParagraphWord kTransAgentList{8, 11};
/// list 8, terminating agents: count, then first-entry word
inline constexpr ParagraphWord kTermAgentList{9, 13};
/// the polymer component
inline constexpr ParagraphWord kPolymer{10, 15};
/// list 4, monomers: first-entry word; the count is kMonomerCountOffset words on
inline constexpr ParagraphWord kMonomerList{11, 16};
/// list 5, segments, parallel to list 4: first-entry word
inline constexpr ParagraphWord kSegmentList{12, 17};
/// reaction phase option 1..4; the two switches follow it
inline constexpr ParagraphWord kPhaseOption{155, 177};

// ---- INIT-DISSOC, (NCC, NCC) at (associated initiator, initiator) ----
inline constexpr ParagraphWord kInitDissK0{16, 21};
inline constexpr ParagraphWord kInitDissE{17, 22};
inline constexpr ParagraphWord kInitAssocK0{18, 23};
inline constexpr ParagraphWord kInitAssocE{19, 24};
/// integer
inline constexpr ParagraphWord kInitDissOrder{20, 25};
inline constexpr ParagraphWord kInitDissTref{21, 26};

// ---- Ion formation, (nSite, NCC, NCC) at (m, initiator, co-initiator) ----
inline constexpr ParagraphWord kIonFormK0{26, 32};
inline constexpr ParagraphWord kIonFormE{27, 33};
inline constexpr ParagraphWord kIonRecombK0{28, 34};
inline constexpr ParagraphWord kIonRecombE{29, 35};
/// integer
inline constexpr ParagraphWord kIonFormUsesCoInit{30, 36};
/// integer
inline constexpr ParagraphWord kIonFormCionNum{31, 37};
inline constexpr ParagraphWord kIonFormTref{32, 38};

// ---- Initiation from p0, (nSite, NCC) at (m, monomer) ----
inline constexpr ParagraphWord kInitP0K0{36, 43};
inline constexpr ParagraphWord kInitP0E{37, 44};
inline constexpr ParagraphWord kInitP0Tref{38, 45};

// ---- Direct initiation, (nSite, NCC, NCC) at (m, initiator, monomer) ----
inline constexpr ParagraphWord kInitDirectK0{43, 51};
inline constexpr ParagraphWord kInitDirectE{44, 52};
/// integer
inline constexpr ParagraphWord kInitDirectCionNum{45, 53};
inline constexpr ParagraphWord kInitDirectTref{46, 54};

// ---- Initiation from pt0, (nSite, NCC) at (m, monomer) ----
inline constexpr ParagraphWord kInitPT0K0{50, 59};
inline constexpr ParagraphWord kInitPT0E{51, 60};
inline constexpr ParagraphWord kInitPT0Tref{52, 61};

// ---- Propagation, (nSite, NCC, NCC) at (m, segment, monomer) ----
inline constexpr ParagraphWord kPropK0{57, 67};
inline constexpr ParagraphWord kPropE{58, 68};
inline constexpr ParagraphWord kPropTref{59, 69};

// ---- ASSOCIATION, (nSite, NCC) at (m, segment) ----
inline constexpr ParagraphWord kAssocK0{62, 74};
inline constexpr ParagraphWord kAssocE{63, 75};
inline constexpr ParagraphWord kDissocK0{144, 76};
inline constexpr ParagraphWord kDissocE{145, 77};
/// integer
inline constexpr ParagraphWord kAssocOption{142, 78};
inline constexpr ParagraphWord kAssocTref{64, 79};

// ---- Site conversion, (nSite, NCC, nSite) at (a, segment, b) ----
inline constexpr ParagraphWord kSiteConvK0{90, 108};
inline constexpr ParagraphWord kSiteConvE{91, 109};
inline constexpr ParagraphWord kSiteConvRevK0{92, 110};
inline constexpr ParagraphWord kSiteConvRevE{93, 111};
/// integer
inline constexpr ParagraphWord kSiteConvCionFlag{94, 112};
inline constexpr ParagraphWord kSiteConvTref{95, 113};

// ---- Spontaneous transfer, (nSite, NCC) at (m, segment) ----
inline constexpr ParagraphWord kSpontTransK0{99, 118};
inline constexpr ParagraphWord kSpontTransE{100, 119};
inline constexpr ParagraphWord kSpontTransTref{101, 120};

// ---- Transfer to monomer, (nSite, NCC, NCC) at (m, segment, monomer) ----
inline constexpr ParagraphWord kTransMonK0{106, 126};
inline constexpr ParagraphWord kTransMonE{107, 127};
inline constexpr ParagraphWord kTransMonTref{108, 128};

// ---- Transfer to agent, (nSite, NCC, NCC) at (m, segment, agent) ----
inline constexpr ParagraphWord kTransAgentK0{122, 144};
inline constexpr ParagraphWord kTransAgentE{123, 145};
inline constexpr ParagraphWord kTransAgentOrder{124, 146};
inline constexpr ParagraphWord kTransAgentTref{125, 147};

// ---- Termination with the counter-ion, (nSite, NCC) at (m, segment) ----
inline constexpr ParagraphWord kTermCionK0{129, 152};
inline constexpr ParagraphWord kTermCionE{130, 153};
/// integer
inline constexpr ParagraphWord kTermCionFlag{131, 154};
inline constexpr ParagraphWord kTermCionTref{132, 155};

// ---- Termination by agent, (nSite, NCC, NCC) at (m, segment, agent) ----
inline constexpr ParagraphWord kTermAgentK0{137, 161};
inline constexpr ParagraphWord kTermAgentE{138, 162};
inline constexpr ParagraphWord kTermAgentOrder{139, 163};
inline constexpr ParagraphWord kTermAgentTref{140, 164};

// ---- COUPLING, (nSite, nSite, nSite) at (a, b, q) ----
inline constexpr ParagraphWord kCouplK0a{149, 170};
inline constexpr ParagraphWord kCouplEa{150, 171};
inline constexpr ParagraphWord kCouplK0b{151, 172};
inline constexpr ParagraphWord kCouplEb{152, 173};
inline constexpr ParagraphWord kCouplTref{153, 174};

// ---- End exchange list: one entry per reaction, columns ----
/// site type a (integer)
inline constexpr ParagraphWord kEndExchSiteA{67, 83};
/// segment component of a (integer)
inline constexpr ParagraphWord kEndExchSegmentA{68, 84};
/// site type b (integer)
inline constexpr ParagraphWord kEndExchSiteB{69, 85};
/// segment component of b (integer)
inline constexpr ParagraphWord kEndExchSegmentB{70, 86};
inline constexpr ParagraphWord kEndExchK0{71, 87};
inline constexpr ParagraphWord kEndExchE{72, 88};
inline constexpr ParagraphWord kEndExchTref{73, 89};
/// number of entries
inline constexpr ParagraphWord kEndExchCount{kNoEntry, 91};

// ---- Site conversion by exchange agent list, columns ----
/// source site type (integer)
inline constexpr ParagraphWord kAgentConvSiteA{76, 93};
/// segment component (integer)
inline constexpr ParagraphWord kAgentConvSegment{77, 94};
/// target site type (integer)
inline constexpr ParagraphWord kAgentConvSiteB{78, 95};
/// exchange agent component (integer)
inline constexpr ParagraphWord kAgentConvAgent{79, 96};
inline constexpr ParagraphWord kAgentConvK0{80, 97};
inline constexpr ParagraphWord kAgentConvE{81, 98};
inline constexpr ParagraphWord kAgentConvRevK0{82, 99};
inline constexpr ParagraphWord kAgentConvRevE{83, 100};
/// integer
inline constexpr ParagraphWord kAgentConvP0Flag{84, 101};
inline constexpr ParagraphWord kAgentConvTref{85, 102};
/// number of entries
inline constexpr ParagraphWord kAgentConvCount{kNoEntry, 104};

// ---- Transfer to monomer with site change list, columns ----
/// site type a (integer)
inline constexpr ParagraphWord kTransMonSiteSiteA{111, 132};
/// segment component (integer)
inline constexpr ParagraphWord kTransMonSiteSegment{112, 133};
/// site type of the new chain (integer)
inline constexpr ParagraphWord kTransMonSiteSiteB{113, 134};
/// monomer component (integer)
inline constexpr ParagraphWord kTransMonSiteMonomer{114, 135};
inline constexpr ParagraphWord kTransMonSiteK0{115, 136};
inline constexpr ParagraphWord kTransMonSiteE{116, 137};
inline constexpr ParagraphWord kTransMonSiteTref{117, 138};
/// number of entries
inline constexpr ParagraphWord kTransMonSiteCount{kNoEntry, 140};

}  // namespace qelt::words
