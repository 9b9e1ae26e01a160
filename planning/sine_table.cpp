#include "planning/sine_table.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

#include "number_text/conversions.hpp"
#include "planning/sine.hpp"
#include "planning/sine_amplitudes.hpp"
#include "planning/table_stream.hpp"
#include "platform/checked_math.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"

namespace planning {

namespace {

// Ceiling by truncation; y lies in [0, 65535], so the truncation fits.
std::int32_t Ceiling(double y) {
  const auto t = static_cast<std::int32_t>(y);
  return y - static_cast<double>(t) > 0.0 ? t + 1 : t;
}

// The file is created once the inputs are known to give a table that fits,
// but before the long work: a name that cannot be written fails at once.
void Write_Table(TField_Access& fields, const TProgress& progress, const TSine_Shape& shape) {
  // Only validated: the clock rate takes no part in the table.
  static_cast<void>(number_text::Text_To_Float(fields.Read_Text(TField::Clock_Rate_Edit)));
  const double D = number_text::Text_To_Float(fields.Read_Text(TField::Divisor_Edit));
  const std::int32_t N = number_text::Text_To_Integer(fields.Read_Text(TField::Min_Memory_Size_Edit));
  const std::uint32_t count = N > 0 ? static_cast<std::uint32_t>(N) : 0;

  const auto table = Reserve_Table(count, D, shape);
  TTable_Stream stream(table.get(), count, D, shape);
  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  stream.Write(file, progress);
  file.Commit();
}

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

std::unique_ptr<std::uint16_t[]> Reserve_Table(std::uint32_t count, double D, const TSine_Shape& shape) {
  if (count == 0) return nullptr;
  Check_Table(count, D, shape);
  return std::make_unique_for_overwrite<std::uint16_t[]>(count);
}

void Fill_Table(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape,
                const TProgress& progress) {
  const TSine_Variant& sine = Table_Sine();
  for (std::uint32_t first = 0; first < count; first += Progress_Step) {
    if (progress) progress(TTable_Step::Computing, first, count);
    const std::uint32_t step = std::min(Progress_Step, count - first);
    static_cast<void>(Fill_Amplitudes(sine, D, shape, first, step, table + first));
  }
  if (progress) progress(TTable_Step::Computing, count, count);
}

void Fill_Table_On_Two_Threads(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape,
                               const TProgress& progress) {
  const TSine_Variant& sine = Table_Sine();
  const std::uint32_t half = count / 2;
  std::atomic<std::uint32_t> upper_done = 0;
  std::atomic<bool> stop = false;
  std::thread helper = Start_Helper([&] {
    for (std::uint32_t first = half; first < count && !stop; first += Progress_Step) {
      const std::uint32_t step = std::min(Progress_Step, count - first);
      static_cast<void>(Fill_Amplitudes(sine, D, shape, first, step, table + first));
      upper_done += step;
    }
    Free_Sine_Caches();
  });
  if (!helper.joinable()) return Fill_Table(table, count, D, shape, progress);
  try {
    for (std::uint32_t first = 0; first < half; first += Progress_Step) {
      if (progress) progress(TTable_Step::Computing, first + upper_done, count);
      static_cast<void>(Fill_Amplitudes(sine, D, shape, first, std::min(Progress_Step, half - first), table + first));
    }
  } catch (...) {
    stop = true;
    helper.join();
    throw;
  }
  helper.join();
  if (progress) progress(TTable_Step::Computing, count, count);
}

std::unique_ptr<std::uint16_t[]> Build_Table(std::uint32_t count, double D, const TSine_Shape& shape) {
  auto table = Reserve_Table(count, D, shape);
  Fill_Table(table.get(), count, D, shape);
  return table;
}

void Write_Sinewave(TField_Access& fields, const TProgress& progress, const TSine_Shape& shape) {
  try {
    Write_Table(fields, progress, shape);
  } catch (const std::bad_alloc&) {
    // Any temporary file is gone by now; a former file is untouched.
    throw platform::EOutOfMemory();
  }
}

}  // namespace planning
