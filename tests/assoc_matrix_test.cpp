#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "p_libadvdata.h"

namespace {

// Zero everywhere but the diagonal, whatever the heap held before; 8200 genes
// take the large-matrix path.
TEST(AssocMatrix, CreatedZeroWithADiagonalOfOne)
{
    for (const uint32_t n : {0u, 1u, 3u, 300u, 8200u}) {
        SCOPED_TRACE(testing::Message() << n << " genes");
        {
            // Leave freed memory full of nonzero bytes for the rows to reuse.
            const uint64_t bytes = uint64_t{n} * n + 4096;
            std::unique_ptr<int8_t[]> dirty(new int8_t[bytes]);
            std::memset(dirty.get(), 0x5a, bytes);
        }
        AssocMatrix MI = create_assoc_matrix(n);
        ASSERT_NE(MI, nullptr);
        uint64_t wrong = 0;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j) wrong += MI[i][j] != (i == j ? 1 : 0);
        EXPECT_EQ(wrong, 0u);
        free_assoc_matrix(MI, n);
    }
}

}  // namespace

// A caller may put rows of its own in place of the created ones, or null ones
// it released itself: free_assoc_matrix releases what is there, for small and
// large matrices alike (the sanitizer build sees any wrong release or leak).
TEST(AssocMatrix, RowsPutInPlaceAreReleasedWithTheMatrix)
{
    for (const uint32_t n : {5u, 8200u}) {
        SCOPED_TRACE(testing::Message() << n << " genes");
        AssocMatrix MI = create_assoc_matrix(n);
        AssocMatrix other = create_assoc_matrix(n);
        MI[1][3] = 7;
        EXPECT_EQ(MI[1][3], 7);
        EXPECT_EQ(MI[2][3], 0);
        MI[2] = new int8_t[n]();
        MI[2][2] = 1;
        // Two matrices at once are released each with its own rows.
        free_assoc_matrix(other, n);
        EXPECT_EQ(MI[n - 1][n - 1], 1);
        MI[0] = nullptr;
        free_assoc_matrix(MI, n);
    }
    free_assoc_matrix(nullptr, 3);
}
