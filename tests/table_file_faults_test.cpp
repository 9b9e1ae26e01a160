// Faults around the table file: names at the system's length limits, names
// that cannot be a file, links into missing folders, a folder that goes away
// before the rename and a file system that fills up. In every case the error
// and its message, no temporary file left and the former file intact.

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "planning/sine_table.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"
#include "tests/child_process.hpp"
#include "tests/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using planning::TField;
using tests::Entries;

constexpr std::string_view Old_Content = "old table\r\n";
constexpr std::size_t Table_Bytes = 8960;  // divisor 7.5, 1920 lines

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
      planning::Write_Sinewave(Fields);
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

void Limit_File_Size(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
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
              planning::Write_Sinewave(Fields);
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

}  // namespace
