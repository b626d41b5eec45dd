// Writes a synthetic expression table: make_table GENES SAMPLES [SEED] > table.txt
#include <cstdio>
#include <cstdlib>
#include <string>

#include "synthetic_table.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s GENES SAMPLES [SEED]\n", argv[0]);
        return 2;
    }
    const uint32_t genes = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const uint32_t samples = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const std::string text = synthetic_table_text(genes, samples, seed);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
