#include "planning/quarter_wave.hpp"

#include <algorithm>
#include <array>
#include <cassert>

#include "planning/sine_amplitudes.hpp"
#include "planning/sine_shape.hpp"
#include "platform/errors.hpp"

namespace planning {

namespace {

constexpr std::uint32_t Block = 1024;  // a multiple of Sine_Lanes
static_assert(Block % Sine_Lanes == 0);

}  // namespace

// The bound of Near_Whole holds as it stands: it is on y alone, given that
// both sines are taken of the same computed x, whatever formula made that x.
// x lies in (0, pi / 2), so y lies in (h, h + g]: no trough to settle, and at
// the crest every y above 2h - 0.5 gives 2h.
std::vector<std::uint16_t> Quarter_Wave_Amplitudes(const TSine_Variant& sine, std::uint32_t words, int bits,
                                                   double amplitude) {
  assert(words % 4 == 0 && bits >= 1 && bits <= 16 && Amplitude_Allowed(amplitude));
  const std::uint32_t count = words / 4;
  const double h = Half_Range(bits), g = h * amplitude, N = static_cast<double>(words);
  const double near = Near_Whole(h, sine.Ulps), top = 2.0 * h - 0.5;
  const auto most = static_cast<std::int32_t>(2.0 * h);
  std::vector<std::uint16_t> amplitudes(count);
  std::array<double, Block> x{}, s{};
  for (std::uint32_t done = 0; done < count; done += Block) {
    const std::uint32_t valid = std::min(Block, count - done);
    for (std::uint32_t k = 0; k < Block; ++k)
      x[k] = (static_cast<double>(2 * std::uint64_t{done + std::min(k, valid - 1)} + 1) * Pi) / N;
    sine.Function(x.data(), s.data(), Block);
    for (std::uint32_t k = 0; k < valid; ++k) {
      const double y = s[k] * g + h;
      const bool slow = Off_Whole(y) <= near && y < top;
      const std::int32_t a = slow ? Ceiling(Rounded_Sine(x[k]) * g + h) : std::min(Ceiling(y), most);
      amplitudes[done + k] = static_cast<std::uint16_t>(a);
    }
  }
  return amplitudes;
}

void Check_Quarter_Wave(std::string_view divisor_text, double D, std::uint32_t words) {
  if (D != static_cast<double>(words)) throw platform::EQuarter_Wave(divisor_text, words);
  if (words % 4 != 0) throw platform::EQuarter_Wave(words);
}

std::vector<std::uint16_t> Rebuilt_Period(const std::vector<std::uint16_t>& quarter, int bits) {
  const std::size_t q = quarter.size();
  std::vector<std::uint16_t> period(4 * q);
  for (std::size_t i = 0; i < q; ++i) {
    period[i] = period[2 * q - 1 - i] = quarter[i];
    // Every word of the first quarter lies at or above 2^(bits - 1): the
    // negation stays within the word.
    period[2 * q + i] = period[4 * q - 1 - i] = static_cast<std::uint16_t>((1u << bits) - quarter[i]);
  }
  return period;
}

}  // namespace planning
