#pragma once
// The error display: every error that leaves an event handler, or start-up,
// ends here. It shows the OK/Abort dialog, or ends the program.

#include <new>
#include <string>
#include <string_view>

#include "platform/errors.hpp"

class QWidget;

namespace app {

// The title derived from the executable's path: the part after the last '\\',
// '/' or ':', up to but not including its last '.'.
//   "/opt/bin/quarnel" -> "quarnel", "C:\\x\\planner.exe" -> "planner"
std::string Application_Title(std::string_view executable_path);

// The dialog text for message M: M ("." appended unless M is empty or ends with
// one), "\r\n\r\n", the OK line, "\r\n", the Abort line.
std::string Error_Text(std::string_view message);

// Shows the dialog, modal and owned by owner (none before the window exists).
// OK, Escape and the close button return; Abort ends the program. An error
// arriving while a dialog is open, or after Abort, ends the program unseen.
void Show_Error(QWidget* owner, std::string_view message);

// True once the program is ending: the event loop has been told to exit 0.
bool Program_Ending() noexcept;

// Runs an event handler and shows whatever error leaves it. Every slot goes
// through here: an exception crossing Qt's event loop would abort the process,
// and Debian's Qt is built without the unwind tables to catch it further out.
template <class THandler>
void Dispatch(QWidget* owner, THandler&& handler) noexcept {
  try {
    handler();
  } catch (const platform::Exception& error) {
    Show_Error(owner, error.Message());
  } catch (const std::bad_alloc&) {
    // The standard library's form of running out of memory.
    Show_Error(owner, platform::EOutOfMemory().Message());
  } catch (const std::exception& error) {
    Show_Error(owner, error.what());
  }
}

}  // namespace app
