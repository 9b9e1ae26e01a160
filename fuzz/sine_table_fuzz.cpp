// The sine table command through the field access, with fuzzed clock rate,
// divisor and size texts. The first byte picks the separator pair and the
// file name case; the rest is the three texts separated by '|'. Inputs whose
// size text gives more than 100000 lines are skipped.
//
// A reference of the same steps (slow exact readers, IEEE exception flags,
// the C library's sine) decides the outcome. The command must read the fields
// that the reference reads, in order, write none, and end alike:
//  - success: the file holds the reference's lines, the amplitudes of the
//    correctly rounded sine: the C library's sine serves where its
//    y = s * 255.5 + 255.5 lies farther than 1e-12 from a whole number, and
//    MPFR's sine decides the others;
//  - an error before the file step: the former file (or its absence) stays;
//  - a file creation error: its message, and the former file stays;
//  - in every case nothing else is left in the folder (no temporary file).

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "fuzz/recording_fields.hpp"
#include "fuzz/reference_reader.hpp"
#include "fuzz/reference_steps.hpp"
#include "planning/sine_table.hpp"
#include "table_formats/table_formats.hpp"
#include "tests/reference_sine.hpp"

namespace {

using planning::TField;

constexpr std::int32_t Max_Lines = 100000;
constexpr std::string_view Former_Content = "former\r\n";

std::vector<std::string> Folder_Entries();
void Empty_Folder();

// The folder the tables go to, made once and removed at exit; on tmpfs when
// there is one, since every commit flushes to disk.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/quarnel-fuzz-XXXXXX" : "/tmp/quarnel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  static const bool removed_at_exit = std::atexit([] {
                                        Empty_Folder();
                                        rmdir(Folder().c_str());
                                      }) == 0;
  static_cast<void>(removed_at_exit);
  return folder;
}

void Empty_Folder() {
  for (const std::string& name : Folder_Entries()) unlink((Folder() + "/" + name).c_str());
}

std::vector<std::string> Folder_Entries() {
  std::vector<std::string> names;
  DIR* dir = opendir(Folder().c_str());
  if (dir == nullptr) std::abort();
  while (const dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

std::optional<std::string> File_Content(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The file name cases: a new file, a former file to replace, the folder itself
// and a name in a missing folder.
struct TFile_Case {
  std::string Name;
  bool Former = false;
  int Create_Error = 0;  // the errno creation must fail with, or 0
};

TFile_Case Pick_File_Case(std::uint8_t selector) {
  const std::string table = Folder() + "/table.txt";
  switch ((selector / 8) % 4) {
    case 0:
      return {table, false, 0};
    case 1:
      return {table, true, 0};
    case 2:
      return {Folder(), false, EISDIR};
    default:
      return {Folder() + "/missing/table.txt", false, ENOENT};
  }
}

void Prepare_Folder(const TFile_Case& file_case) {
  Empty_Folder();
  if (file_case.Former) {
    std::ofstream former(Folder() + "/table.txt", std::ios::binary);
    former << Former_Content;
  }
}

// The amplitudes' y values of lines 0 .. count - 1, or the flags of the first
// failing operation.
struct TTable_Reference {
  double D = 0;
  std::int32_t Count = 0;
  std::vector<double> X;
  std::vector<double> Y;

  void operator()(const fuzz::TSteps& steps) {
    X.clear();
    Y.clear();
    for (std::int32_t i = 0; i < Count; ++i) {
      const double x = steps.Op(steps.Op(static_cast<double>(i) * 6.283185307179586) / D);
      // The sine of a NaN is an invalid operation.
      if (std::isnan(x)) std::feraiseexcept(FE_INVALID);
      steps.Op(0.0);
      X.push_back(x);
      Y.push_back(std::sin(x) * 255.5 + 255.5);
    }
  }
};

// The amplitude of x whose y is that of the C library's sine: a last bit of
// that sine can change it only near a whole number, where the correctly
// rounded sine decides.
std::int32_t Reference_Amplitude(double x, double y) {
  if (std::fabs(y - std::nearbyint(y)) > 1e-12) return static_cast<std::int32_t>(std::ceil(y));
  return static_cast<std::int32_t>(std::ceil(tests::Reference_Sine(x) * 255.5 + 255.5));
}

// Whether the file's lines are the amplitudes of x, one CR LF after each.
bool Lines_Match(std::string_view file, const TTable_Reference& table, std::string& detail) {
  const std::vector<double>& y = table.Y;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const std::size_t end = file.find("\r\n", pos);
    if (end == std::string_view::npos) {
      detail = "missing line " + std::to_string(i);
      return false;
    }
    const std::string_view line = file.substr(pos, end - pos);
    const std::optional<std::int32_t> amplitude = fuzz::Reference_Text_To_Integer(line);
    const bool plain = !line.empty() && line.size() <= 3 && line.find_first_not_of("0123456789") == line.npos &&
                       (line.size() == 1 || line[0] != '0');
    if (!plain || amplitude != Reference_Amplitude(table.X[i], y[i])) {
      detail = "line " + std::to_string(i) + " reads \"" + std::string(line) + "\", y = " + std::to_string(y[i]);
      return false;
    }
    pos = end + 2;
  }
  if (pos != file.size()) {
    detail = "bytes after the last line";
    return false;
  }
  return true;
}

struct TOutcome {
  std::vector<TField> Reads;
  std::optional<std::type_index> Error;
  std::string Message;
  bool File_Step = false;  // whether the file is written
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const number_text::TNumber_Format format = fuzz::Pick_Format(data[0]);
  const TFile_Case file_case = Pick_File_Case(data[0]);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t bar1 = input.find('|');
  const std::size_t bar2 = bar1 == std::string_view::npos ? bar1 : input.find('|', bar1 + 1);
  const std::string_view clock_text = input.substr(0, bar1);
  const std::string_view divisor_text =
      bar1 == std::string_view::npos ? std::string_view() : input.substr(bar1 + 1, bar2 - bar1 - 1);
  const std::string_view size_text = bar2 == std::string_view::npos ? std::string_view() : input.substr(bar2 + 1);

  TOutcome want;
  TTable_Reference table;
  want.Reads.push_back(TField::Clock_Rate_Edit);
  const auto clock_rate = fuzz::Reference_Text_To_Float(clock_text, format);
  const auto divisor = clock_rate ? fuzz::Reference_Text_To_Float(divisor_text, format) : std::nullopt;
  const auto lines = divisor ? fuzz::Reference_Text_To_Integer(size_text) : std::nullopt;
  if (lines && *lines > Max_Lines) return -1;  // too big to fuzz quickly; not kept in the corpus
  if (!clock_rate) {
    want.Error = typeid(platform::EConvertError);
    want.Message = "\"" + std::string(clock_text) + "\" is an invalid float";
  } else if (want.Reads.push_back(TField::Divisor_Edit); !divisor) {
    want.Error = typeid(platform::EConvertError);
    want.Message = "\"" + std::string(divisor_text) + "\" is an invalid float";
  } else if (want.Reads.push_back(TField::Min_Memory_Size_Edit); !lines) {
    want.Error = typeid(platform::EConvertError);
    want.Message = "\"" + std::string(size_text) + "\" is an invalid integer";
  } else {
    table.D = *divisor;
    table.Count = *lines;
    const int flags = fuzz::Run_Reference(table);
    if (flags < 0) fuzz::Fail("the reference raised its flags only when run through", input);
    if (flags != 0) {
      want.Error = fuzz::Error_Class(flags);
      want.Message = fuzz::Error_Message(flags);
    } else {
      want.Reads.push_back(TField::File_Name_Edit);
      want.File_Step = true;
      if (file_case.Create_Error != 0) {
        want.Error = typeid(platform::EFCreateError);
        want.Message = "Unable to create file \"" + file_case.Name + "\": " + std::strerror(file_case.Create_Error);
      }
    }
  }

  number_text::Set_Number_Format(format);
  Prepare_Folder(file_case);
  fuzz::TRecording_Fields fields;
  fields.Preset(TField::Clock_Rate_Edit, clock_text);
  fields.Preset(TField::Divisor_Edit, divisor_text);
  fields.Preset(TField::Min_Memory_Size_Edit, size_text);
  fields.Preset(TField::File_Name_Edit, file_case.Name);
  TOutcome got;
  try {
    table_formats::Write_Sinewave(fields);
  } catch (const platform::Exception& error) {
    got.Error = typeid(error);
    got.Message = error.Message();
  }

  const std::string about = "got " + (got.Error ? std::string(got.Error->name()) + " " + got.Message : "success") +
                            "\n  want " +
                            (want.Error ? std::string(want.Error->name()) + " " + want.Message : "success");
  if (got.Error != want.Error || got.Message != want.Message) fuzz::Fail("Write_Sinewave outcome", input, about);
  if (fields.Reads != want.Reads) fuzz::Fail("Write_Sinewave reads", input, about);
  if (!fields.Writes.empty()) fuzz::Fail("Write_Sinewave writes a field", input, about);

  const bool written = want.File_Step && !want.Error;
  const std::vector<std::string> entries = Folder_Entries();
  const bool table_present = written || file_case.Former;
  if (entries != (table_present ? std::vector<std::string>{"table.txt"} : std::vector<std::string>{}))
    fuzz::Fail("Write_Sinewave leaves other files in the folder", input, about);
  if (!table_present) return 0;
  const std::optional<std::string> content = File_Content(Folder() + "/table.txt");
  if (!content) fuzz::Fail("Write_Sinewave table unreadable", input, about);
  if (!written) {
    if (*content != Former_Content) fuzz::Fail("Write_Sinewave touched the former file", input, about);
    return 0;
  }
  std::string detail;
  if (!Lines_Match(*content, table, detail)) fuzz::Fail("Write_Sinewave table", input, detail);
  return 0;
}
