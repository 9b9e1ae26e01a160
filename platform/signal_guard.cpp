#include "platform/signal_guard.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The handler may run at any instruction of any thread, so it reads only these
// fixed slots: a slot is Armed once its folder and name are complete.
enum TSlot_State : int { Free, Claimed, Armed };

struct TSlot {
  std::atomic<int> State{Free};
  int Folder = -1;
  std::array<char, Max_Armed_Name + 1> Name{};
};

// More files than a program writes at once; Arm refuses beyond that.
constexpr std::size_t Slot_Count = 64;
std::array<TSlot, Slot_Count> Slots;
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slots");

constexpr std::array<int, 3> Ending_Signals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 2> Ignored_Signals = {SIGXFSZ, SIGPIPE};
constexpr std::size_t Signal_Count = Ending_Signals.size() + Ignored_Signals.size();

// Guards are made and dropped on ordinary threads; the count and the former
// actions are never touched by the handler.
std::mutex Guard_Mutex;
int Guard_Count = 0;
std::array<int, Signal_Count> Changed_Signals{};
std::array<struct sigaction, Signal_Count> Former_Actions{};
std::size_t Changed_Count = 0;

// While Hold_Count is above zero, the handler notes its signal in Held_Signal
// and returns; the thread that ends the hold raises it again.
std::atomic<int> Hold_Count{0};
std::atomic<int> Held_Signal{0};

// Written to stderr, when set, by a signal that ends the process.
std::array<char, 4352> Ending_Note{};  // room for a path of PATH_MAX bytes and a sentence
std::atomic<std::size_t> Ending_Note_Length{0};

// Only async-signal-safe calls: write, unlinkat, sigaction, raise.
void Remove_Armed_And_End(int signal) {
  const int saved_errno = errno;  // a held signal returns into the interrupted code
  Held_Signal.store(signal);
  // Whichever of this handler and the hold's end takes the signal ends the process.
  if (Hold_Count.load() > 0 || (signal = Held_Signal.exchange(0)) == 0) {
    errno = saved_errno;
    return;
  }
  if (const std::size_t length = Ending_Note_Length.load(); length > 0) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, Ending_Note.data(), length);
  }
  for (const TSlot& slot : Slots)
    if (slot.State.load(std::memory_order_acquire) == Armed) unlinkat(slot.Folder, slot.Name.data(), 0);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  // The signal stays blocked until the handler returns, and is then delivered
  // with its default action: the process ends as it would have without us.
  raise(signal);
}

// Sets handler for signal where the current action is the default one: an
// ignored SIGHUP (nohup) or a program's own handler stays as it is.
void Replace_Default(int signal, void (*handler)(int)) {
  struct sigaction former {};
  if (sigaction(signal, nullptr, &former) != 0 || former.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(signal, &action, nullptr) != 0) return;
  Changed_Signals[Changed_Count] = signal;
  Former_Actions[Changed_Count] = former;
  ++Changed_Count;
}

void Install() {
  for (const int signal : Ending_Signals) Replace_Default(signal, Remove_Armed_And_End);
  for (const int signal : Ignored_Signals) Replace_Default(signal, SIG_IGN);
}

void Restore() {
  for (std::size_t k = 0; k < Changed_Count; ++k) sigaction(Changed_Signals[k], &Former_Actions[k], nullptr);
  Changed_Count = 0;
}

}  // namespace

TSignal_Guard::TSignal_Guard() {
  const std::lock_guard lock(Guard_Mutex);
  if (Guard_Count++ == 0) Install();
}

TSignal_Guard::~TSignal_Guard() {
  Disarm();
  const std::lock_guard lock(Guard_Mutex);
  if (--Guard_Count == 0) Restore();
}

bool TSignal_Guard::Arm(int folder, std::string_view name) noexcept {
  if (name.size() > Max_Armed_Name) return false;
  if (Slot < 0) {
    for (std::size_t k = 0; k < Slot_Count && Slot < 0; ++k) {
      int expected = Free;
      if (Slots[k].State.compare_exchange_strong(expected, Claimed)) Slot = static_cast<int>(k);
    }
    if (Slot < 0) return false;
  }
  TSlot& slot = Slots[static_cast<std::size_t>(Slot)];
  slot.State.store(Claimed, std::memory_order_release);
  slot.Folder = folder;
  std::memcpy(slot.Name.data(), name.data(), name.size());
  slot.Name[name.size()] = '\0';
  slot.State.store(Armed, std::memory_order_release);
  return true;
}

void TSignal_Guard::Disarm() noexcept {
  if (Slot < 0) return;
  Slots[static_cast<std::size_t>(Slot)].State.store(Free, std::memory_order_release);
  Slot = -1;
}

TEnding_Signals_Blocked::TEnding_Signals_Blocked() noexcept {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : Ending_Signals) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, &Former);
}

TEnding_Signals_Blocked::~TEnding_Signals_Blocked() { pthread_sigmask(SIG_SETMASK, &Former, nullptr); }

TEnding_Signals_Held::TEnding_Signals_Held() noexcept { Hold_Count.fetch_add(1); }

// A signal pending for this thread arrives when the mask is restored; one that
// another thread's handler noted is raised here. Either ends the process in
// the handler, now that nothing holds it back.
void TEnding_Signals_Held::Release(std::string_view note) noexcept {
  if (!Blocked) return;
  std::size_t length = 0;
  if (!note.empty()) {
    const std::string_view program = program_invocation_short_name;
    for (const std::string_view part : {program, std::string_view(": "), note, std::string_view("\n")}) {
      const std::size_t taken = std::min(part.size(), Ending_Note.size() - length);
      std::memcpy(Ending_Note.data() + length, part.data(), taken);
      length += taken;
    }
  }
  Ending_Note_Length.store(length);
  Hold_Count.fetch_sub(1);
  Blocked.reset();
  if (Hold_Count.load() == 0) {
    if (const int held = Held_Signal.exchange(0); held != 0) raise(held);
  }
  Ending_Note_Length.store(0);
}

}  // namespace platform
