/*
 * Produces the ROM's full period of words, from a whole table or from quarter-wave amplitudes,
 * with Word_Values as the last step of both.
 */
#include "nco/rom.hpp"

#include <cassert>

#include "planning/quarter_wave.hpp"
#include "planning/sine.hpp"
#include "planning/sine_table.hpp"

namespace nco {

std::vector<std::int32_t> Rom_Values(unsigned rom_bits, const planning::TWord_Shape& word, bool quarter_wave) {
  const std::uint32_t words = std::uint32_t{1} << rom_bits;
  if (!quarter_wave)
    return planning::Word_Values(planning::Build_Table(words, static_cast<double>(words), word.Sine()).get(), words,
                                 word);
  // The quarter-wave call below is given only bits and amplitude, so a phase would be lost there.
  assert(word.Phase_Degrees == 0.0);
  const auto quarter = planning::Quarter_Wave_Amplitudes(planning::Table_Sine(), words, word.Bits, word.Amplitude);
  return planning::Word_Values(planning::Rebuilt_Period(quarter, word.Bits).data(), words, word);
}

}  // namespace nco
