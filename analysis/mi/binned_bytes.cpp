// A binned table as bytes and back: a fixed header, then the arrays one after
// another in the machine's byte order. Bytes that do not describe a sound
// table are refused, whatever their source.
#include <cstring>
#include <memory>

#include "binned_table.h"
#include "p_liblinks.h"

namespace {

constexpr char kMagic[8] = {'T', 'B', 'I', 'N', 'N', 'E', 'D', '1'};

struct Header {
    char magic[8];
    uint32_t n;
    uint32_t N;
    uint64_t exceptions;
};

template <typename Values>
void put(std::vector<uint8_t>& bytes, const Values& values)
{
    using T = typename Values::value_type;
    const size_t at = bytes.size();
    bytes.resize(at + values.size() * sizeof(T));
    if (!values.empty()) std::memcpy(bytes.data() + at, values.data(), values.size() * sizeof(T));
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), left_(size) {}

    template <typename Values>
    bool take(Values& values, uint64_t count)
    {
        using T = typename Values::value_type;
        if (count > left_ / sizeof(T)) return false;
        values.resize(count);
        if (count > 0) std::memcpy(values.data(), data_, count * sizeof(T));
        data_ += count * sizeof(T);
        left_ -= count * sizeof(T);
        return true;
    }
    bool done() const { return left_ == 0; }

private:
    const uint8_t* data_;
    size_t left_;
};

// Every gene's exceptions ascend below N, avoid its dominant bin, and agree
// with its bin counts.
bool sound(const BinnedTable& table)
{
    if (table.N == 0 || table.N >= kMiSampleLimit || table.starts[0] != 0) return false;
    for (uint32_t g = 0; g < table.n; ++g) {
        const uint64_t first = table.starts[g], last = table.starts[g + 1];
        const uint8_t dominant = table.dominant[g];
        if (last < first || last - first > table.N || last > table.samples.size() || dominant >= kBinCount)
            return false;
        uint32_t counts[kBinCount] = {};
        for (uint64_t e = first; e < last; ++e) {
            if (table.samples[e] >= table.N || (e > first && table.samples[e] <= table.samples[e - 1])) return false;
            if (table.bins[e] >= kBinCount || table.bins[e] == dominant) return false;
            ++counts[table.bins[e]];
        }
        counts[dominant] = table.N - static_cast<uint32_t>(last - first);
        if (std::memcmp(counts, table.counts.data() + uint64_t{g} * kBinCount, sizeof counts) != 0) return false;
    }
    return table.starts[table.n] == table.samples.size();
}

}  // namespace

std::vector<uint8_t> binned_table_bytes(const BinnedTable* table)
{
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.n = table->n;
    header.N = table->N;
    header.exceptions = table->starts[table->n];
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    put(bytes, table->counts);
    put(bytes, table->dominant);
    put(bytes, table->starts);
    // Gene by gene: a table binned from sparse entries holds some in place.
    for (uint32_t g = 0; g < table->n; ++g) {
        const uint64_t count = table->starts[g + 1] - table->starts[g];
        const size_t at = bytes.size();
        bytes.resize(at + count * sizeof(uint32_t));
        if (count > 0) std::memcpy(bytes.data() + at, table->samples_of(g), count * sizeof(uint32_t));
    }
    put(bytes, table->bins);
    return bytes;
}

BinnedTable* binned_table_from_bytes(const uint8_t* data, size_t size)
{
    Header header;
    if (data == nullptr || size < sizeof header) return nullptr;
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) return nullptr;
    auto table = std::make_unique<BinnedTable>();
    table->n = header.n;
    table->N = header.N;
    Reader reader(data + sizeof header, size - sizeof header);
    if (!reader.take(table->counts, uint64_t{header.n} * kBinCount) || !reader.take(table->dominant, header.n) ||
        !reader.take(table->starts, uint64_t{header.n} + 1) || !reader.take(table->samples, header.exceptions) ||
        !reader.take(table->bins, header.exceptions) || !reader.done() || !sound(*table))
        return nullptr;
    return table.release();
}
