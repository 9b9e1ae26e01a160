#include "planning/sine_table.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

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
constexpr std::uint32_t Publish_Step = 1u << 16;   // words computed before the writer may take them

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

// Formats the lines and hands them to the file on a thread of its own while
// the calling thread still computes the table, so that the disk is busy from
// the first megabyte on rather than after the whole table. The file is used
// by that thread alone until Finish. Where no thread can be started, the
// lines are written once the whole table is computed.
class TLine_Writer {
public:
  // buffer holds Write_Size bytes and one TLine_Text more.
  TLine_Writer(platform::TReplace_File& file, const std::uint16_t* table, std::uint32_t count, char* buffer)
      : File(file), Table(table), Count(count), Buffer(buffer) {
    try {
      Thread = std::thread(&TLine_Writer::Run, this);
    } catch (const std::system_error&) {
      // No thread: Finish writes every line.
    }
  }
  TLine_Writer(const TLine_Writer&) = delete;
  TLine_Writer& operator=(const TLine_Writer&) = delete;

  // Stops a writing that Finish never waited for: the command failed.
  ~TLine_Writer() {
    if (!Thread.joinable()) return;
    {
      const std::lock_guard lock(Mutex);
      Stopping = true;
    }
    Changed.notify_all();
    Thread.join();
  }

  // Lines 0 .. lines - 1 are in the table. False once the writing has
  // failed: computing the rest would be wasted.
  bool Computed(std::uint32_t lines) {
    {
      const std::lock_guard lock(Mutex);
      Ready = lines;
      if (Error) return false;
    }
    Changed.notify_all();
    return true;
  }

  // Waits for the last line, reporting the lines written as they go; raises
  // the writing's error.
  void Finish(const TProgress& progress) {
    if (!Thread.joinable()) {
      Write_All(false);
      if (progress) progress(TTable_Step::Writing, Count, Count);
      return;
    }
    std::unique_lock lock(Mutex);
    for (std::uint32_t seen = Written; !Done;) {
      Changed.wait(lock, [&] { return Done || Written != seen; });
      seen = Written;
      if (!progress || Done) continue;
      lock.unlock();
      progress(TTable_Step::Writing, seen, Count);
      lock.lock();
    }
    lock.unlock();
    Thread.join();
    if (Error) std::rethrow_exception(Error);
    if (progress) progress(TTable_Step::Writing, Count, Count);
  }

private:
  void Run() noexcept {
    std::exception_ptr error;
    try {
      Write_All(true);
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard lock(Mutex);
      Error = error;
      Done = true;
    }
    Changed.notify_all();
  }

  // The lines that are ready, or none when the command stops.
  std::uint32_t Wait_Ready(std::uint32_t line) {
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [&] { return Ready > line || Stopping; });
    return Stopping ? line : Ready;
  }

  void Report_Written(std::uint32_t lines) {
    {
      const std::lock_guard lock(Mutex);
      Written = lines;
    }
    Changed.notify_all();
  }

  // Copies each line whole into the buffer and checks the buffer only after
  // it. Streaming, it waits for the lines being computed; else all are there.
  void Write_All(bool streaming) {
    const auto& texts = Line_Texts();
    char* next = Buffer;
    for (std::uint32_t line = 0; line < Count;) {
      const std::uint32_t ready = streaming ? Wait_Ready(line) : Count;
      if (ready == line) return;
      for (; line < ready; ++line) {
        const TLine_Text& text = texts[Table[line]];
        std::memcpy(next, &text, sizeof text);
        next += text.Length;
        if (next >= Buffer + Write_Size) {
          File.Write(Buffer, static_cast<std::size_t>(next - Buffer));
          next = Buffer;
          Report_Written(line + 1);
        }
      }
    }
    File.Write(Buffer, static_cast<std::size_t>(next - Buffer));
  }

  platform::TReplace_File& File;
  const std::uint16_t* const Table;
  const std::uint32_t Count;
  char* const Buffer;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::uint32_t Ready = 0;    // lines computed
  std::uint32_t Written = 0;  // lines handed to the file
  bool Stopping = false;
  bool Done = false;
  std::exception_ptr Error;
  std::thread Thread;  // last: it starts once everything above exists
};

// Computes the table in steps and lets the writer follow each step.
void Fill_And_Write(TLine_Writer& writer, std::uint16_t* table, std::uint32_t count, double D,
                    const TProgress& progress) {
  const TSine_Variant& sine = Table_Sine();
  for (std::uint32_t first = 0; first < count; first += Publish_Step) {
    if (progress && first % Progress_Step == 0) progress(TTable_Step::Computing, first, count);
    const std::uint32_t step = std::min(Publish_Step, count - first);
    static_cast<void>(Fill_Amplitudes(sine, D, Default_Bits, first, step, table + first));
    if (!writer.Computed(first + step)) break;
  }
  if (progress) progress(TTable_Step::Computing, count, count);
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
  {
    TLine_Writer writer(file, table.get(), count, buffer.get());
    Fill_And_Write(writer, table.get(), count, D, progress);
    writer.Finish(progress);
  }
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
