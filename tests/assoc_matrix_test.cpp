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
