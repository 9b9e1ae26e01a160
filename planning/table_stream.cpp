#include "planning/table_stream.hpp"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "planning/sine.hpp"
#include "planning/sine_amplitudes.hpp"
#include "platform/signal_guard.hpp"

namespace planning {

namespace {

// Words computed at a time: the unit that the threads share, small enough
// that the first write comes early.
constexpr std::uint32_t Step_Words = 1u << 16;
// The slots of a ring: 2 MiB, one huge page of an aligned table, and room
// enough for both threads to compute ahead of the sink.
constexpr std::uint32_t Ring_Slots = 16;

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
    : TTable_Stream(table, count, [D, shape](std::uint32_t first, std::uint32_t words, std::uint16_t* amplitudes) {
        static_cast<void>(Fill_Amplitudes(Table_Sine(), D, shape, first, words, amplitudes));
      }) {}

TTable_Stream::TTable_Stream(std::uint16_t* table, std::uint32_t count, TAmplitude_Source source)
    : Table(table),
      Count(count),
      Source(std::move(source)),
      Steps(count / Step_Words + (count % Step_Words != 0 ? 1 : 0)),
      Step_Done(std::make_unique<bool[]>(Steps)),
      Ring_Steps(Steps) {}

TTable_Stream::~TTable_Stream() { Stop(); }

void TTable_Stream::Run(TTable_Sink& sink, const TProgress& progress, TKept kept) {
  Sink = &sink;
  if (kept == TKept::Ring) Ring_Steps = std::min(Steps, Ring_Slots);
  Sink_Thread = Start_Helper([this] { Run_Sink_Thread(); });
  if (!Sink_Thread.joinable()) Ring_Steps = Steps;
  try {
    Compute_Steps(progress);
    if (!Sink_Thread.joinable()) Hand_On_All();
    Wait_For_Sink(progress);
  } catch (...) {
    Stop();  // before the caller's sink goes
    throw;
  }
}

void TTable_Stream::Fill(const TProgress& progress) { Compute_Steps(progress); }

// Computes steps on this thread until none is left, reporting the words ready
// every Progress_Step words or so.
void TTable_Stream::Compute_Steps(const TProgress& progress) {
  if (progress) progress(TTable_Step::Computing, 0, Count);
  for (std::uint32_t next_report = Progress_Step; Compute_Next_Step(true);) {
    if (!progress) continue;
    const std::uint32_t ready = Ready_Words();
    if (ready < next_report || ready == Count) continue;
    progress(TTable_Step::Computing, ready, Count);
    next_report = ready + Progress_Step;
  }
  if (progress && Count > 0) progress(TTable_Step::Computing, Count, Count);
}

std::uint32_t TTable_Stream::Ready_Words() {
  const std::lock_guard lock(Mutex);
  return Ready_Words_Locked();
}

std::uint32_t TTable_Stream::Ready_Words_Locked() const {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{Ready_Steps} * Step_Words, Count));
}

std::uint16_t* TTable_Stream::Words_Of(std::uint32_t step) const {
  return Table + std::size_t{step % Ring_Steps} * Step_Words;
}

// The next step's slot is free: the words that last passed through it have
// been handed on.
bool TTable_Stream::Has_Room_Locked() const { return Next_Step < Handed_On / Step_Words + Ring_Steps; }

// Takes the next step that no thread has taken and computes it; false when
// none is left, its slot is still in use (after waiting for it, if asked), or
// the command ends early.
bool TTable_Stream::Compute_Next_Step(bool wait_for_room) {
  std::uint32_t step = 0;
  {
    std::unique_lock lock(Mutex);
    auto ended = [&] { return Next_Step == Steps || Stopping || Error || Done; };
    if (wait_for_room) Changed.wait(lock, [&] { return ended() || Has_Room_Locked(); });
    if (ended() || !Has_Room_Locked()) return false;
    step = Next_Step++;
  }
  const std::uint32_t first = step * Step_Words;
  Source(first, std::min(Step_Words, Count - first), Words_Of(step));
  {
    const std::lock_guard lock(Mutex);
    Step_Done[step] = true;
    while (Ready_Steps < Steps && Step_Done[Ready_Steps]) ++Ready_Steps;
  }
  Changed.notify_all();
  return true;
}

void TTable_Stream::Run_Sink_Thread() noexcept {
  std::exception_ptr error;
  try {
    Hand_On_While_Computed();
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

// The words ready after word, computing ahead while they are not and a slot
// is free; word itself when the command ends early.
std::uint32_t TTable_Stream::Compute_Until_Ready(std::uint32_t word) {
  for (;;) {
    {
      std::unique_lock lock(Mutex);
      if (Next_Step == Steps || !Has_Room_Locked())
        Changed.wait(lock, [&] { return Ready_Words_Locked() > word || Stopping; });
      if (Stopping) return word;
      if (const std::uint32_t ready = Ready_Words_Locked(); ready > word) return ready;
    }
    Compute_Next_Step(false);
  }
}

void TTable_Stream::Report_Handed_On(std::uint32_t words) {
  {
    const std::lock_guard lock(Mutex);
    Handed_On = words;
  }
  Changed.notify_all();
}

// Follows the computing: each run of finished words goes on as soon as it is
// ready, in pieces that end where the ring does.
void TTable_Stream::Hand_On_While_Computed() {
  const std::uint64_t ring_words = std::uint64_t{Ring_Steps} * Step_Words;
  for (std::uint32_t word = 0; word < Count;) {
    const std::uint32_t ready = Compute_Until_Ready(word);
    if (ready == word) return;
    const auto offset = static_cast<std::uint32_t>(word % ring_words);
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(ready, word + (ring_words - offset)));
    Sink->Take(Table + offset, word, end - word);
    word = end;
    Report_Handed_On(word);
  }
  Sink->Finish();
}

void TTable_Stream::Hand_On_All() {
  if (Count > 0) Sink->Take(Table, 0, Count);
  Sink->Finish();
}

// Reports the words handed on as they go until the last; raises the sink's
// error.
void TTable_Stream::Wait_For_Sink(const TProgress& progress) {
  if (Sink_Thread.joinable()) {
    std::unique_lock lock(Mutex);
    for (std::uint32_t seen = Handed_On; !Done;) {
      Changed.wait(lock, [&] { return Done || Handed_On != seen; });
      seen = Handed_On;
      if (!progress || Done) continue;
      lock.unlock();
      progress(TTable_Step::Writing, seen, Count);
      lock.lock();
    }
    lock.unlock();
    Sink_Thread.join();
  }
  if (Error) std::rethrow_exception(Error);
  if (progress) progress(TTable_Step::Writing, Count, Count);
}

void TTable_Stream::Stop() noexcept {
  if (!Sink_Thread.joinable()) return;
  {
    const std::lock_guard lock(Mutex);
    Stopping = true;
  }
  Changed.notify_all();
  Sink_Thread.join();
}

}  // namespace planning
