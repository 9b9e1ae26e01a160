// TReplace_File on the real file system, inside a fresh temporary folder that
// is also the current directory, so that relative names are exercised.

#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.hpp"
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

}  // namespace
