// The records of a table built from a caller's values, and every buffer they
// point into.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tolbrane.h"

struct InputTable::ArrayRecords {
    std::vector<std::string> ids, names, samples;
    std::unique_ptr<float[]> values;
    std::unique_ptr<uint8_t[]> mask;
    std::vector<char*> colnames;
    std::vector<GeneRecord> records;
};
