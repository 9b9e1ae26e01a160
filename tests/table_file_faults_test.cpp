// Faults around the table file: names at the system's length limits, names
// that cannot be a file, links into missing folders, a folder that goes away
// before the rename, a file system that fills up, signals, special files and
// files that cannot be replaced. In every case the error and its message, no
// temporary file left and the former file intact, or the table written in place.

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "planning/sine_table.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"
#include "table_formats/table_formats.hpp"
#include "tests/child_process.hpp"
#include "tests/sanitizer.hpp"
#include "tests/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using planning::TField;
using tests::Entries;

constexpr std::string_view Old_Content = "old table\r\n";
constexpr std::size_t Table_Bytes = 8960;  // divisor 7.5, 1920 lines
// Lines 0 to 14 of divisor 7.5; 1920 lines repeat them 128 times.
constexpr std::string_view Run_7_5 =
    "256\r\n446\r\n510\r\n406\r\n203\r\n35\r\n13\r\n152\r\n360\r\n499\r\n477\r\n309\r\n106\r\n2\r\n66\r\n";
// Several megabytes of text: far more than a pipe holds or one write takes.
constexpr const char* Large_Size = "1000000";

std::string Table_Text() {
  std::string text;
  for (int k = 0; k < 128; ++k) text += Run_7_5;
  return text;
}

// Divisor 7.500000 and 1920 lines; the current folder holds table.txt with
// Old_Content.
class TableFileFaults : public testing::Test {
protected:
  TableFileFaults() {
    number_text::Set_Number_Format({'.', ','});
    tests::Write_File("table.txt", Old_Content);
    Fields.Replace_Text(TField::Divisor_Edit, "7.500000");
    Fields.Replace_Text(TField::Min_Memory_Size_Edit, "1920");
  }

  // The message of the EFCreateError that writing to name raises, or "".
  std::string Create_Failure(const std::string& name) {
    Fields.Replace_Text(TField::File_Name_Edit, name);
    try {
      table_formats::Write_Sinewave(Fields);
    } catch (const platform::EFCreateError& error) {
      return error.Message();
    }
    return "";
  }

  tests::TTemp_Folder Folder{true};
  planning::TMemory_Fields Fields;
};

struct TName_Row {
  const char* Name;
  std::string File_Name;
  const char* Link_Text;  // when set, File_Name is made a symbolic link to it first
  const char* System_Text;
};

const std::vector<TName_Row> Bad_Names = {
    // NAME_MAX is 255 bytes on Linux file systems.
    {"NameOf256Bytes", std::string(256, 'n'), nullptr, "File name too long"},
    // The former file's own name, reached by a path longer than PATH_MAX.
    {"PathBeyondPathMax",
     [] {
       std::string path;
       while (path.size() < 4100) path += "./";
       return path + "table.txt";
     }(),
     nullptr, "File name too long"},
    {"FormerFileWithTrailingSlash", "table.txt/", nullptr, "Is a directory"},
    {"LinkIntoMissingFolder", "link", "missing/table.txt", "No such file or directory"},
    {"LinkIntoMissingAbsoluteFolder", "link", "/nonexistent-quarnel-folder/table.txt", "No such file or directory"},
};

class TableFileBadName : public TableFileFaults, public testing::WithParamInterface<TName_Row> {};

TEST_P(TableFileBadName, RaisesTheCreateErrorAndLeavesEverything) {
  const TName_Row& row = GetParam();
  std::set<std::string> before = Entries(".");
  if (row.Link_Text != nullptr) {
    fs::create_symlink(row.Link_Text, row.File_Name);
    before.insert(row.File_Name);
  }
  EXPECT_EQ(Create_Failure(row.File_Name), "Unable to create file \"" + row.File_Name + "\": " + row.System_Text);
  EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
  EXPECT_EQ(Entries("."), before);
  if (row.Link_Text != nullptr) {
    EXPECT_TRUE(fs::is_symlink(row.File_Name));
    EXPECT_EQ(fs::read_symlink(row.File_Name), row.Link_Text);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, TableFileBadName, testing::ValuesIn(Bad_Names),
                         [](const auto& row) { return std::string(row.param.Name); });

// open() refuses to create a file through a link whose text names a folder
// ("missing/"), with EISDIR.
TEST_F(TableFileFaults, LinkToMissingFolderFailsAsOpenWould) {
  fs::create_symlink("missing/", "link");
  EXPECT_EQ(Create_Failure("link"), "Unable to create file \"link\": Is a directory");
  EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
  EXPECT_EQ(Entries("."), (std::set<std::string>{"link", "table.txt"}));
}

// The longest name a folder entry can have still works: the temporary file's
// own name is short.
TEST_F(TableFileFaults, NameOf255BytesIsWritten) {
  const std::string name(255, 'n');
  EXPECT_EQ(Create_Failure(name), "");
  EXPECT_EQ(fs::file_size(name), Table_Bytes);
  EXPECT_EQ(Entries("."), (std::set<std::string>{"table.txt", name}));
}

// Between the table build and the rename the folder goes away with the
// temporary file in it: the rename fails with the name the user gave.
TEST_F(TableFileFaults, FolderRemovedBeforeTheRename) {
  fs::create_directory("out");
  tests::Write_File("out/table.txt", Old_Content);
  {
    platform::TReplace_File file("out/table.txt");
    file.Write("256\r\n", 5);
    fs::remove_all("out");
    try {
      file.Commit();
      ADD_FAILURE() << "committed into a removed folder";
    } catch (const platform::EFCreateError& error) {
      EXPECT_EQ(error.Message(), "Unable to create file \"out/table.txt\": No such file or directory");
    }
  }
  EXPECT_EQ(Entries("."), std::set<std::string>{"table.txt"});
}

// The folder is renamed away instead: the former file lives on under the new
// folder name, and the temporary file must not stay beside it.
TEST_F(TableFileFaults, FolderMovedAwayBeforeTheRename) {
  fs::create_directory("out");
  tests::Write_File("out/table.txt", Old_Content);
  {
    platform::TReplace_File file("out/table.txt");
    file.Write("256\r\n", 5);
    fs::rename("out", "moved");
    try {
      file.Commit();
      ADD_FAILURE() << "committed into a folder that was moved away";
    } catch (const platform::EFCreateError& error) {
      EXPECT_EQ(error.Message(), "Unable to create file \"out/table.txt\": No such file or directory");
    }
  }
  EXPECT_EQ(tests::Read_File("moved/table.txt"), Old_Content);
  EXPECT_EQ(Entries("moved"), std::set<std::string>{"table.txt"});
}

// SIGXFSZ stays as it is: the command itself ignores it while it writes, so
// that a write past the limit fails with EFBIG instead of ending the process.
void Limit_File_Size(rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
}

struct TFull_Row {
  const char* Name;
  rlim_t Limit;  // bytes any file of the child may hold
  const char* Outcome;
};

const std::vector<TFull_Row> Full_Disks = {
    {"NothingFits", 0, "Stream write error"},
    {"LastByteMissing", Table_Bytes - 1, "Stream write error"},
    {"TableJustFits", Table_Bytes, "no error"},
};

class TableFileFullDisk : public TableFileFaults, public testing::WithParamInterface<TFull_Row> {};

TEST_P(TableFileFullDisk, FailsWithoutTouchingTheFormerFile) {
  const TFull_Row& row = GetParam();
  Fields.Replace_Text(TField::File_Name_Edit, "table.txt");
  EXPECT_EQ(tests::Failure_In_Child([&] {
              Limit_File_Size(row.Limit);
              table_formats::Write_Sinewave(Fields);
            }),
            row.Outcome);
  if (std::string_view(row.Outcome) == "no error")
    EXPECT_EQ(fs::file_size("table.txt"), Table_Bytes);
  else
    EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
  EXPECT_EQ(Entries("."), std::set<std::string>{"table.txt"});
}

INSTANTIATE_TEST_SUITE_P(Limits, TableFileFullDisk, testing::ValuesIn(Full_Disks),
                         [](const auto& row) { return std::string(row.param.Name); });

struct TWhy_Row {
  const char* Name;
  const char* File_Name;
  bool Hard_Linked;  // written in place
  rlim_t Limit;
  const char* Outcome;  // the message, the file name, the errno and the note
};

const std::vector<TWhy_Row> Write_Failures = {
    {"ReplacedFile", "table.txt", false, 100, "Stream write error|table.txt|27|writing \"table.txt\": File too large"},
    {"FileInPlace", "table.txt", true, 100,
     "Stream write error|table.txt|27|writing \"table.txt\": File too large; the file now holds an incomplete table"},
    {"Device", "/dev/full", false, RLIM_INFINITY,
     "Stream write error|/dev/full|28|writing \"/dev/full\": No space left on device"},
};

class TableFileWriteFailure : public TableFileFaults, public testing::WithParamInterface<TWhy_Row> {};

// A failed write keeps its message and says why: the system's errno, and in
// its note the file, the reason and whether the file lost its former table.
TEST_P(TableFileWriteFailure, SaysWhyAndWhere) {
  const TWhy_Row& row = GetParam();
  if (row.Hard_Linked) fs::create_hard_link("table.txt", "other.txt");
  Fields.Replace_Text(TField::File_Name_Edit, row.File_Name);
  EXPECT_EQ(tests::Failure_In_Child([&] {
              Limit_File_Size(row.Limit);
              try {
                table_formats::Write_Sinewave(Fields);
              } catch (const platform::EWriteError& error) {
                throw platform::Exception(error.Message() + "|" + error.File_Name() + "|" +
                                          std::to_string(error.Error_Number()) + "|" + error.Note());
              }
            }),
            row.Outcome);
  if (row.Hard_Linked)
    EXPECT_EQ(fs::file_size("table.txt"), row.Limit);
  else
    EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
}

INSTANTIATE_TEST_SUITE_P(Causes, TableFileWriteFailure, testing::ValuesIn(Write_Failures),
                         [](const auto& row) { return std::string(row.param.Name); });

// The folder is swapped for another of the same name: the table would land in
// the new folder, with its permissions. The commit fails instead, and the file
// made in the former folder goes.
TEST_F(TableFileFaults, FolderSwappedBeforeTheRename) {
  fs::create_directory("out");
  tests::Write_File("out/table.txt", Old_Content);
  {
    platform::TReplace_File file("out/table.txt");
    file.Write("256\r\n", 5);
    fs::rename("out", "moved");
    fs::create_directory("out");
    try {
      file.Commit();
      ADD_FAILURE() << "committed into a folder put in place of the first";
    } catch (const platform::EFCreateError& error) {
      EXPECT_EQ(error.Message(), "Unable to create file \"out/table.txt\": No such file or directory");
    }
  }
  EXPECT_EQ(tests::Read_File("moved/table.txt"), Old_Content);
  EXPECT_EQ(Entries("moved"), std::set<std::string>{"table.txt"});
  EXPECT_TRUE(fs::is_empty("out"));
}

// The folder is flushed after the rename, so that a power loss cannot bring
// the former file back. No test shows it: before a crash the running system
// sees the renamed file either way, and only a power loss tells them apart.

// A name that cannot be created fails before the table is computed, in every
// file format: the child's memory shows that the 4 GiB table was reserved but
// never filled.
TEST_F(TableFileFaults, MissingFolderFailsBeforeTheTableIsComputed) {
  Fields.Replace_Text(TField::Min_Memory_Size_Edit, "2147483647");
  Fields.Replace_Text(TField::File_Name_Edit, "/nonexistent-quarnel-folder/table.txt");
  for (const auto format : {table_formats::TFormat::Text, table_formats::TFormat::Coe}) {
    rusage usage{};
    EXPECT_EQ(tests::Failure_In_Child([&] { table_formats::Write_Sinewave_As(Fields, {format}); }, &usage),
              "Unable to create file \"/nonexistent-quarnel-folder/table.txt\": No such file or directory");
#ifndef QUARNEL_SANITIZER  // the sanitizer's shadow of the reserved table counts as the child's
    constexpr long One_GiB_In_KiB = 1L << 20;
    EXPECT_LT(usage.ru_maxrss, One_GiB_In_KiB);
#endif
  }
}

struct TSignal_Row {
  const char* Name;
  int Signal;
  planning::TTable_Step Step;  // the step the signal arrives in
};

const std::vector<TSignal_Row> Signals = {
    {"TermWhileWriting", SIGTERM, planning::TTable_Step::Writing},
    {"IntWhileWriting", SIGINT, planning::TTable_Step::Writing},
    {"HupWhileComputing", SIGHUP, planning::TTable_Step::Computing},
};

class TableFileSignal : public TableFileFaults, public testing::WithParamInterface<TSignal_Row> {};

// The child stops in its progress report, the new file made: the signal then
// comes at a known step, never after the end.
TEST_P(TableFileSignal, RemovesTheNewFileAndEndsAsTheSignalWould) {
  const TSignal_Row& row = GetParam();
  Fields.Replace_Text(TField::Min_Memory_Size_Edit, Large_Size);
  Fields.Replace_Text(TField::File_Name_Edit, "table.txt");
  tests::TChild child = tests::Start_Child([&](int report) {
    table_formats::Write_Sinewave(Fields, [&](planning::TTable_Step step, std::uint32_t, std::uint32_t) {
      if (step != row.Step) return;
      tests::Report(report);
      for (;;) pause();
    });
  });
  const bool reported = tests::Wait_Report(child);
  EXPECT_TRUE(reported);
  EXPECT_EQ(Entries(".").size(), 2u) << "the new file beside table.txt";
  kill(child.Pid, row.Signal);
  int status = 0;
  tests::Finish_Child(child, status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.Signal) << "status " << status;
  EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
  EXPECT_EQ(Entries("."), std::set<std::string>{"table.txt"});
}

INSTANTIATE_TEST_SUITE_P(Signals, TableFileSignal, testing::ValuesIn(Signals),
                         [](const auto& row) { return std::string(row.param.Name); });

// The signals blocked in thread tid of this process, from its status file.
std::uint64_t Blocked_Signals(const std::string& tid) {
  std::istringstream status(tests::Read_File("/proc/self/task/" + tid + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

// A signal that ends the process goes to the thread that writes the table
// file, never to its helper thread, which may be ending. The helper is looked
// at once a million lines are ready: it runs by then (while a thread starts,
// every signal is blocked), with most of the table still to do.
TEST_F(TableFileFaults, TheWritingThreadBlocksTheEndingSignals) {
  Fields.Replace_Text(TField::Min_Memory_Size_Edit, "8323072");
  Fields.Replace_Text(TField::File_Name_Edit, "table.txt");
  std::size_t helpers = 0;
  bool seen = false;
  table_formats::Write_Sinewave(Fields, [&](planning::TTable_Step step, std::uint32_t done, std::uint32_t) {
    if (step != planning::TTable_Step::Computing || done == 0 || std::exchange(seen, true)) return;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      const std::string tid = task.path().filename();
      if (tid == std::to_string(gettid())) continue;
      ++helpers;
      for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        EXPECT_NE(Blocked_Signals(tid) & (std::uint64_t{1} << (signal - 1)), 0u)
            << "thread " << tid << ", signal " << signal;
    }
  });
  EXPECT_GE(helpers, 1u);
}

// Where no second thread can start (a user at the limit of processes), the
// table is computed first and then written: the same bytes as with the thread.
TEST_F(TableFileFaults, WithoutASecondThreadTheSameFileIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a user with a process limit";
  Fields.Replace_Text(TField::Min_Memory_Size_Edit, Large_Size);
  Fields.Replace_Text(TField::File_Name_Edit, "threads.txt");
  table_formats::Write_Sinewave(Fields);
  Fields.Replace_Text(TField::File_Name_Edit, "one_thread.txt");
  EXPECT_EQ(tests::Failure_Unprivileged([&] {
              const rlimit none{0, 0};
              if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(3);
              try {
                std::thread([] {}).join();
                throw platform::EFCreateError("", "a thread started");
              } catch (const std::system_error&) {
              }
              table_formats::Write_Sinewave(Fields);
            }),
            "no error");
  EXPECT_EQ(tests::Read_File("one_thread.txt"), tests::Read_File("threads.txt"));
}

TEST_F(TableFileFaults, DevNullIsWrittenInPlace) {
  EXPECT_EQ(Create_Failure("/dev/null"), "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Entries("."), std::set<std::string>{"table.txt"});
}

// A pipe named by /dev/fd/N, as a shell's process substitution gives it: the
// link has no path to follow, only the open pipe.
TEST_F(TableFileFaults, PipeNamedByItsDescriptorGetsTheTable) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(Create_Failure("/dev/fd/" + std::to_string(ends[1])), "");
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(received, Table_Text());
  EXPECT_EQ(Entries("."), std::set<std::string>{"table.txt"});
}

// A FIFO without a reader: the command waits for a reader at its first write,
// as any writer to a FIFO does, and builds the whole table meanwhile.
TEST_F(TableFileFaults, FifoWaitsForItsReaderOnlyOnceTheTableIsBuilt) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  Fields.Replace_Text(TField::File_Name_Edit, "fifo");
  tests::TChild child = tests::Start_Child([&](int report) {
    table_formats::Write_Sinewave(Fields, [&](planning::TTable_Step step, std::uint32_t done, std::uint32_t total) {
      if (step == planning::TTable_Step::Computing && done == total) tests::Report(report);
    });
  });
  const bool built = tests::Wait_Report(child);
  EXPECT_TRUE(built) << "no table built while the FIFO has no reader";
  if (!built) kill(child.Pid, SIGKILL);
  std::string received;
  if (built) {
    const int fifo = open("fifo", O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; (n = read(fifo, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    close(fifo);
  }
  int status = 0;
  EXPECT_EQ(tests::Finish_Child(child, status), "no error");
  EXPECT_EQ(received, Table_Text());
  EXPECT_TRUE(fs::is_fifo("fifo"));
  EXPECT_EQ(Entries("."), (std::set<std::string>{"fifo", "table.txt"}));
}

// The reader goes away early: the write error, not a silent end by SIGPIPE.
TEST_F(TableFileFaults, FifoReaderLeavingIsAWriteError) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  Fields.Replace_Text(TField::Min_Memory_Size_Edit, Large_Size);
  Fields.Replace_Text(TField::File_Name_Edit, "fifo");
  tests::TChild child = tests::Start_Child([&](int) { table_formats::Write_Sinewave(Fields); });
  const int fifo = open("fifo", O_RDONLY | O_CLOEXEC);
  char buffer[100];
  EXPECT_EQ(read(fifo, buffer, sizeof buffer), static_cast<ssize_t>(sizeof buffer));
  close(fifo);
  int status = 0;
  EXPECT_EQ(tests::Finish_Child(child, status), "Stream write error");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(Entries("."), (std::set<std::string>{"fifo", "table.txt"}));
}

// Both names of a hard-linked file see the new table: a new file under one
// name would leave the other with the former one.
TEST_F(TableFileFaults, HardLinkedFileIsWrittenInPlace) {
  fs::create_hard_link("table.txt", "other.txt");
  EXPECT_EQ(Create_Failure("table.txt"), "");
  EXPECT_EQ(tests::Read_File("table.txt"), Table_Text());
  EXPECT_EQ(tests::Read_File("other.txt"), Table_Text());
  EXPECT_EQ(fs::hard_link_count("table.txt"), 2u);
  EXPECT_EQ(Entries("."), (std::set<std::string>{"other.txt", "table.txt"}));
}

struct TRefused_Row {
  const char* Name;
  fs::perms Folder_Mode;  // of a folder that root owns, as does the file
};

const std::vector<TRefused_Row> Refused_Replacements = {
    // Only the owner of the file or the folder may rename over it.
    {"StickyFolder", fs::perms(01777)},
    {"FolderWithoutWrite", fs::perms(0555)},
    // The new file could not be given to root: it would be the writer's.
    {"OtherOwnersFile", fs::perms(0777)},
};

class TableFileRefusedReplacement : public TableFileFaults, public testing::WithParamInterface<TRefused_Row> {};

// Another user's 0666 file, written as nobody: in place, keeping its owner.
TEST_P(TableFileRefusedReplacement, WritableFileIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  fs::create_directory("out");
  tests::Write_File("out/table.txt", Old_Content);
  fs::permissions("out/table.txt", fs::perms(0666));
  fs::permissions("out", GetParam().Folder_Mode);
  Fields.Replace_Text(TField::File_Name_Edit, "out/table.txt");
  EXPECT_EQ(tests::Failure_Unprivileged([&] { table_formats::Write_Sinewave(Fields); }), "no error");
  EXPECT_EQ(tests::Read_File("out/table.txt"), Table_Text());
  struct stat status {};
  ASSERT_EQ(stat("out/table.txt", &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  EXPECT_EQ(status.st_mode & 07777, 0666u);
  EXPECT_EQ(Entries("out"), std::set<std::string>{"table.txt"});
}

INSTANTIATE_TEST_SUITE_P(Folders, TableFileRefusedReplacement, testing::ValuesIn(Refused_Replacements),
                         [](const auto& row) { return std::string(row.param.Name); });

// A file with another mounted over it cannot be renamed over (EBUSY); the
// table is copied into it. The mount lives in the child's own mount name space.
TEST_F(TableFileFaults, BindMountedFileIsWrittenInPlace) {
  tests::Write_File("source.txt", Old_Content);
  Fields.Replace_Text(TField::File_Name_Edit, "table.txt");
  const std::string outcome = tests::Failure_In_Child([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("source.txt", "table.txt", nullptr, MS_BIND, nullptr) != 0)
      throw platform::EFCreateError("", "no mount");
    table_formats::Write_Sinewave(Fields);
  });
  if (outcome == "Unable to create file \"\": no mount") GTEST_SKIP() << "no mount name space";
  EXPECT_EQ(outcome, "no error");
  EXPECT_EQ(tests::Read_File("source.txt"), Table_Text());
  EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);  // under the mount, never written
  EXPECT_EQ(Entries("."), (std::set<std::string>{"source.txt", "table.txt"}));
}

// An access ACL in its extended attribute form: user::rwx, user nobody r--,
// group::r-x, mask::r-x, other::r-x.
std::string Access_Acl() {
  struct TEntry {
    std::uint16_t Tag, Perm;
    std::uint32_t Id;
  };
  constexpr std::uint32_t Version = 2;
  constexpr std::uint32_t No_Id = 0xFFFFFFFF;
  const std::array<TEntry, 5> entries = {
      {{0x01, 7, No_Id}, {0x02, 4, 65534}, {0x04, 5, No_Id}, {0x10, 5, No_Id}, {0x20, 5, No_Id}}};
  std::string value(reinterpret_cast<const char*>(&Version), sizeof Version);
  value.append(reinterpret_cast<const char*>(entries.data()), sizeof entries);
  return value;
}

std::string Attribute(const char* path, const char* name) {
  std::string value(256, '\0');
  const ssize_t size = getxattr(path, name, value.data(), value.size());
  value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return value;
}

// The replacement keeps what root can give it: owner and group, the exact mode
// with setuid and setgid (which a chown after the mode would clear), a user.
// attribute and the ACL. It is a new file all the same, never a partial one.
TEST_F(TableFileFaults, ReplacementKeepsOwnerModeAttributesAndAcl) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  ASSERT_EQ(chown("table.txt", 65534, 65534), 0);
  const std::string acl = Access_Acl();
  if (setxattr("table.txt", "user.origin", "bench 3", 7, 0) != 0 ||
      setxattr("table.txt", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
  ASSERT_EQ(chmod("table.txt", 06755), 0);
  struct stat before {
  }, after{};
  ASSERT_EQ(stat("table.txt", &before), 0);
  EXPECT_EQ(Create_Failure("table.txt"), "");
  ASSERT_EQ(stat("table.txt", &after), 0);
  EXPECT_EQ(tests::Read_File("table.txt"), Table_Text());
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 06755u);
  EXPECT_EQ(Attribute("table.txt", "user.origin"), "bench 3");
  EXPECT_EQ(Attribute("table.txt", "system.posix_acl_access"), acl);
  EXPECT_EQ(Entries("."), std::set<std::string>{"table.txt"});
}

// Makes table.txt show source.txt, in a mount name space of this process
// alone (a child's); false where none can be made.
bool Bind_Source_Over_Table() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("source.txt", "table.txt", nullptr, MS_BIND, nullptr) == 0;
}

constexpr std::string_view No_Mount = "no mount name space";

// Tens of megabytes of table text: its copy takes long enough to be hit.
const std::string& Large_Text() {
  static const std::string text = [] {
    std::string result;
    const std::string table = Table_Text();
    while (result.size() < (std::size_t{48} << 20)) result += table;
    return result;
  }();
  return text;
}

// Writes text through a TReplace_File in steps of a mebibyte and commits.
void Write_In_Steps(const std::string& name, std::string_view text) {
  platform::TReplace_File file(name);
  constexpr std::size_t Step = std::size_t{1} << 20;
  for (std::size_t at = 0; at < text.size(); at += Step) file.Write(text.data() + at, std::min(Step, text.size() - at));
  file.Commit();
}

std::uintmax_t Size_Or_Zero(const fs::path& path) {
  std::error_code ignored;
  const auto size = fs::file_size(path, ignored);
  return ignored ? 0 : size;
}

// The size of the new file beside the target in folder, 0 while there is none.
std::uintmax_t New_File_Size(const fs::path& folder) {
  for (const auto& name : Entries(folder))
    if (name.starts_with(".quarnel-")) return Size_Or_Zero(folder / name);
  return 0;
}

// Polls until ready() or the child ends (ten seconds at most); true when ready.
bool Wait_Until(const tests::TChild& child, const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child.Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
      return false;
  }
  return false;
}

constexpr std::string_view Kept_Prefix = "Stream write error; the whole new file is kept as \"";

// The name that a failed copy's message gives, or "" for any other message.
std::string Kept_Name(const std::string& message) {
  if (!message.starts_with(Kept_Prefix) || !message.ends_with('"')) return "";
  return message.substr(Kept_Prefix.size(), message.size() - Kept_Prefix.size() - 1);
}

struct TMoment_Row {
  const char* Name;
  bool In_Copy;     // the signal comes once the copy over the target has reached Fraction of the table
  double Fraction;  // else once the new file has
};

const std::vector<TMoment_Row> Moments = {
    {"NewFileHalfWritten", false, 0.5}, {"NewFileComplete", false, 1.0}, {"TargetEmptied", true, 0.0},
    {"CopyAtAQuarter", true, 0.25},     {"CopyHalfway", true, 0.5},      {"CopyAtThreeQuarters", true, 0.75},
};

class TableFileCopySignal : public TableFileFaults, public testing::WithParamInterface<TMoment_Row> {};

// A bind-mounted file cannot be renamed over: the new file is copied into it.
// SIGTERM at any moment leaves the former content whole, or the new one whole
// in the target, or in the new file that the message names.
TEST_P(TableFileCopySignal, NeverLeavesAPartialTableAlone) {
  const TMoment_Row& row = GetParam();
  const std::string& text = Large_Text();
  tests::Write_File("source.txt", Old_Content);
  tests::TChild child = tests::Start_Child([&](int report) {
    if (!Bind_Source_Over_Table()) throw platform::Exception(std::string(No_Mount));
    tests::Report(report);
    Write_In_Steps("table.txt", text);
  });
  if (!tests::Wait_Report(child)) {
    int status = 0;
    if (tests::Finish_Child(child, status) == No_Mount) GTEST_SKIP() << No_Mount;
    FAIL() << "the child did not start";
  }
  const auto reached = static_cast<std::uintmax_t>(row.Fraction * static_cast<double>(text.size()));
  const bool hit = Wait_Until(child, [&] {
    if (!row.In_Copy) return New_File_Size(".") >= reached;
    const std::uintmax_t size = Size_Or_Zero("source.txt");
    return size != Old_Content.size() && size >= reached;
  });
  kill(child.Pid, SIGTERM);
  int status = 0;
  const std::string message = tests::Finish_Child(child, status);
  EXPECT_TRUE(hit) << "the moment was not seen";
  const std::string source = tests::Read_File("source.txt");
  const std::string kept = Kept_Name(message);
  if (kept.empty()) {
    EXPECT_TRUE(source == Old_Content || source == text) << "a table of " << source.size() << " bytes: " << message;
    EXPECT_EQ(Entries("."), (std::set<std::string>{"source.txt", "table.txt"}));
  } else {
    EXPECT_EQ(tests::Read_File(kept), text);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, TableFileCopySignal, testing::ValuesIn(Moments),
                         [](const auto& row) { return std::string(row.param.Name); });

// The copy into a bind-mounted file from a full tmpfs fails: the new file on
// the roomy file system stays, and the message names it.
TEST_F(TableFileFaults, FailedCopyKeepsTheNewFileAndNamesIt) {
  fs::create_directory("small");
  std::string text;
  for (int k = 0; k < 16; ++k) text += Table_Text();  // twice the tmpfs
  const std::string message = tests::Failure_In_Child([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("small", "small", "tmpfs", 0, "size=64k") != 0)
      throw platform::Exception(std::string(No_Mount));
    tests::Write_File("small/source.txt", Old_Content);
    if (mount("small/source.txt", "table.txt", nullptr, MS_BIND, nullptr) != 0)
      throw platform::Exception(std::string(No_Mount));
    Write_In_Steps("table.txt", text);
  });
  if (message == No_Mount) GTEST_SKIP() << No_Mount;
  const std::string kept = Kept_Name(message);
  ASSERT_TRUE(kept.starts_with(".quarnel-")) << message;
  EXPECT_EQ(tests::Read_File(kept), text);
  EXPECT_EQ(Entries("."), (std::set<std::string>{kept, "small", "table.txt"}));
}

// The same through a link in another folder: the name given leads to the
// kept file from the current folder.
TEST_F(TableFileFaults, KeptFileIsNamedThroughTheTargetsFolder) {
  fs::create_directory("small");
  fs::create_directory("out");
  tests::Write_File("out/table.txt", Old_Content);
  fs::create_symlink("out/table.txt", "link");
  std::string text;
  for (int k = 0; k < 16; ++k) text += Table_Text();
  const std::string message = tests::Failure_In_Child([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("small", "small", "tmpfs", 0, "size=64k") != 0)
      throw platform::Exception(std::string(No_Mount));
    tests::Write_File("small/source.txt", Old_Content);
    if (mount("small/source.txt", "out/table.txt", nullptr, MS_BIND, nullptr) != 0)
      throw platform::Exception(std::string(No_Mount));
    Write_In_Steps("link", text);
  });
  if (message == No_Mount) GTEST_SKIP() << No_Mount;
  const std::string kept = Kept_Name(message);
  ASSERT_TRUE(kept.starts_with("out/.quarnel-")) << message;
  EXPECT_EQ(tests::Read_File(kept), text);
  EXPECT_EQ(Entries("out").size(), 2u);
}

// The append-only attribute (chattr +a) of a folder or a file, set while the
// object lives; Set is false where the file system or the user cannot set it.
class TAppend_Only {
public:
  explicit TAppend_Only(const char* path) : Descriptor(open(path, O_RDONLY | O_CLOEXEC)) {}
  ~TAppend_Only() {
    if (Set) Change(false);
    if (Descriptor >= 0) close(Descriptor);
  }
  TAppend_Only(const TAppend_Only&) = delete;
  TAppend_Only& operator=(const TAppend_Only&) = delete;

  bool Change(bool on) {
    int flags = 0;
    if (Descriptor < 0 || ioctl(Descriptor, FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    return ioctl(Descriptor, FS_IOC_SETFLAGS, &flags) == 0;
  }

  int Descriptor;
  bool Set = Change(true);
};

// In an append-only folder a new file could be neither renamed nor removed:
// the file is written in place, and a new name is created there directly.
TEST_F(TableFileFaults, AppendOnlyFolderIsWrittenInPlace) {
  fs::create_directory("out");
  tests::Write_File("out/table.txt", Old_Content);
  const TAppend_Only append_only("out");
  if (!append_only.Set) GTEST_SKIP() << "no append-only folders here: " << std::strerror(errno);
  for (const char* name : {"out/table.txt", "out/new.txt"}) {
    EXPECT_EQ(Create_Failure(name), "") << name;
    EXPECT_EQ(tests::Read_File(name), Table_Text()) << name;
  }
  EXPECT_EQ(Entries("out"), (std::set<std::string>{"new.txt", "table.txt"}));
}

// A file that may only be appended to can be neither emptied nor replaced:
// it fails as open() with O_TRUNC fails on it, before any of the table is
// computed (the progress would say so), and the file keeps its content.
TEST_F(TableFileFaults, AppendOnlyFileFailsBeforeTheTableIsComputed) {
  const TAppend_Only append_only("table.txt");
  if (!append_only.Set) GTEST_SKIP() << "no append-only files here: " << std::strerror(errno);
  Fields.Replace_Text(TField::Min_Memory_Size_Edit, Large_Size);
  Fields.Replace_Text(TField::File_Name_Edit, "table.txt");
  const planning::TProgress progress = [](planning::TTable_Step, std::uint32_t done, std::uint32_t) {
    if (done > 0) throw platform::Exception("computed");
  };
  EXPECT_EQ(tests::Failure_In_Child([&] { table_formats::Write_Sinewave_As(Fields, {}, progress); }),
            "Unable to create file \"table.txt\": Operation not permitted");
  EXPECT_EQ(tests::Read_File("table.txt"), Old_Content);
  EXPECT_EQ(Entries("."), std::set<std::string>{"table.txt"});
}

// Whether a lock on the file at path has a writer waiting for it (the
// "->" lines of /proc/locks, which name the file by its inode).
bool Lock_Awaited(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return false;
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

struct TShared_Row {
  const char* Name;
  bool Bind_Mount;  // else a hard link
};

const std::vector<TShared_Row> Shared_Files = {{"HardLinkedFile", false}, {"BindMountedFile", true}};

class TableFileSharedWriter : public TableFileFaults, public testing::WithParamInterface<TShared_Row> {};

// Another writer holds the file (this process, with the lock a writer in place
// takes): the command waits for it, leaving the file as it is meanwhile, and
// then writes its whole table.
TEST_P(TableFileSharedWriter, WaitsForTheWriterBeforeIt) {
  const bool bind = GetParam().Bind_Mount;
  tests::Write_File("source.txt", Old_Content);
  if (!bind) {
    fs::remove("table.txt");
    fs::create_hard_link("source.txt", "table.txt");
  }
  const int held = open("source.txt", O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0) << std::strerror(errno);
  Fields.Replace_Text(TField::File_Name_Edit, "table.txt");
  tests::TChild child = tests::Start_Child([&](int report) {
    close(held);  // the lock lasts while any copy of its descriptor is open
    if (bind && !Bind_Source_Over_Table()) throw platform::Exception(std::string(No_Mount));
    tests::Report(report);
    table_formats::Write_Sinewave(Fields);
  });
  const bool started = tests::Wait_Report(child);
  const bool waited = started && Wait_Until(child, [] { return Lock_Awaited("source.txt"); });
  const std::string during = tests::Read_File("source.txt");
  close(held);
  int status = 0;
  const std::string message = tests::Finish_Child(child, status);
  if (message == No_Mount) GTEST_SKIP() << No_Mount;
  EXPECT_TRUE(waited) << "the command did not wait for the lock";
  EXPECT_TRUE(during == Old_Content) << "a file of " << during.size() << " bytes while the lock was held";
  EXPECT_EQ(message, "no error");
  EXPECT_EQ(tests::Read_File("source.txt"), Table_Text());
  EXPECT_EQ(Entries("."), (std::set<std::string>{"source.txt", "table.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Files, TableFileSharedWriter, testing::ValuesIn(Shared_Files),
                         [](const auto& row) { return std::string(row.param.Name); });

// Writers of different tables into one hard-linked file, all at once: the
// file ends as the whole table of one of them.
TEST_F(TableFileFaults, ConcurrentWritersLeaveOneWholeTable) {
  fs::create_hard_link("table.txt", "other.txt");
  constexpr int Writers = 8;
  std::vector<std::string> texts;
  texts.reserve(Writers);
  for (int k = 0; k < Writers; ++k) texts.emplace_back(std::size_t{1} << (18 + k % 3), static_cast<char>('a' + k));
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<tests::TChild> children;
  children.reserve(texts.size());
  for (const auto& text : texts) {
    children.push_back(tests::Start_Child([&](int) {
      close(go[1]);
      char byte = 0;
      static_cast<void>(read(go[0], &byte, 1));  // all start at the close below
      platform::TReplace_File file("table.txt");
      constexpr std::size_t Step = 4096;
      for (std::size_t at = 0; at < text.size(); at += Step) {
        file.Write(text.data() + at, Step);
        sched_yield();
      }
      file.Commit();
    }));
  }
  close(go[0]);
  close(go[1]);
  for (auto& child : children) {
    int status = 0;
    EXPECT_EQ(tests::Finish_Child(child, status), "no error");
  }
  const std::string result = tests::Read_File("table.txt");
  EXPECT_NE(std::find(texts.begin(), texts.end(), result), texts.end())
      << "a file of " << result.size() << " bytes mixing the tables";
  EXPECT_EQ(Entries("."), (std::set<std::string>{"other.txt", "table.txt"}));
}

}  // namespace
