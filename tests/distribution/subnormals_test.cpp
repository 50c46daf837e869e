// The run's floating-point mode (subnormal numbers taken as zero) stays inside the run: the
// caller's MXCSR comes back however the run ends, and for every call out of it.
#include "subnormals.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qelt::simulate::distribution {
namespace {

// The smallest subnormal number times one, through memory so that the compiler cannot fold it:
// itself with the caller's mode, zero while subnormals are flushed.
double smallestTimesOne()
{
    volatile double tiny = 4.9406564584124654e-324, one = 1.0;
    return tiny * one;
}

// A caller's mode unlike the processor's default, so that a restore to the default shows:
// rounding toward zero (bits 13-14 = 11) and the inexact and denormal flags set (bits 5 and 1;
// the denormal flag is what the caller's own arithmetic on a subnormal number raises).
constexpr unsigned kUnusualMode = 0x1f80u | 0x6000u | 0x0020u | 0x0002u;
// The mode without its exception flags, which the run's own arithmetic may raise.
unsigned control(unsigned mode) { return mode & ~0x3fu; }

class CallerModeScope {
public:
    explicit CallerModeScope(unsigned mode) : saved_(_mm_getcsr()) { _mm_setcsr(mode); }
    ~CallerModeScope() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};

TEST(FlushSubnormals, TakesSubnormalsAsZeroAndRestoresTheCallersWholeModeOnEveryWayOut)
{
    const CallerModeScope caller(kUnusualMode);
    ASSERT_NE(smallestTimesOne(), 0.0);
    {
        const FlushSubnormals run;
        EXPECT_EQ(_mm_getcsr() & kFlushSubnormalsBits, kFlushSubnormalsBits);
        EXPECT_EQ(smallestTimesOne(), 0.0);
        EXPECT_EQ(run.callerMode(), kUnusualMode);
    }
    EXPECT_EQ(_mm_getcsr(), kUnusualMode);
    EXPECT_NE(smallestTimesOne(), 0.0);

    // A run that ends by an exception.
    EXPECT_THROW(
        {
            const FlushSubnormals run;
            throw std::runtime_error("the step budget is used up");
        },
        std::runtime_error);
    EXPECT_EQ(_mm_getcsr(), kUnusualMode);
    EXPECT_NE(smallestTimesOne(), 0.0);
}

TEST(FlushSubnormals, CallsOutOfTheRunSeeTheCallersModeAndTheRunGoesOnInItsOwn)
{
    const CallerModeScope caller(kUnusualMode);
    const FlushSubnormals run;
    const unsigned runMode = control(_mm_getcsr());
    EXPECT_EQ(runMode, control(kUnusualMode | kFlushSubnormalsBits));
    {
        const CallerMode callback(run);
        EXPECT_EQ(_mm_getcsr(), kUnusualMode);
        EXPECT_NE(smallestTimesOne(), 0.0);
    }
    EXPECT_EQ(control(_mm_getcsr()), runMode);
    EXPECT_EQ(smallestTimesOne(), 0.0);

    // A callback that raises (a Python exception, a signal's KeyboardInterrupt).
    bool seenCallersMode = false;
    EXPECT_THROW(
        {
            const CallerMode callback(run);
            seenCallersMode = smallestTimesOne() != 0.0;
            throw std::runtime_error("interrupted");
        },
        std::runtime_error);
    EXPECT_TRUE(seenCallersMode);
    EXPECT_EQ(control(_mm_getcsr()), runMode);
    EXPECT_EQ(smallestTimesOne(), 0.0);
}

}  // namespace
}  // namespace qelt::simulate::distribution
