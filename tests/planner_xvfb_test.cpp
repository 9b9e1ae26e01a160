// The planner as a person sees it, on a virtual X display: started with
// options, it plans; Ctrl+S then writes the bytes that quarnel-cli's plan
// write writes with the same options.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli_program.hpp"

namespace {

TEST(PlannerOnX, CtrlSWritesWhatPlanWriteWrites) {
  const tests::TTemp_Folder folder(true);
  const std::string options =
      "--clock-rate 12e9 --tone 1.4e9 --tone 1.1e9 --step 64 --min-size 320 --format bin --file-name";
  // The xcb platform, whatever the tests around it run on.
  std::vector<std::string> words = {"-u", "QT_QPA_PLATFORM",       XVFB_RUN,       "-a",
                                    "-s", "-screen 0 1280x800x24", PLANNER_DRIVER, "write"};
  for (const auto& word : tests::Words(options + " planner.bin")) words.push_back(word);
  ASSERT_EQ(tests::Run_Program("/usr/bin/env", words, "planner.txt", "planner_err.txt"), 0)
      << tests::Read_File("planner_err.txt");
  EXPECT_EQ(tests::Read_File("planner.txt").rfind("Wrote ", 0), 0U) << tests::Read_File("planner.txt");
  ASSERT_EQ(tests::Run_Cli_Program(options + " cli.bin plan write", "out.txt", "err.txt"), 0)
      << tests::Read_File("err.txt");
  EXPECT_EQ(tests::Read_File("planner.bin"), tests::Read_File("cli.bin"));
  EXPECT_FALSE(tests::Read_File("cli.bin").empty());
}

}  // namespace
