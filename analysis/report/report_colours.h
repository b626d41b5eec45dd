// The report's colours: the Okabe-Ito palette, which stays distinct under
// the common colour-vision deficiencies, and a viridis-like sequential scale
// for heat maps (dark blue to yellow, even in lightness, readable in grey).
#pragma once

#include <string>

inline constexpr const char* kColourBlue = "#0072B2";
inline constexpr const char* kColourOrange = "#E69F00";
inline constexpr const char* kColourVermillion = "#D55E00";
inline constexpr const char* kColourGreen = "#009E73";
inline constexpr const char* kColourSky = "#56B4E9";
inline constexpr const char* kColourPurple = "#CC79A7";
inline constexpr const char* kColourInk = "#222222";

// Appends "#RRGGBB" for t in [0, 1] on the sequential scale (clamped).
void append_sequential_colour(std::string& out, double t);
