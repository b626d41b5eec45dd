#include "edge_table_file.h"

#include <cstdio>

EdgeTableFile::EdgeTableFile(const char* path, Unwritable unwritable) : file_(path, unwritable), out_(file_.stream())
{
    out_.append("first\tsecond\tfirst_name\tsecond_name\tscore\treverse_score\tmi_bits\texpected_mi\tp\tq\n");
}

void EdgeTableFile::add(const InputTable& table, uint32_t first, uint32_t second, double score, double reverse_score,
                        double mi_bits, double expected_mi, const std::string& p, double q)
{
    for (const char* text : {table.id(first), "\t", table.id(second), "\t", table.name(first), "\t",
                             table.name(second), "\t"})
        out_.append(text);
    char numbers[160];
    const int size = std::snprintf(numbers, sizeof numbers, "%.4f\t%.4f\t%.6f\t%.6f\t", score, reverse_score, mi_bits,
                                   expected_mi);
    out_.append(numbers, static_cast<size_t>(size));
    out_.append(p.c_str(), p.size());
    if (q < 0.0) {
        out_.append("\tNA\n");
    } else {
        const int q_size = std::snprintf(numbers, sizeof numbers, "\t%.4e\n", q);
        out_.append(numbers, static_cast<size_t>(q_size));
    }
}

bool EdgeTableFile::finish(bool complete) { return file_.finish(out_.flush() && complete); }
