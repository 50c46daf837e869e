// Tables that several phases of one engine call read, formed once at the start of the call:
// the powers of the agents' concentrations, C_g^order(m,t,g), which the species rates, the
// per-site rates and the live-end terms each use. They are formed from the call's inputs
// only and carry nothing from one call to the next. Their storage is on the stack for the
// sizes of real reaction sets; a larger case uses a buffer that grows when a larger case
// arrives and is reused as it is otherwise, so no call at a size already seen allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace qelt::engine {

class CallTables {
public:
    explicit CallTables(const WorkArrays& e);
    CallTables(const CallTables&) = delete;
    CallTables& operator=(const CallTables&) = delete;

    /// C_g^transAgentOrder(m,t,g) of transfer agent g; (nSite, nSeg, nTransAgent). Only the
    /// entries of agents present (C_g > 0) are formed; the others are never read.
    View<const double, 3> transAgentPower;
    /// C_g^termAgentOrder(m,t,g) of terminating agent g; (nSite, nSeg, nTermAgent), as above.
    View<const double, 3> termAgentPower;

private:
    /// Doubles the tables may take on the stack.
    static constexpr std::int64_t kLocalWords = 1024;
    double local_[kLocalWords];
};

}  // namespace qelt::engine
