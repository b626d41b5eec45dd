#include "synthetic_table.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "splitmix_random.h"

std::string synthetic_table_text(uint32_t genes, uint32_t samples, uint64_t seed)
{
    Random random(seed * 0x100000001B3ull + genes * 31ull + samples);
    const uint32_t modules = genes / 100 + 1;
    std::vector<std::vector<double>> factor(modules, std::vector<double>(samples));
    for (auto& module : factor)
        for (double& f : module) f = random.normal();
    // A few samples are outliers: a run effect that shifts some genes.
    std::vector<double> outlier(samples, 0.0);
    for (uint32_t s = 0; s < samples; ++s)
        if (random.uniform() < 0.02) outlier[s] = random.uniform(-2.0, 2.0);

    std::string text = "ID\tName";
    text.reserve(size_t(genes) * samples * 6 + 64);
    for (uint32_t s = 0; s < samples; ++s) text += "\tS" + std::to_string(s + 1);
    text += '\n';
    char number[32];
    for (uint32_t g = 0; g < genes; ++g) {
        text += "GENE" + std::to_string(g + 1) + "\tname" + std::to_string(g + 1);
        const double kind = random.uniform();
        const double mean = kind < 0.3 ? random.uniform(2, 5) : kind < 0.8 ? random.uniform(5, 10) : random.uniform(10, 14);
        const double spread = std::fmin(2.5, std::fmax(0.05, std::exp(std::log(0.4) + 0.6 * random.normal())));
        const bool constant = random.uniform() < 0.01;
        const bool in_module = random.uniform() < 0.25;
        const uint32_t module = uint32_t(random.uniform() * modules) % modules;
        const double loading = in_module ? random.uniform(0.6, 0.98) : 0.0;
        const double missing_rate = random.uniform() < 0.2 ? random.uniform(0.02, 0.2) : 0.0;
        const bool hit_by_outliers = random.uniform() < 0.1;
        for (uint32_t s = 0; s < samples; ++s) {
            if (random.uniform() < missing_rate) {
                text += "\tNA";
                continue;
            }
            double value = mean;
            if (!constant) {
                value += spread * (loading * factor[module][s] + std::sqrt(1 - loading * loading) * random.normal());
                if (hit_by_outliers) value += outlier[s];
            }
            std::snprintf(number, sizeof number, "\t%.3f", std::fmax(0.0, value));
            text += number;
        }
        text += '\n';
    }
    return text;
}

GeneTable synthetic_table(uint32_t genes, uint32_t samples, uint64_t seed)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("tolbrane-bench-" + std::to_string(genes) + "x" + std::to_string(samples) + ".txt");
    std::ofstream(path) << synthetic_table_text(genes, samples, seed);
    GeneTable table = nullptr;
    read_table(path.c_str(), &table);
    std::filesystem::remove(path);
    if (table == nullptr) throw std::runtime_error("synthetic table did not load");
    return table;
}
