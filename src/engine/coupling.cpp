#include "engine/coupling.h"

namespace qelt::engine::coupling {

void addDEnd(const EngineArgs&, std::int64_t, std::int64_t) {}
double liveEndInLoop(const EngineArgs&, std::int64_t, std::int64_t, double F) { return F; }
void closingEnds(const EngineArgs&) {}
void addDSeg(const EngineArgs&, std::int64_t, std::int64_t) {}
double liveSegInLoop(const EngineArgs&, std::int64_t, std::int64_t, double G) { return G; }
void closingSegments(const EngineArgs&) {}
void addDMoments(const EngineArgs&, std::int64_t) {}
void liveMomentsInLoop(const EngineArgs&, std::int64_t) {}
void closingMoments(const EngineArgs&) {}

}  // namespace qelt::engine::coupling
