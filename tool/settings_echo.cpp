#include <cstdio>

#include "settings_echo.h"

void print_settings(const RunSettings* settings)
{
    if (settings == nullptr) return;
    constexpr int kLabelWidth = 25;
    std::printf("%*s: %d\n", kLabelWidth, "threads", settings->_threads);
    std::printf("%*s: %s\n", kLabelWidth, "input data file", settings->_infile);
    std::printf("%*s: %s\n", kLabelWidth, "output coexpression file", settings->_outfile);
    std::printf("%*s: %s\n", kLabelWidth, "output filtered file", settings->_outffile);
    std::printf("%*s: %d\n", kLabelWidth, "correlation pwr", settings->_power);
    std::printf("%*s: %g\n", kLabelWidth, "threshold", static_cast<double>(settings->_threshold));
    std::printf("\n%*s\n\n", 29, "[please, wait...]");
}
