#include "planning/table_stream.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "number_text/conversions.hpp"
#include "planning/sine.hpp"
#include "planning/sine_amplitudes.hpp"
#include "platform/signal_guard.hpp"

namespace planning {

namespace {

constexpr std::uint32_t Amplitude_Count = 512;
constexpr std::size_t Write_Size = 1u << 20;  // bytes handed to the system at once
// Lines computed at a time: the unit that the threads share, small enough
// that the first write comes early.
constexpr std::uint32_t Step_Lines = 1u << 16;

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

}  // namespace

std::thread Start_Helper(std::function<void()> work) {
  try {
    const platform::TEnding_Signals_Blocked blocked;
    return std::thread(std::move(work));
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return {};
}

TTable_Stream::TTable_Stream(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape)
    : Table(table),
      Count(count),
      Divisor(D),
      Shape(shape),
      Steps(count / Step_Lines + (count % Step_Lines != 0 ? 1 : 0)),
      Buffer(std::make_unique_for_overwrite<char[]>(Write_Size + sizeof(TLine_Text))),
      Step_Done(std::make_unique<bool[]>(Steps)) {
  assert(shape.Bits == Default_Bits);
}

TTable_Stream::~TTable_Stream() { Stop(); }

void TTable_Stream::Write(platform::TReplace_File& file, const TProgress& progress) {
  File = &file;
  // Without a second thread, the lines are written once all are computed.
  Writer = Start_Helper([this] { Run(); });
  try {
    Compute_Steps(progress);
    if (!Writer.joinable()) Write_Lines(false);
    Wait_For_Writing(progress);
  } catch (...) {
    Stop();  // before the caller's file goes
    throw;
  }
}

// Computes steps on this thread until none is left, reporting the lines ready
// every Progress_Step words or so.
void TTable_Stream::Compute_Steps(const TProgress& progress) {
  if (progress) progress(TTable_Step::Computing, 0, Count);
  for (std::uint32_t next_report = Progress_Step; Compute_Next_Step();) {
    if (!progress) continue;
    const std::uint32_t ready = Ready_Lines();
    if (ready < next_report || ready == Count) continue;
    progress(TTable_Step::Computing, ready, Count);
    next_report = ready + Progress_Step;
  }
  if (progress && Count > 0) progress(TTable_Step::Computing, Count, Count);
}

std::uint32_t TTable_Stream::Ready_Lines() {
  const std::lock_guard lock(Mutex);
  return Ready_Lines_Locked();
}

std::uint32_t TTable_Stream::Ready_Lines_Locked() const {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{Ready_Steps} * Step_Lines, Count));
}

// Takes the next step that no thread has taken and computes it; false when
// none is left or the command ends early.
bool TTable_Stream::Compute_Next_Step() {
  std::uint32_t step = 0;
  {
    const std::lock_guard lock(Mutex);
    if (Next_Step == Steps || Stopping || Error) return false;
    step = Next_Step++;
  }
  const std::uint32_t first = step * Step_Lines;
  static_cast<void>(
      Fill_Amplitudes(Table_Sine(), Divisor, Shape, first, std::min(Step_Lines, Count - first), Table + first));
  {
    const std::lock_guard lock(Mutex);
    Step_Done[step] = true;
    while (Ready_Steps < Steps && Step_Done[Ready_Steps]) ++Ready_Steps;
  }
  Changed.notify_all();
  return true;
}

void TTable_Stream::Run() noexcept {
  std::exception_ptr error;
  try {
    Write_Lines(true);
  } catch (...) {
    error = std::current_exception();
  }
  Free_Sine_Caches();  // the steps this thread computed may have used MPFR
  {
    const std::lock_guard lock(Mutex);
    Error = error;
    Done = true;
  }
  Changed.notify_all();
}

// The lines ready after line, computing ahead while they are not; line itself
// when the command ends early.
std::uint32_t TTable_Stream::Wait_Ready(std::uint32_t line) {
  for (;;) {
    {
      std::unique_lock lock(Mutex);
      if (Next_Step == Steps) Changed.wait(lock, [&] { return Ready_Lines_Locked() > line || Stopping; });
      if (Stopping) return line;
      if (const std::uint32_t ready = Ready_Lines_Locked(); ready > line) return ready;
    }
    Compute_Next_Step();
  }
}

void TTable_Stream::Report_Written(std::uint32_t lines) {
  {
    const std::lock_guard lock(Mutex);
    Written = lines;
  }
  Changed.notify_all();
}

// Copies each line whole into the buffer, which holds Write_Size bytes and one
// TLine_Text more, and checks the buffer only after it. Streaming, it follows
// the computing; else every line is there.
void TTable_Stream::Write_Lines(bool streaming) {
  const auto& texts = Line_Texts();
  char* const buffer = Buffer.get();
  char* next = buffer;
  for (std::uint32_t line = 0; line < Count;) {
    const std::uint32_t ready = streaming ? Wait_Ready(line) : Count;
    if (ready == line) return;
    for (; line < ready; ++line) {
      const TLine_Text& text = texts[Table[line]];
      std::memcpy(next, &text, sizeof text);
      next += text.Length;
      if (next >= buffer + Write_Size) {
        File->Write(buffer, static_cast<std::size_t>(next - buffer));
        next = buffer;
        Report_Written(line + 1);
      }
    }
  }
  File->Write(buffer, static_cast<std::size_t>(next - buffer));
}

// Reports the lines written as they go until the last; raises the writing's
// error.
void TTable_Stream::Wait_For_Writing(const TProgress& progress) {
  if (Writer.joinable()) {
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
    Writer.join();
  }
  if (Error) std::rethrow_exception(Error);
  if (progress) progress(TTable_Step::Writing, Count, Count);
}

void TTable_Stream::Stop() noexcept {
  if (!Writer.joinable()) return;
  {
    const std::lock_guard lock(Mutex);
    Stopping = true;
  }
  Changed.notify_all();
  Writer.join();
}

}  // namespace planning
