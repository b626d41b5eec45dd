// Gene records over values a caller supplies (a Python or R array).
#include <cmath>

#include "array_records.h"
#include "p_libutil.h"

namespace {

// ID, Name and column name where none is given; the library never writes
// through it.
char kNoText[] = "";

}  // namespace

InputTable InputTable::of_values(uint32_t genes, uint32_t samples, std::vector<std::string> ids,
                                 std::vector<std::string> names, std::vector<std::string> sample_names,
                                 const std::function<void(float* rows)>& fill)
{
    auto arrays = std::make_unique<ArrayRecords>();
    ArrayRecords& a = *arrays;
    a.ids = std::move(ids);
    a.names = std::move(names);
    a.samples = std::move(sample_names);
    const size_t cells = size_t{genes} * samples;
    a.values.reset(new float[cells]);
    a.mask.reset(new uint8_t[cells]);
    a.colnames.assign(samples, kNoText);
    a.records.resize(size_t{genes} + 1);  // value-initialised: the last one is the all-zero terminator
    fill(a.values.get());
    for (uint32_t k = 0; k < samples && k < a.samples.size(); ++k) a.colnames[k] = a.samples[k].data();
    for (uint32_t g = 0; g < genes; ++g) {
        const size_t start = size_t{g} * samples;
        uint32_t present = 0;
        for (uint32_t k = 0; k < samples; ++k) {
            const bool is_present = !std::isnan(a.values[start + k]);
            if (!is_present) a.values[start + k] = float_nan;
            a.mask[start + k] = is_present;
            present += is_present;
        }
        char* id = g < a.ids.size() ? a.ids[g].data() : kNoText;
        char* name = g < a.names.size() ? a.names[g].data() : kNoText;
        a.records[g] = GeneRecord{id, name, &a.mask[start], a.colnames.data(), samples, present, &a.values[start]};
    }
    InputTable table;
    table.genes_ = a.records.data();
    table.arrays_ = std::move(arrays);
    return table;
}
