#include <gtest/gtest.h>

#include "p_libdata.h"
#include "test_support.h"

namespace {

TEST(GeneCount, CountsRecordsBeforeTheFirstWithoutValues)
{
    OwnedTable one({{"g", "n", {1.0f}}}, {"S1"});
    EXPECT_EQ(gene_count(one.get()), 1u);

    OwnedTable none({}, {"S1"});
    EXPECT_EQ(gene_count(none.get()), 0u);

    // Only _values ends the table: records with every other field null still count.
    float value = 1.0f;
    GeneRecord records[3] = {};
    records[0]._values = &value;
    records[1]._values = &value;
    EXPECT_EQ(gene_count(records), 2u);
}

TEST(TableModelDeathTest, NullTableIsAFailedPrecondition)
{
    EXPECT_DEATH(gene_count(nullptr), assertion_report("0 != gs", "p_libdata"));
    EXPECT_DEATH(free_table(nullptr), assertion_report("0 != gs", "p_libdata"));
}

}  // namespace
