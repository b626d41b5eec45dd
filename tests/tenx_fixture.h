// A small 10x directory written by the tests: 4 genes x 5 cells in every
// layout the reader takes, and the sparse table it must load to.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "p_libsparse.h"
#include "table_snapshot.h"
#include "test_support.h"

struct Entry {
    uint32_t row;  // 1-based, as written
    uint32_t column;
    std::string value;
};

// 4 genes x 5 cells; gene 2 has no entry, gene 4 one in every cell.
inline const std::vector<std::string> kIds{"ENSG01", "ENSG02", "ENSG03", "ENSG04"};
inline const std::vector<std::string> kNames{"Alpha", "Beta gene", "Gamma", "Delta"};
inline const std::vector<std::string> kBarcodes{"AAAC-1", "AAAG-1", "AACT-1", "ACGT-1", "TTTT-1"};

// In column-major order, as 10x writes them.
inline std::vector<Entry> column_major_entries()
{
    return {{1, 1, "3"},     {4, 1, "1"},   {3, 2, "2.5"}, {4, 2, "17"},    {1, 3, "1e-3"},
            {4, 3, "-0"},    {4, 4, "255"}, {3, 5, "0.1"}, {4, 5, "1e39"}};
}

inline std::string matrix_text(const std::vector<Entry>& entries, const std::string& header, size_t listed)
{
    std::string text = header + "\n% made by the tests\n%\n";
    text += "4 5 " + std::to_string(listed) + "\n";
    for (const Entry& e : entries) text += std::to_string(e.row) + " " + std::to_string(e.column) + " " + e.value + "\n";
    return text;
}

inline std::string matrix_text(const std::vector<Entry>& entries)
{
    return matrix_text(entries, "%%MatrixMarket matrix coordinate real general", entries.size());
}

inline std::string features_text(int columns)
{
    std::string text;
    for (size_t g = 0; g < kIds.size(); ++g) {
        text += kIds[g];
        if (columns >= 2) text += "\t" + kNames[g];
        if (columns >= 3) text += "\tGene Expression";
        text += "\n";
    }
    return text;
}

inline std::string barcodes_text()
{
    std::string text;
    for (const std::string& b : kBarcodes) text += b + "\n";
    return text;
}

inline std::string with_crlf(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// The table the fixture describes, in the reader's form.
inline SparseTable expected_table(bool two_column_names)
{
    SparseTable t;
    t._ids = kIds;
    t._names = two_column_names ? kNames : kIds;
    t._samples = kBarcodes;
    t._starts = {0, 2, 2, 4, 9};
    t._columns = {0, 2, 1, 4, 0, 1, 2, 3, 4};
    for (const char* text : {"3", "1e-3", "2.5", "0.1", "1", "17", "-0", "255", "1e39"})
        t._values.push_back(static_cast<float>(std::atof(text)));
    return t;
}

inline std::vector<uint32_t> bits_of(const std::vector<float>& values)
{
    std::vector<uint32_t> bits(values.size());
    if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
    return bits;
}

inline void expect_same_table(const SparseTable& got, const SparseTable& want, const std::string& what)
{
    EXPECT_EQ(got._ids, want._ids) << what;
    EXPECT_EQ(got._names, want._names) << what;
    EXPECT_EQ(got._samples, want._samples) << what;
    EXPECT_EQ(got._starts, want._starts) << what;
    EXPECT_EQ(got._columns, want._columns) << what;
    EXPECT_EQ(bits_of(got._values), bits_of(want._values)) << what;
}

inline bool is_empty(const SparseTable& t)
{
    return t._ids.empty() && t._names.empty() && t._samples.empty() && t._starts.empty() && t._columns.empty() &&
           t._values.empty();
}

struct Layout {
    std::string what;
    bool matrix_gz = false;
    std::string features = "features.tsv";
    int feature_columns = 3;
    bool features_gz = false;
    bool barcodes_gz = false;
    bool crlf = false;
};

inline void write_as(const ScratchDir& dir, const std::string& name, const std::string& text, bool gz)
{
    if (gz)
        dir.write(name + ".gz", gzip_member(text));
    else
        dir.write(name, text);
}

inline void write_directory(const ScratchDir& dir, const Layout& layout, const std::string& matrix)
{
    const auto form = [&](const std::string& text) { return layout.crlf ? with_crlf(text) : text; };
    write_as(dir, "matrix.mtx", form(matrix), layout.matrix_gz);
    write_as(dir, layout.features, form(features_text(layout.feature_columns)), layout.features_gz);
    write_as(dir, "barcodes.tsv", form(barcodes_text()), layout.barcodes_gz);
}

struct Loaded {
    bool read;
    SparseTable table;
    std::string failure;
};

inline Loaded load(const std::string& path)
{
    Loaded loaded;
    loaded.table._ids = {"left over"};
    loaded.read = read_10x_directory(path.c_str(), &loaded.table, &loaded.failure);
    return loaded;
}

// A directory of `genes` genes g1... and `cells` barcodes c1... with the given
// matrix text.
inline void write_plain_directory(const ScratchDir& dir, uint32_t genes, uint32_t cells, const std::string& matrix,
                           bool gz = false)
{
    std::string features, barcodes;
    for (uint32_t g = 1; g <= genes; ++g) features.append("g").append(std::to_string(g)).append("\tG").append(std::to_string(g)).append("\n");
    for (uint32_t c = 1; c <= cells; ++c) barcodes.append("c").append(std::to_string(c)).append("\n");
    dir.write("features.tsv", features);
    dir.write("barcodes.tsv", barcodes);
    write_as(dir, "matrix.mtx", matrix, gz);
}

inline std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
