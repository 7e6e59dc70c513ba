#include "platform/core/FloatText.h"

#include <cmath>
#include <cstdio>

namespace pileup {

std::string FloatToText(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0.f) return std::signbit(v) ? "-0" : "0";
    // %G picks the exponent form exactly where the general form does (exponent -5 and below,
    // 7 and above), drops trailing zeros and writes two exponent digits.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
    return buf;
}

std::string FixedText(float v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (decimals < 0) decimals = 0;
    // Exact decimal expansion of the float, then round half away from zero by hand.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.60f", std::fabs(static_cast<double>(v)));
    std::string s = buf;
    size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    std::string kept = frac.substr(0, static_cast<size_t>(decimals));
    bool roundUp = frac.size() > static_cast<size_t>(decimals) && frac[static_cast<size_t>(decimals)] >= '5';
    std::string digits = intPart + kept;
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0) {
            if (digits[static_cast<size_t>(i)] == '9') {
                digits[static_cast<size_t>(i)] = '0';
                --i;
            } else {
                ++digits[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    std::string ip = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    std::string fp = digits.substr(digits.size() - static_cast<size_t>(decimals));
    bool allZero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
    std::string out = (v < 0 && !allZero) ? "-" : "";
    out += ip;
    if (decimals > 0) out += "." + fp;
    return out;
}

std::string MoneyText(int amount) { return "$" + std::to_string(amount); }

}  // namespace pileup
