// COUPLING terms of the chain balances (coupling.cpp). Used only when siteCouplingFlag is set.
// Each in-loop function continues the running value it is given in the documented order and
// returns it, so the sums come out exactly as in one sequential loop.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace qelt::engine::coupling {

/// D ends of target (m,t), live-end phase: dEndRate(m,t) += sum over a, b (b inner) of
/// kCouplA(b,a,m) L(a,t) L(b,t) - kCouplB(b,a,m) D(m,t).
void addDEnd(const WorkArrays& e, std::int64_t m, std::int64_t t);
/// In-loop pass for the live-end formation rate F of (m,t); returns the new F.
double liveEndInLoop(const WorkArrays& e, std::int64_t m, std::int64_t t, double F);
/// Closing pass for live ends (phase 6, step 1).
void closingEnds(const WorkArrays& e);
/// D segments of target (m,s): adds to dSegRate(m,s).
void addDSeg(const WorkArrays& e, std::int64_t m, std::int64_t s);
/// In-loop pass for the live-segment running value G of (m,s); returns the new G.
double liveSegInLoop(const WorkArrays& e, std::int64_t m, std::int64_t s, double G);
/// Closing pass for live segments (phase 6, step 5).
void closingSegments(const WorkArrays& e);
/// D moments of target m: adds to dMom2Rate(m), dMom3Rate(m).
void addDMoments(const WorkArrays& e, std::int64_t m);
/// In-loop pass for the live moments of m: adds to liveMom3Rate(m), liveMom2Rate(m).
void liveMomentsInLoop(const WorkArrays& e, std::int64_t m);
/// Closing pass for live moments (phase 6, step 9).
void closingMoments(const WorkArrays& e);

}  // namespace qelt::engine::coupling
