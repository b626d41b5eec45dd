#include "report_colours.h"

#include <algorithm>
#include <cmath>

namespace {

// viridis at nine evenly spaced points; between them the colour is
// interpolated linearly.
constexpr unsigned char kAnchors[9][3] = {
    {0x44, 0x01, 0x54}, {0x47, 0x2D, 0x7B}, {0x3B, 0x52, 0x8B}, {0x2C, 0x72, 0x8E}, {0x21, 0x90, 0x8C},
    {0x27, 0xAD, 0x81}, {0x5D, 0xC8, 0x63}, {0xAA, 0xDC, 0x32}, {0xFD, 0xE7, 0x25},
};

}  // namespace

void append_sequential_colour(std::string& out, double t)
{
    if (!(t >= 0)) t = 0;
    t = std::min(t, 1.0) * 8;
    const int at = std::min(7, static_cast<int>(t));
    const double f = t - at;
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '#';
    for (int c = 0; c < 3; ++c) {
        const double value = kAnchors[at][c] + f * (kAnchors[at + 1][c] - kAnchors[at][c]);
        const int byte = std::clamp(static_cast<int>(std::lround(value)), 0, 255);
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
}
