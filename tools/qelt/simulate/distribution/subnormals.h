// The processor's handling of subnormal numbers while a distribution is integrated. The far
// tails of a distribution decay through the subnormal numbers, on which the processor's
// arithmetic is a hundred times slower, while no moment or curve can show them: they are taken
// as zero (SSE's flush to zero and denormals are zero, bits 15 and 6 of MXCSR) for the run.
//
// MXCSR belongs to the thread, and the caller's code on that thread (a Python interpreter's
// numpy among others) must never see the run's mode: FlushSubnormals gives the caller's mode
// back however the run ends (a return, an exception), and CallerMode hands it back for the
// length of every call out of the run into the caller's code (a progress report, a check for a
// signal), the run's mode set again after it, also when that call throws.
#pragma once

#include <xmmintrin.h>

namespace qelt::simulate::distribution {

/// MXCSR's flush to zero (FTZ) and denormals are zero (DAZ) bits.
inline constexpr unsigned kFlushSubnormalsBits = 0x8040u;

/// Subnormal numbers taken as zero on this thread while it lives; the thread's whole MXCSR as
/// it found it (rounding, masks, exception flags) restored when it ends.
class FlushSubnormals {
public:
    FlushSubnormals() : caller_(_mm_getcsr()) { _mm_setcsr(caller_ | kFlushSubnormalsBits); }
    ~FlushSubnormals() { _mm_setcsr(caller_); }
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;

    /// The thread's MXCSR when the run began.
    unsigned callerMode() const { return caller_; }

private:
    unsigned caller_;
};

/// The caller's MXCSR (as `run` found it) while it lives, inside a run that flushes subnormal
/// numbers: for calls out of the run into the caller's code. The run's mode as it was is set
/// again when it ends.
class CallerMode {
public:
    explicit CallerMode(const FlushSubnormals& run) : run_(_mm_getcsr()) { _mm_setcsr(run.callerMode()); }
    ~CallerMode() { _mm_setcsr(run_); }
    CallerMode(const CallerMode&) = delete;
    CallerMode& operator=(const CallerMode&) = delete;

private:
    unsigned run_;
};

}  // namespace qelt::simulate::distribution
