// TReplace_File on the real file system, inside a fresh temporary folder that
// is also the current directory, so that relative names are exercised.

#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.hpp"
#include "platform/signal_guard.hpp"
#include "tests/child_process.hpp"
#include "tests/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using tests::Entries;

constexpr std::string_view Old_Content = "old content, longer than the new one\r\n";

class ReplaceFile : public testing::Test {
protected:
  void SetUp() override {
    tests::Write_File("old.txt", Old_Content);
    fs::create_directory("folder");
  }
  tests::TTemp_Folder Folder{true};
};

void Write_And_Commit(const std::string& name, std::string_view content) {
  platform::TReplace_File file(name);
  file.Write(content.data(), content.size());
  file.Commit();
}

struct TCreate_Failure {
  const char* Name;
  std::string File_Name;
  const char* System_Text;
};

const std::vector<TCreate_Failure> Create_Failures = {
    {"EmptyName", "", "No such file or directory"},
    {"MissingFolder", "missing/table.txt", "No such file or directory"},
    {"FolderName", "folder", "Is a directory"},
    {"FolderNameWithSlash", "folder/", "Is a directory"},
    {"NewNameWithSlash", "new.txt/", "Is a directory"},
    {"FileNameWithSlash", "old.txt/", "Is a directory"},
    {"FileAsFolder", "old.txt/table.txt", "Not a directory"},
    {"CurrentFolder", ".", "Is a directory"},
    {"LinkLoop", "loop-a", "Too many levels of symbolic links"},
    {"LinkToFolder", "folder-link", "Is a directory"},
    {"NameTooLong", std::string(300, 'n'), "File name too long"},
};

class ReplaceFileCreate : public ReplaceFile, public testing::WithParamInterface<TCreate_Failure> {};

TEST_P(ReplaceFileCreate, FailsAsOpeningTheNameWouldAndLeavesEverything) {
  const auto& row = GetParam();
  fs::create_symlink("loop-b", "loop-a");
  fs::create_symlink("loop-a", "loop-b");
  fs::create_symlink("folder", "folder-link");
  const auto before = Entries(".");
  try {
    platform::TReplace_File file(row.File_Name);
    FAIL() << "created";
  } catch (const platform::EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Unable to create file \"" + row.File_Name + "\": " + row.System_Text);
  }
  // These all fail, so asking the system itself changes nothing and tells the
  // error that creating the file in place would give.
  errno = 0;
  EXPECT_EQ(open(row.File_Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), -1);
  EXPECT_STREQ(strerror(errno), row.System_Text);
  EXPECT_EQ(Entries("."), before);
  EXPECT_EQ(tests::Read_File("old.txt"), Old_Content);
}

INSTANTIATE_TEST_SUITE_P(Failures, ReplaceFileCreate, testing::ValuesIn(Create_Failures),
                         [](const auto& row) { return std::string(row.param.Name); });

using tests::Failure_Unprivileged;

// The rename needs only the folder's permission; the file's own must still be
// honoured, as when the file itself was opened for writing.
TEST_F(ReplaceFile, ReadOnlyFileRefuses) {
  fs::permissions("old.txt", fs::perms(0444));
  EXPECT_EQ(Failure_Unprivileged([] { platform::TReplace_File file("old.txt"); }),
            "Unable to create file \"old.txt\": Permission denied");
  EXPECT_EQ(tests::Read_File("old.txt"), Old_Content);
  EXPECT_EQ(Entries("."), (std::set<std::string>{"folder", "old.txt"}));
}

TEST_F(ReplaceFile, ReadOnlyFolderRefuses) {
  fs::permissions("folder", fs::perms(0555));
  EXPECT_EQ(Failure_Unprivileged([] { platform::TReplace_File file("folder/new.txt"); }),
            "Unable to create file \"folder/new.txt\": Permission denied");
  EXPECT_TRUE(fs::is_empty("folder"));
}

TEST_F(ReplaceFile, ReplacesOnlyAtCommit) {
  const auto before = Entries(".");
  platform::TReplace_File file("old.txt");
  file.Write("new\r\n", 5);
  EXPECT_EQ(tests::Read_File("old.txt"), Old_Content);
  file.Commit();
  EXPECT_EQ(tests::Read_File("old.txt"), "new\r\n");
  EXPECT_EQ(Entries("."), before);
}

TEST_F(ReplaceFile, DroppedUncommittedLeavesNoTrace) {
  const auto before = Entries(".");
  {
    platform::TReplace_File replaced("old.txt");
    replaced.Write("new\r\n", 5);
    platform::TReplace_File created("new.txt");
  }
  EXPECT_EQ(Entries("."), before);
  EXPECT_EQ(tests::Read_File("old.txt"), Old_Content);
}

TEST_F(ReplaceFile, KeepsPermissionBitsOfAnExistingFile) {
  fs::permissions("old.txt", fs::perms(0640));
  Write_And_Commit("old.txt", "new\r\n");
  EXPECT_EQ(fs::status("old.txt").permissions(), fs::perms(0640));
}

TEST_F(ReplaceFile, NewFileHasTheModeOfAnyNewFile) {
  const mode_t former = umask(027);
  Write_And_Commit("new.txt", "new\r\n");
  umask(former);
  EXPECT_EQ(fs::status("new.txt").permissions(), fs::perms(0640));
}

TEST_F(ReplaceFile, ReplacesTheFileAtTheEndOfALinkChain) {
  fs::create_directory("data");
  tests::Write_File("data/target.txt", Old_Content);
  fs::create_symlink("target.txt", "data/link");  // relative to the link's folder
  fs::create_symlink("data/link", "outer");
  Write_And_Commit("outer", "new\r\n");
  EXPECT_EQ(fs::read_symlink("outer"), "data/link");
  EXPECT_EQ(fs::read_symlink("data/link"), "target.txt");
  EXPECT_EQ(tests::Read_File("data/target.txt"), "new\r\n");
  EXPECT_EQ(Entries("."), (std::set<std::string>{"data", "folder", "old.txt", "outer"}));
}

TEST_F(ReplaceFile, DanglingLinkCreatesItsTarget) {
  fs::create_symlink("folder/made.txt", "dangling");
  Write_And_Commit("dangling", "new\r\n");
  EXPECT_TRUE(fs::is_symlink("dangling"));
  EXPECT_EQ(tests::Read_File("folder/made.txt"), "new\r\n");
}

TEST_F(ReplaceFile, AbsoluteNameOutsideTheCurrentFolder) {
  const std::string name = (fs::current_path() / "folder" / "abs.txt").string();
  Write_And_Commit(name, "new\r\n");
  EXPECT_EQ(tests::Read_File("folder/abs.txt"), "new\r\n");
  EXPECT_EQ(tests::Entries("folder"), (std::set<std::string>{"abs.txt"}));
}

// A device cannot be renamed over; it is written in place, and a failed write
// sticks: the commit refuses too.
TEST_F(ReplaceFile, FailedWriteToADeviceSticks) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  platform::TReplace_File file("/dev/full");
  try {
    file.Write("x", 1);
    FAIL() << "written";
  } catch (const platform::EWriteError& error) {
    EXPECT_EQ(error.Message(), "Stream write error");
  }
  EXPECT_THROW(file.Commit(), platform::EWriteError);
}

// A name that replacing would destroy or cannot write: a socket fails as
// open() fails on it, and a block device (a disk) is refused outright.
TEST_F(ReplaceFile, SocketAndBlockDeviceRefuse) {
  const int socket_end = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(bind(socket_end, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const bool block_made = mknod("disk", S_IFBLK | 0600, makedev(7, 0)) == 0;  // as a loop device
  for (const auto& [name, text] :
       {std::pair{"socket", "No such device or address"}, std::pair{"disk", "Operation not supported"}}) {
    if (std::string_view(name) == "disk" && !block_made) continue;
    try {
      platform::TReplace_File file(name);
      ADD_FAILURE() << "opened " << name;
    } catch (const platform::EFCreateError& error) {
      EXPECT_EQ(error.Message(), std::string("Unable to create file \"") + name + "\": " + text);
    }
  }
  close(socket_end);
  EXPECT_TRUE(fs::is_socket("socket"));
  if (block_made) {
    EXPECT_TRUE(fs::is_block_file("disk"));
  }
}

// Until the commit, nobody else may open the new file: a descriptor opened
// then would outlive the mode it gets.
TEST_F(ReplaceFile, NewFileIsPrivateUntilTheCommit) {
  fs::permissions("old.txt", fs::perms(0644));
  platform::TReplace_File file("old.txt");
  file.Write("new\r\n", 5);
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().filename().string().starts_with(".quarnel-")) {
      EXPECT_EQ(entry.status().permissions(), fs::perms(0600));
    }
  }
  file.Commit();
  EXPECT_EQ(fs::status("old.txt").permissions(), fs::perms(0644));
}

// A file written in place is truncated at the first write, not when it is
// opened: a command that fails or is dropped before it writes leaves it whole.
TEST_F(ReplaceFile, FileWrittenInPlaceIsTruncatedAtTheFirstWrite) {
  fs::create_hard_link("old.txt", "link.txt");
  { platform::TReplace_File dropped("old.txt"); }
  EXPECT_EQ(tests::Read_File("link.txt"), Old_Content);
  Write_And_Commit("old.txt", "");
  EXPECT_EQ(tests::Read_File("link.txt"), "");
}

// The handlers are the file's only while it is open; an ignored SIGHUP (as
// under nohup) stays ignored.
TEST_F(ReplaceFile, SignalsAreTakenOnlyWhileAFileIsOpen) {
  constexpr std::array<int, 5> Signals = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE};
  std::array<struct sigaction, Signals.size()> former{};
  for (std::size_t k = 0; k < Signals.size(); ++k) sigaction(Signals[k], nullptr, &former[k]);
  for (const int signal : Signals) std::signal(signal, signal == SIGHUP ? SIG_IGN : SIG_DFL);
  const auto handler = [](int signal) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
  };
  {
    platform::TReplace_File file("new.txt");
    for (const int signal : {SIGINT, SIGTERM}) {
      EXPECT_NE(handler(signal), SIG_DFL) << signal;
      EXPECT_NE(handler(signal), SIG_IGN) << signal;
    }
    for (const int signal : {SIGHUP, SIGXFSZ, SIGPIPE}) EXPECT_EQ(handler(signal), SIG_IGN) << signal;
  }
  for (const int signal : Signals) EXPECT_EQ(handler(signal), signal == SIGHUP ? SIG_IGN : SIG_DFL) << signal;
  for (std::size_t k = 0; k < Signals.size(); ++k) sigaction(Signals[k], &former[k], nullptr);
}

// The one new file that a TReplace_File left in folder, or "".
std::string Left_New_File(const char* folder) {
  for (const auto& name : Entries(folder))
    if (name.starts_with(".quarnel-")) return name;
  return "";
}

// The folder stops taking removals while the new file is written (its owner
// takes its write permission away): the rename is refused, the table is
// copied over the file, and the new file, which cannot be removed, is noted.
TEST_F(ReplaceFile, NewFileThatCannotBeRemovedIsNoted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a user whose folder changes";
  constexpr uid_t Nobody = 65534;
  fs::permissions(".", fs::perms::all);
  fs::permissions("folder", fs::perms::all);
  tests::Write_File("folder/table.txt", Old_Content);
  ASSERT_EQ(chown("folder/table.txt", Nobody, Nobody), 0);
  tests::TChild child = tests::Start_Child([](int report) {
    if (setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(3);
    // The innermost collector takes the note, and only it.
    platform::TLeftover_Notes outer;
    std::vector<std::string> notes;
    {
      platform::TLeftover_Notes leftovers;
      platform::TReplace_File file("folder/table.txt");
      file.Write("new\r\n", 5);
      tests::Report(report);
      while (access("folder", W_OK) == 0) usleep(1000);
      file.Commit();
      notes = leftovers.Take();
    }
    for (auto& note : outer.Take()) notes.push_back("outer: " + note);
    throw platform::Exception(notes.size() == 1 ? notes[0] : std::to_string(notes.size()) + " notes");
  });
  const bool reported = tests::Wait_Report(child);
  fs::permissions("folder", fs::perms(0555));
  int status = 0;
  const std::string message = tests::Finish_Child(child, status);
  fs::permissions("folder", fs::perms::all);
  EXPECT_TRUE(reported);
  const std::string left = Left_New_File("folder");
  EXPECT_EQ(message, "the temporary file \"folder/" + left + "\" could not be removed: Permission denied");
  EXPECT_EQ(tests::Read_File("folder/table.txt"), "new\r\n");
  EXPECT_EQ(Entries("folder"), (std::set<std::string>{left, "table.txt"}));
}

struct THold_Row {
  const char* Name;
  bool Other_Thread;  // the signal reaches a thread that does not hold it back
};

const std::vector<THold_Row> Holds = {{"HoldingThread", false}, {"OtherThread", true}};

class SignalHeld : public ReplaceFile, public testing::WithParamInterface<THold_Row> {};

// A SIGTERM during the hold waits for its end; then it removes the armed file
// and ends the process as SIGTERM does, after the note on stderr.
TEST_P(SignalHeld, EndsTheProcessOnlyAtTheRelease) {
  const bool other_thread = GetParam().Other_Thread;
  tests::Write_File("armed", "");
  tests::TChild child = tests::Start_Child([&](int report) {
    const int errors = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) _exit(3);
    platform::TSignal_Guard guard;
    const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!guard.Arm(folder, "armed")) _exit(3);
    platform::TEnding_Signals_Held held;
    if (other_thread) {
      // The helper starts with the hold's mask: its own signal waits until it
      // waits with none, and its handler takes it there.
      std::thread helper([] {
        raise(SIGTERM);
        sigset_t none;
        sigemptyset(&none);
        sigsuspend(&none);
      });
      helper.join();
    } else {
      kill(getpid(), SIGTERM);
    }
    tests::Report(report);
    held.Release("the note");
    _exit(4);
  });
  const bool reported = tests::Wait_Report(child);
  int status = 0;
  tests::Finish_Child(child, status);
  EXPECT_TRUE(reported) << "ended during the hold";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_FALSE(fs::exists("armed"));
  EXPECT_EQ(tests::Read_File("errors.txt"), std::string(program_invocation_short_name) + ": the note\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, SignalHeld, testing::ValuesIn(Holds),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
