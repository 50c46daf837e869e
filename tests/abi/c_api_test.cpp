// The public header used from C (c_api.c), against the same library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "qelt/qelt.h"

extern "C" int64_t qelt_c_api_polymer_word(void);

TEST(CApi, ExportsAreCallableFromC)
{
    std::memset(QELT_CRXNIO, 0, sizeof QELT_CRXNIO);
    EXPECT_EQ(qelt_c_api_polymer_word(), 15);  // entry 10: the polymer is word 15
}
