#pragma once
// The planner as it starts: the command line read, the window shown and the
// event loop run; returns the exit code (2 for a usage error).

namespace planner {

int Run_Planner(int argc, char** argv);

}  // namespace planner
