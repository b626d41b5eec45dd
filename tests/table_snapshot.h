// A loaded table copied into plain values, so two loads can be compared
// record for record (values bit for bit), and gzip data made with zlib.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "p_libdata.h"
#include "table/table_load.h"

struct GeneSnapshot {
    std::string id;
    std::string name;
    std::vector<uint32_t> value_bits;
    std::vector<uint8_t> mask;
    uint32_t npresent = 0;
    bool operator==(const GeneSnapshot&) const = default;
};

struct TableSnapshot {
    int32_t result = 0;
    bool loaded = false;
    std::vector<std::string> colnames;
    std::vector<GeneSnapshot> genes;
    bool operator==(const TableSnapshot&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TableSnapshot& s)
{
    out << "result " << s.result << (s.loaded ? ", " : ", no table, ") << s.genes.size() << " genes";
    for (const GeneSnapshot& g : s.genes) {
        out << "\n  '" << g.id << "' '" << g.name << "'";
        for (size_t k = 0; k < g.value_bits.size(); ++k) {
            float value;
            std::memcpy(&value, &g.value_bits[k], sizeof value);
            out << ' ' << value << (g.mask[k] != 0 ? "" : "(missing)");
        }
    }
    return out;
}

// Copies the table (which may be null) and releases it.
inline TableSnapshot take_snapshot(int32_t result, GeneTable table)
{
    TableSnapshot s;
    s.result = result;
    s.loaded = table != nullptr;
    if (table == nullptr) return s;
    const uint32_t n = gene_count(table);
    if (n > 0) s.colnames.assign(table[0]._colnames, table[0]._colnames + table[0]._ncols);
    for (uint32_t g = 0; g < n; ++g) {
        const GeneRecord& r = table[g];
        GeneSnapshot gene{r._id, r._name, std::vector<uint32_t>(r._ncols), std::vector<uint8_t>(r._mask, r._mask + r._ncols),
                          r._npresent};
        std::memcpy(gene.value_bits.data(), r._values, r._ncols * sizeof(float));
        if (r._colnames != table[0]._colnames) throw std::logic_error("records do not share the column names");
        s.genes.push_back(gene);
    }
    free_table(table);
    return s;
}

inline TableSnapshot read_snapshot(const std::string& path)
{
    GeneTable table = nullptr;
    const int32_t result = read_table(path.c_str(), &table);
    return take_snapshot(result, table);
}

// A table loaded with the given tuning, with the reader's report.
struct LoadedSnapshot {
    TableSnapshot snapshot;
    ReadReport report;
};

inline LoadedSnapshot load_snapshot(const std::string& path, const LoadTuning& tuning = LoadTuning{})
{
    GeneTable table = nullptr;
    LoadedSnapshot loaded;
    const int32_t result = load_table(path.c_str(), &table, &loaded.report, tuning);
    loaded.snapshot = take_snapshot(result, table);
    return loaded;
}

// One gzip member holding text; `extra` becomes the header's extra field, as
// bgzip writes one.
inline std::string gzip_member(const std::string& text, int level = 6, const std::string& extra = "")
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    gz_header header{};
    std::string extra_field = extra;
    if (!extra.empty()) {
        header.extra = reinterpret_cast<Bytef*>(extra_field.data());
        header.extra_len = static_cast<uInt>(extra_field.size());
        deflateSetHeader(&zs, &header);
    }
    std::string packed(deflateBound(&zs, text.size()) + 64 + extra.size(), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return packed;
}
