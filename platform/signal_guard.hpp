#pragma once
// Temporary files removed when a signal ends the process. While a TSignal_Guard
// lives, SIGINT, SIGTERM and SIGHUP (where they would end the process anyway)
// first remove every armed file and then end the process as the signal itself
// would, with the usual exit status; SIGXFSZ and SIGPIPE are ignored, so that a
// write beyond the file size limit or into a pipe that nobody reads any more
// fails as an ordinary write error instead of ending the process unseen.

#include <csignal>
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// The longest name Arm takes; the handler cannot allocate, so names are copied
// into fixed slots in advance.
inline constexpr std::size_t Max_Armed_Name = 31;

class TSignal_Guard {
public:
  TSignal_Guard();
  ~TSignal_Guard();
  TSignal_Guard(const TSignal_Guard&) = delete;
  TSignal_Guard& operator=(const TSignal_Guard&) = delete;

  // Arms the removal of name (at most Max_Armed_Name bytes) in the folder held
  // open as folder, in place of any name armed before. False when every slot of
  // the process is taken.
  bool Arm(int folder, std::string_view name) noexcept;
  // After this the name is left alone.
  void Disarm() noexcept;

private:
  int Slot = -1;
};

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread while it lives. A
// thread started meanwhile keeps them blocked, so that they reach the thread
// that started it rather than a helper that may be ending (a sanitizer's
// handler can lose a signal that arrives in a thread about to end).
class TEnding_Signals_Blocked {
public:
  TEnding_Signals_Blocked() noexcept;
  ~TEnding_Signals_Blocked();
  TEnding_Signals_Blocked(const TEnding_Signals_Blocked&) = delete;
  TEnding_Signals_Blocked& operator=(const TEnding_Signals_Blocked&) = delete;

private:
  sigset_t Former{};
};

// Holds SIGINT, SIGTERM and SIGHUP back from the whole process while it lives,
// for a step that must not be cut short (a file being overwritten): they are
// blocked in the calling thread, and the guard's handler, should one reach
// another thread, only notes it. Release (or the end of the object) lets a
// signal held back end the process as it would have, armed files removed.
class TEnding_Signals_Held {
public:
  TEnding_Signals_Held() noexcept;
  ~TEnding_Signals_Held() { Release(); }
  TEnding_Signals_Held(const TEnding_Signals_Held&) = delete;
  TEnding_Signals_Held& operator=(const TEnding_Signals_Held&) = delete;

  // note, when given, goes to stderr after the program's name if a signal held
  // back ends the process now: the user's only word of what it leaves.
  void Release(std::string_view note = {}) noexcept;

private:
  std::optional<TEnding_Signals_Blocked> Blocked{std::in_place};  // none once released
};

}  // namespace platform
