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

// Matrices made here, large and small, several at once, and one a caller
// made of rows of its own: free_assoc_matrix releases each one's rows, in
// any order (the sanitizer build sees any wrong release or leak).
TEST(AssocMatrix, EachMatrixIsReleasedWithItsOwnRows)
{
    for (const uint32_t n : {5u, 8200u}) {
        SCOPED_TRACE(testing::Message() << n << " genes");
        AssocMatrix first = create_assoc_matrix(n);
        AssocMatrix second = create_assoc_matrix(n);
        first[1][n - 1] = 7;
        second[n - 1][1] = 9;
        free_assoc_matrix(first, n);
        EXPECT_EQ(second[n - 1][1], 9);
        EXPECT_EQ(second[1][n - 1], 0);
        AssocMatrix own = new int8_t*[n];
        for (uint32_t k = 0; k < n; ++k) own[k] = k == 2 ? nullptr : new int8_t[n]();
        free_assoc_matrix(own, n);
        free_assoc_matrix(second, n);
    }
    free_assoc_matrix(nullptr, 3);
}
