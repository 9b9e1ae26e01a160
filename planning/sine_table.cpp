#include "planning/sine_table.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <new>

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

// Raises the error that the first failing line of 0 .. count - 1 would raise,
// before the table takes any memory. Line 0 fails for a zero or NaN divisor;
// otherwise |x| never shrinks as i grows (every rounding is monotonic), so
// when some line overflows, the last one does too.
void Check_Range(std::uint32_t count, double D) {
  static_cast<void>(Sine_Amplitude(0, D));
  static_cast<void>(platform::Divide(platform::Multiply(static_cast<double>(count - 1), Two_Pi), D));
}

// The file is created once the inputs are known to give a table that fits,
// but before the long work: a name that cannot be written fails at once.
void Write_Table(TField_Access& fields, const TProgress& progress) {
  // Only validated: the clock rate takes no part in the table.
  static_cast<void>(number_text::Text_To_Float(fields.Read_Text(TField::Clock_Rate_Edit)));
  const double D = number_text::Text_To_Float(fields.Read_Text(TField::Divisor_Edit));
  const std::int32_t N = number_text::Text_To_Integer(fields.Read_Text(TField::Min_Memory_Size_Edit));
  const std::uint32_t count = N > 0 ? static_cast<std::uint32_t>(N) : 0;

  const auto table = Reserve_Table(count, D);
  TTable_Stream stream(table.get(), count, D);
  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  stream.Write(file, progress);
  file.Commit();
}

}  // namespace

std::int32_t Sine_Amplitude(std::uint32_t i, double D, int bits) {
  const double x = platform::Divide(platform::Multiply(static_cast<double>(i), Two_Pi), D);
  // x is a NaN only for a NaN divisor; its sine is an invalid operation. An
  // infinite x cannot arise: the quotient would have overflowed.
  if (std::isnan(x)) throw platform::EInvalidOp();
  assert(bits >= 1 && bits <= 16);
  const double h = Half_Range(bits);
  return Ceiling(platform::Add(platform::Multiply(Rounded_Sine(x), h), h));
}

std::unique_ptr<std::uint16_t[]> Reserve_Table(std::uint32_t count, double D) {
  if (count == 0) return nullptr;
  Check_Range(count, D);
  return std::make_unique_for_overwrite<std::uint16_t[]>(count);
}

void Fill_Table(std::uint16_t* table, std::uint32_t count, double D, int bits, const TProgress& progress) {
  const TSine_Variant& sine = Table_Sine();
  for (std::uint32_t first = 0; first < count; first += Progress_Step) {
    if (progress) progress(TTable_Step::Computing, first, count);
    const std::uint32_t step = std::min(Progress_Step, count - first);
    static_cast<void>(Fill_Amplitudes(sine, D, bits, first, step, table + first));
  }
  if (progress) progress(TTable_Step::Computing, count, count);
}

std::unique_ptr<std::uint16_t[]> Build_Table(std::uint32_t count, double D, int bits) {
  auto table = Reserve_Table(count, D);
  Fill_Table(table.get(), count, D, bits);
  return table;
}

void Write_Sinewave(TField_Access& fields, const TProgress& progress) {
  try {
    Write_Table(fields, progress);
  } catch (const std::bad_alloc&) {
    // Any temporary file is gone by now; a former file is untouched.
    throw platform::EOutOfMemory();
  }
}

}  // namespace planning
