#include "synthetic_table.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

std::string synthetic_table_text(uint32_t genes, uint32_t samples)
{
    std::mt19937 random(genes * 31u + samples);
    std::uniform_real_distribution<float> level(0.0f, 16.0f);
    std::uniform_int_distribution<int> missing(0, 49);
    std::string text = "ID\tName";
    for (uint32_t k = 0; k < samples; ++k) text += "\tS" + std::to_string(k);
    text += '\n';
    char number[32];
    for (uint32_t g = 0; g < genes; ++g) {
        text += "GENE" + std::to_string(g) + "\tname" + std::to_string(g);
        for (uint32_t k = 0; k < samples; ++k) {
            if (missing(random) == 0) {
                text += "\tNA";
                continue;
            }
            std::snprintf(number, sizeof number, "\t%.3f", level(random));
            text += number;
        }
        text += '\n';
    }
    return text;
}

GeneTable synthetic_table(uint32_t genes, uint32_t samples)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolbrane-bench-" + std::to_string(genes) + "x" + std::to_string(samples) + ".txt");
    std::ofstream(path) << synthetic_table_text(genes, samples);
    GeneTable table = nullptr;
    read_table(path.c_str(), &table);
    std::filesystem::remove(path);
    if (table == nullptr) throw std::runtime_error("synthetic table did not load");
    return table;
}
