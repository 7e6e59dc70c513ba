#pragma once
// The one float-to-text helper: every display and log line uses it.
#include <string>

namespace pileup {

// General form of a 32-bit float: at most 7 significant digits, no trailing zeros, exponent form
// from 1e7 and below 1e-5: 117, 116.5, 1.234568E+07, 1E-05.
std::string FloatToText(float v);
// Fixed decimals, rounded half away from zero on the exact value: "{0:F2}" -> FixedText(v, 2).
std::string FixedText(float v, int decimals);
// Custom "0.0" (one decimal) and "0." (a whole number) patterns.
inline std::string OneDecimalText(float v) { return FixedText(v, 1); }
inline std::string WholeText(float v) { return FixedText(v, 0); }
// "$" followed by the integer.
std::string MoneyText(int amount);

}  // namespace pileup
