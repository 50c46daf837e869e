// The index formula of the column-major, 1-based view: the one place offsets are computed.
#include <gtest/gtest.h>

#include "core/view.h"
#include "core/work_storage.h"

namespace qelt {
namespace {

TEST(View, OffsetsRunFirstIndexFastest)
{
    // A (2, 3, 4) array: element (i, j, k) is at (i-1) + 2*(j-1) + 6*(k-1).
    double buf[24] = {};
    View<double, 3> v(buf, {2, 3, 4});
    EXPECT_EQ(v.size(), 24);
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) EXPECT_EQ(v.offset(i, j, k), (i - 1) + 2 * (j - 1) + 6 * (k - 1));
    v(2, 3, 4) = 7.0;
    EXPECT_EQ(buf[23], 7.0);
}

TEST(View, FourIndexSparseExampleElement)
{
    // (nSite, nSeg, nSite, nSeg) = (2, 2, 2, 2): element (1, 2, 2, 1) is the 7th of 16.
    double buf[16] = {};
    View<double, 4> v(buf, {2, 2, 2, 2});
    EXPECT_EQ(v.offset(1, 2, 2, 1), 6);
}

TEST(View, NegativeExtentIsEmpty)
{
    View<double, 2> v(nullptr, {3, -2});
    EXPECT_EQ(v.extent(2), 0);
    EXPECT_TRUE(v.empty());
}

TEST(WorkStorage, SpeciesPositionsFollowGroupOrder)
{
    Counts n;
    n.ncc = 10;
    n.nAssocInit = 1;
    n.nInit = 2;
    n.nCoInit = 1;
    n.nMon = 2;
    n.nSeg = 2;
    n.nExchAgent = 1;
    n.nTransAgent = 1;
    n.nTermAgent = 1;
    n.nSite = 2;
    WorkStorage s(n);
    EXPECT_EQ(s.initPos(1), 2);
    EXPECT_EQ(s.monomerPos(1), 5);
    EXPECT_EQ(s.segmentPos(1), 7);
    EXPECT_EQ(s.polymerPos(), 12);
    EXPECT_EQ(s.args.conc.size(), 20);
    EXPECT_EQ(s.args.kEndExch.size(), 16);
}

}  // namespace
}  // namespace qelt
