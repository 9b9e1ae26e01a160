#pragma once
// The program from start to end: settings, application, window, event loop.

namespace app {

// An error that escapes start-up before the event loop runs ends the process so.
inline constexpr int Start_Up_Error_Exit_Code = 217;

// Runs the program; returns the process exit code. executable_path is argv[0].
int Run_Program(char* executable_path);

}  // namespace app
