#pragma once
// Two standard functions the web build's library (libc++ 13) does not have yet: std::bit_cast and
// std::from_chars for floating point. Elsewhere these are the standard ones.
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>
#if !defined(__EMSCRIPTEN__)
#include <bit>
#else
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#endif

namespace pileup {

template <class To, class From>
To BitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
#if !defined(__EMSCRIPTEN__)
    return std::bit_cast<To>(from);
#else
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
#endif
}

// std::from_chars in the general format, for integers and floating point alike.
template <class T>
std::from_chars_result FromChars(const char* first, const char* last, T& value) {
#if defined(__EMSCRIPTEN__)
    if constexpr (std::is_floating_point_v<T>) {
        // strtod in the "C" locale, held to from_chars' rules: no leading space or '+', no hex.
        if (first == last || *first == '+' || std::isspace(static_cast<unsigned char>(*first)))
            return {first, std::errc::invalid_argument};
        std::string text(first, last);
        if (text.find_first_of("xX") != std::string::npos) text.resize(text.find_first_of("xX"));
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) return {first, std::errc::invalid_argument};
        const char* stop = first + (end - text.c_str());
        if (errno == ERANGE || (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())))
            return {stop, std::errc::result_out_of_range};
        value = static_cast<T>(v);
        return {stop, std::errc()};
    } else {
        return std::from_chars(first, last, value);
    }
#else
    return std::from_chars(first, last, value);
#endif
}

}  // namespace pileup
