#include "nco/rom.hpp"

#include <cassert>

#include "planning/quarter_wave.hpp"
#include "planning/sine.hpp"
#include "planning/sine_table.hpp"

namespace nco {

std::vector<std::int32_t> Rom_Values(unsigned rom_bits, const planning::TWord_Shape& word, bool quarter_wave) {
  const std::uint32_t words = std::uint32_t{1} << rom_bits;
  std::vector<std::int32_t> values(words);
  const auto take = [&](const std::uint16_t* amplitudes) {
    for (std::uint32_t i = 0; i < words; ++i) values[i] = planning::Word_Value(amplitudes[i], word.Bits, word.Signed);
  };
  if (quarter_wave) {
    assert(word.Phase_Degrees == 0.0);
    const auto quarter = planning::Quarter_Wave_Amplitudes(planning::Table_Sine(), words, word.Bits, word.Amplitude);
    take(planning::Rebuilt_Period(quarter, word.Bits).data());
  } else {
    take(planning::Build_Table(words, static_cast<double>(words), word.Sine()).get());
  }
  return values;
}

}  // namespace nco
