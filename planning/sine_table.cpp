#include "planning/sine_table.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "number_text/conversions.hpp"
#include "planning/sine.hpp"
#include "planning/sine_amplitudes.hpp"
#include "platform/checked_math.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"

namespace planning {

namespace {

constexpr std::uint32_t Amplitude_Count = 512;
constexpr std::size_t Write_Size = 1u << 20;       // bytes handed to the system at once
constexpr std::uint32_t Progress_Step = 1u << 20;  // words computed between reports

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

// A line's text as Integer_To_Text writes it, then CR LF, padded to 8 bytes so
// that it is copied whole; Length counts the bytes that belong to the line.
struct TLine_Text {
  std::array<char, 7> Bytes{};
  std::uint8_t Length = 0;
};

const std::array<TLine_Text, Amplitude_Count>& Line_Texts() {
  static const auto texts = [] {
    std::array<TLine_Text, Amplitude_Count> result{};
    for (std::uint32_t a = 0; a < Amplitude_Count; ++a) {
      char digits[number_text::Integer_To_Text_Max];
      const std::size_t length = number_text::Integer_To_Text(digits, std::int64_t{a});
      std::memcpy(result[a].Bytes.data(), digits, length);
      std::memcpy(result[a].Bytes.data() + length, "\r\n", 2);
      result[a].Length = static_cast<std::uint8_t>(length + 2);
    }
    return result;
  }();
  return texts;
}

// The file's length: the digits and CR LF of every line.
std::uint64_t Text_Length(const std::uint16_t* table, std::uint32_t count) {
  const auto& texts = Line_Texts();
  std::uint64_t length = 0;
  for (std::uint32_t i = 0; i < count; ++i) length += texts[table[i]].Length;
  return length;
}

// Writes the lines through buffer, which holds Write_Size bytes and one whole
// TLine_Text more, so that a line is always copied before the buffer is checked.
// The file's room is set aside first. (Formatting on a second thread, a thread
// for each buffer, cost more in starting threads than it saved; building the
// table on two threads gained nothing measurable on a busy machine.)
void Write_Lines(platform::TReplace_File& file, const std::uint16_t* table, std::uint32_t count, char* buffer,
                 const TProgress& progress) {
  file.Reserve(Text_Length(table, count));
  const auto& texts = Line_Texts();
  char* next = buffer;
  for (std::uint32_t i = 0; i < count; ++i) {
    const TLine_Text& text = texts[table[i]];
    std::memcpy(next, &text, sizeof text);
    next += text.Length;
    if (next >= buffer + Write_Size) {
      file.Write(buffer, static_cast<std::size_t>(next - buffer));
      next = buffer;
      if (progress) progress(TTable_Step::Writing, i + 1, count);
    }
  }
  file.Write(buffer, static_cast<std::size_t>(next - buffer));
  if (progress) progress(TTable_Step::Writing, count, count);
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
  const auto buffer = std::make_unique_for_overwrite<char[]>(Write_Size + sizeof(TLine_Text));

  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  Fill_Table(table.get(), count, D, Default_Bits, progress);
  Write_Lines(file, table.get(), count, buffer.get(), progress);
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
