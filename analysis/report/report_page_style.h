// The report's inline style sheet (screen and print) and its hover script.
#pragma once

// The style sheet: system fonts only, the Okabe-Ito colours, a layout for
// 1280-pixel screens that folds to one column, and a print style.
extern const char* const kReportStyleSheet;

// Moves each mark's SVG <title> into a tooltip that follows the pointer; the
// page reads completely without it (browsers then show the titles).
extern const char* const kReportScript;
