#pragma once
// What the fuzz targets share: the separator pairs they run under, a slow exact
// reader of field texts to compare the fast one against, and the way a target
// reports a broken property (abort, so libFuzzer keeps the input).

#include <cstdint>
#include <optional>
#include <string_view>

#include "number_text/number_format.hpp"

namespace fuzz {

// The separator pair an input runs under, chosen by its first byte: the usual
// pairs, a space as thousands separator, and both separators equal.
number_text::TNumber_Format Pick_Format(std::uint8_t selector) noexcept;

// A field text read by a plain walk of the grammar: the 19-digit M and the
// power D in big integers, M * 10^D rounded once by MPFR into binary64 with
// its subnormal range. Empty when the text is no number.
std::optional<double> Reference_Text_To_Float(std::string_view text, const number_text::TNumber_Format& format);

// A field text read as a 32-bit integer by a plain walk: blanks, sign, base
// prefix, digits summed in 128 bits against the 64-bit limits, then cut to the
// low 32 bits. Empty when the text is no integer.
std::optional<std::int32_t> Reference_Text_To_Integer(std::string_view text);

// Bit equality that also counts any two NaNs as equal.
bool Same_Double(double a, double b) noexcept;

// Prints the broken property and the text, then aborts.
[[noreturn]] void Fail(std::string_view property, std::string_view text, std::string_view detail = {});

}  // namespace fuzz
