#include "planning/sine_table.hpp"

#include <cassert>
#include <cmath>

#include "planning/sine.hpp"
#include "planning/sine_amplitudes.hpp"
#include "planning/table_stream.hpp"
#include "platform/checked_math.hpp"
#include "platform/errors.hpp"

namespace planning {

namespace {

// x of line i as the formula defines it; raises as Sine_Amplitude does.
double Checked_X(std::uint32_t i, double D, double phase_degrees) {
  const double turn = platform::Divide(platform::Multiply(static_cast<double>(i), Two_Pi), D);
  const double phi = platform::Divide(platform::Multiply(phase_degrees, Pi), 180.0);
  const double x = platform::Add(turn, phi);
  // x is a NaN only for a NaN divisor; its sine is an invalid operation. An
  // infinite x cannot arise: the quotient or the sum would have overflowed.
  if (std::isnan(x)) throw platform::EInvalidOp();
  return x;
}

}  // namespace

std::int32_t Sine_Amplitude(std::uint32_t i, double D, const TSine_Shape& shape) {
  assert(shape.Bits >= 1 && shape.Bits <= 16);
  assert(shape.Amplitude > 0.0 && shape.Amplitude <= 1.0);
  const double x = Checked_X(i, D, shape.Phase_Degrees);
  const double h = Half_Range(shape.Bits);
  const double g = Swing(shape);
  return Ceiling(platform::Add(platform::Multiply(Rounded_Sine(x), g), h));
}

// Line 0 fails for a zero or NaN divisor or a phi that overflows; otherwise
// the turn (i * 2pi) / D never shrinks in size as i grows (every rounding is
// monotonic), and x = turn + phi lies between phi and the last line's x: when
// some line overflows, the last one does too.
void Check_Table(std::uint32_t count, double D, const TSine_Shape& shape) {
  if (count == 0) return;
  static_cast<void>(Checked_X(0, D, shape.Phase_Degrees));
  static_cast<void>(Checked_X(count - 1, D, shape.Phase_Degrees));
}

platform::TLarge_Array<std::uint16_t> Reserve_Table(std::uint32_t count, double D, const TSine_Shape& shape) {
  if (count == 0) return nullptr;
  Check_Table(count, D, shape);
  return platform::Make_Large_Array<std::uint16_t>(count);
}

void Fill_Table(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape,
                const TProgress& progress) {
  TTable_Stream(table, count, D, shape).Fill(progress);
}

void Fill_Table_On_Two_Threads(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape,
                               const TProgress& progress) {
  // A sink that keeps nothing: its thread computes the steps this one has not.
  struct TNo_Sink final : TTable_Sink {
    void Take(const std::uint16_t*, std::uint32_t, std::uint32_t) override {}
    void Finish() override {}
  } sink;
  TTable_Stream(table, count, D, shape).Run(sink, progress);
}

platform::TLarge_Array<std::uint16_t> Build_Table(std::uint32_t count, double D, const TSine_Shape& shape) {
  auto table = Reserve_Table(count, D, shape);
  Fill_Table(table.get(), count, D, shape);
  return table;
}

}  // namespace planning
