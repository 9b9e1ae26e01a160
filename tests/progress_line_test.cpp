// The progress line of quarnel-cli: its text, when it shows, and the command
// line on a terminal and off one.

#include "app/progress_line.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/child_process.hpp"
#include "tests/cli_program.hpp"
#include "tests/temp_folder.hpp"

namespace {

using planning::TTable_Step;

struct TText_Row {
  const char* Name;
  TTable_Step Step;
  std::uint32_t Done;
  std::uint32_t Total;
  double Seconds;
  char Decimal_Separator;
  const char* Text;
};

const std::vector<TText_Row> Texts = {
    {"Start", TTable_Step::Computing, 0, 60'000'000, 0.0, '.', "computing 0 of 60000000 words (0.0%)"},
    {"Halfway", TTable_Step::Writing, 30'000'000, 60'000'000, 0.5, '.',
     "writing 30000000 of 60000000 words (50.0%), 60.0 M words/s"},
    {"Largest", TTable_Step::Computing, 2'147'483'647, 2'147'483'647, 20.0, '.',
     "computing 2147483647 of 2147483647 words (100.0%), 107.4 M words/s"},
    // The percent and the rate follow the decimal separator, as the fields do.
    {"Comma", TTable_Step::Computing, 32'460'000, 60'000'000, 0.3, ',',
     "computing 32460000 of 60000000 words (54,1%), 108,2 M words/s"},
    {"CommaAtTheEnd", TTable_Step::Writing, 60'000'000, 60'000'000, 1.0, ',',
     "writing 60000000 of 60000000 words (100,0%), 60,0 M words/s"},
    // A plan's search counts sizes; its measuring, the words of its tables.
    {"Searching", TTable_Step::Searching, 1'048'576, 470'000'000, 0.5, '.',
     "searching 1048576 of 470000000 sizes (0.2%), 2.1 M sizes/s"},
    {"Measuring", TTable_Step::Measuring, 8'388'608, 100'663'296, 2.0, '.',
     "measuring 8388608 of 100663296 words (8.3%), 4.2 M words/s"},
    // The lowest-crest search counts its steps, and shows no rate.
    {"Phasing", TTable_Step::Phasing, 1'200, 2'750, 0.5, ',', "phasing 1200 of 2750 steps (43,6%)"},
};

class ProgressText : public testing::TestWithParam<TText_Row> {};

TEST_P(ProgressText, ShowsStepWordsPercentAndRate) {
  const TText_Row& row = GetParam();
  EXPECT_EQ(app::Progress_Text(row.Step, row.Done, row.Total, row.Seconds, row.Decimal_Separator), row.Text);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgressText, testing::ValuesIn(Texts),
                         [](const auto& row) { return std::string(row.param.Name); });

// What a line draws into a memory stream.
class ProgressLine : public testing::Test {
protected:
  ~ProgressLine() override {
    std::fclose(Stream);
    std::free(Buffer);
  }
  std::string Drawn() {
    std::fflush(Stream);
    return {Buffer, Size};
  }
  char* Buffer = nullptr;
  std::size_t Size = 0;
  std::FILE* Stream = open_memstream(&Buffer, &Size);
};

TEST_F(ProgressLine, SilentUpToTheLimit) {
  app::TProgress_Line line(Stream, '.');
  line.Update(TTable_Step::Computing, 0, app::Progress_Min_Words);
  line.Update(TTable_Step::Writing, app::Progress_Min_Words, app::Progress_Min_Words);
  line.Erase();
  EXPECT_EQ(Drawn(), "");
}

// The lowest-crest search takes seconds for a few thousand steps: drawn.
TEST_F(ProgressLine, DrawsThePhasingOfFewSteps) {
  app::TProgress_Line line(Stream, '.');
  line.Update(TTable_Step::Phasing, 0, 2'750);
  line.Erase();
  EXPECT_EQ(Drawn(), "\rphasing 0 of 2750 steps (0.0%)\033[K\r\033[K");
}

// The first report of each step draws at once; the erasure leaves the cursor
// at the start of an empty line.
TEST_F(ProgressLine, DrawsEachStepAndErases) {
  app::TProgress_Line line(Stream, '.');
  const std::string computing = "\rcomputing 0 of 50000001 words (0.0%)\033[K";
  const std::string writing = "\rwriting 0 of 50000001 words (0.0%)\033[K";
  line.Update(TTable_Step::Computing, 0, app::Progress_Min_Words + 1);
  EXPECT_EQ(Drawn(), computing);
  line.Update(TTable_Step::Writing, 0, app::Progress_Min_Words + 1);
  EXPECT_EQ(Drawn(), computing + writing);
  line.Erase();
  EXPECT_EQ(Drawn(), computing + writing + "\r\033[K");
}

const std::vector<std::string> Large_Table = {"--divisor",   "7.5",       "--memory-size", "50000128",
                                              "--file-name", "/dev/null", "write"};

std::string Fields_Of_Large_Table() {
  return "Clock_Rate: 1.500e9\nSine_Freq: 200.0e6\nDivisor: 7.5\nMin_Memory_Size: 50000128\n"
         "Error_Picoseconds: TBD\nPPM: TBD\nFile_Name: /dev/null\n";
}

// Runs quarnel-cli on arguments with stderr on a terminal and stdout into
// out.txt; returns what the terminal showed, status how the program ended.
std::string Shown_On_A_Terminal(const std::vector<std::string>& arguments, int& status) {
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    std::vector<std::string> words = tests::Cli_Words(arguments);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv.front(), argv.data());
    _exit(127);
  }
  if (child < 0) return "no child";
  std::string shown;
  char buffer[4096];
  // Reading the terminal ends with EIO once the child has gone.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
  close(terminal);
  waitpid(child, &status, 0);
  return shown;
}

// On a terminal the line shows and is erased; stdout holds just the fields.
TEST(ProgressLineCli, ShowsOnATerminal) {
  const tests::TTemp_Folder folder(true);
  int status = 0;
  const std::string shown = Shown_On_A_Terminal(Large_Table, status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(shown.rfind("\rcomputing 0 of 50000128 words (0.0%)\033[K", 0), 0u) << shown;
  EXPECT_NE(shown.find("\rwriting "), std::string::npos);
  EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
  EXPECT_EQ(tests::Read_File("out.txt"), Fields_Of_Large_Table());
}

// The line takes the decimal separator that the fields take.
TEST(ProgressLineCli, FollowsTheDecimalSeparator) {
  const tests::TTemp_Folder folder(true);
  int status = 0;
  const std::string shown =
      Shown_On_A_Terminal({"--decimal-separator", ",", "--clock-rate", "1,5e9", "--divisor", "7,5", "--memory-size",
                           "50000128", "--file-name", "/dev/null", "write"},
                          status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(shown.rfind("\rcomputing 0 of 50000128 words (0,0%)\033[K", 0), 0u) << shown;
  EXPECT_EQ(shown.find('.'), std::string::npos) << shown;
}

// Off a terminal, scripts and logs see what they always saw.
TEST(ProgressLineCli, SilentOffATerminal) {
  const tests::TTemp_Folder folder(true);
  EXPECT_EQ(tests::Run_Cli_Program(Large_Table, "out.txt", "err.txt"), 0);
  EXPECT_EQ(tests::Read_File("err.txt"), "");
  EXPECT_EQ(tests::Read_File("out.txt"), Fields_Of_Large_Table());
}

}  // namespace
