#pragma once
// The closed set of error classes. Every failure of the program is one of them;
// each carries its one exact message, formatted here and nowhere else.
//
// Exception
// ├── EExternal
// │   └── EMathError
// │       ├── EInvalidOp       "Invalid floating point operation"
// │       ├── EZeroDivide      "Floating point division by zero"
// │       └── EOverflow        "Floating point overflow"
// ├── EStreamError
// │   ├── EFCreateError        "Unable to create file \"<name>\": <system text>"
// │   └── EFilerError
// │       └── EWriteError      "Stream write error", or with the copy that holds the data:
// │                            "Stream write error; the whole new file is kept as \"<path>\""
// │                            its note: "writing \"<name>\": <system text>", ending in
// │                            "; the file now holds an incomplete table" for a file
// │                            written in place
// ├── EHeapMemoryError
// │   └── EOutOfMemory         "Out of memory"
// ├── EConvertError            "\"<text>\" is an invalid float" / "... integer",
// │                            "<option>: \"<text>\" is an invalid float"
// ├── EEmptyTable              "the table is empty"
// ├── ETable_Too_Long          "a Lattice memory file holds at most 65536 words"
// ├── EQuarter_Wave            "a quarter-wave table needs the divisor \"<text>\" to be the memory
// │                            size <N>" / "... needs a memory size that is a multiple of 4, not <N>"
// ├── EAnalyseError            "the table is too short to analyse" / "... holds no sine ..." /
// │                            "the clock rate \"<text>\" is not a positive number" /
// │                            "the best phase is searched in tables of at most 65536 words"
// ├── EPlanError               "the clock rate \"<text>\" is not a positive finite number" /
// │                            "tone 1 \"1e400\" is too large for a double: it reads as infinity" / ...
// ├── ETone_Sum_Error        "tone 2 \"3e9\" Hz plays 3000 periods in 4096 words: a tone needs fewer than 2048" /
// │                            "tones 1 \"1e6\" Hz and 2 \"1.0001e6\" Hz both play 1 period in 4096 words" /
// │                            "the tones' sum peaks at +0.93 dBFS: lower the levels" /
// │                            "the tones' sum is zero at every word: ..."
// ├── EResNotFound             "Form resource <class> not found. ..."
// └── ESine_Variant            "Unknown sine variant \"<name>\" in QUARNEL_SINE ..." /
//                              "This processor cannot run the sine variant \"<name>\" ..."

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : Message_(std::move(message)) {}
  const char* what() const noexcept override { return Message_.c_str(); }
  const std::string& Message() const noexcept { return Message_; }

private:
  std::string Message_;
};

class EExternal : public Exception {
  using Exception::Exception;
};
class EMathError : public EExternal {
  using EExternal::EExternal;
};
class EInvalidOp : public EMathError {
public:
  EInvalidOp();
};
class EZeroDivide : public EMathError {
public:
  EZeroDivide();
};
class EOverflow : public EMathError {
public:
  EOverflow();
};

class EStreamError : public Exception {
public:
  explicit EStreamError(std::string message, std::string_view file_name = {}, int error_number = 0)
      : Exception(std::move(message)), File_Name_(file_name), Error_Number_(error_number) {}
  const std::string& File_Name() const noexcept { return File_Name_; }  // "" when unknown
  int Error_Number() const noexcept { return Error_Number_; }           // the errno, 0 when unknown

private:
  std::string File_Name_;
  int Error_Number_;
};
class EFCreateError : public EStreamError {
public:
  // system_text is the system's message for the error code, without a line end.
  EFCreateError(std::string_view file_name, std::string_view system_text, int error_number = 0);
};
class EFilerError : public EStreamError {
  using EStreamError::EStreamError;
};
// What a failed write knows of its cause: the file as named, the errno of the
// failing call (0: none), and whether the file itself was being written, so
// that it now holds part of a table.
struct TWrite_Failure {
  std::string_view File_Name;
  int Error_Number = 0;
  bool In_Place = false;
};
class EWriteError : public EFilerError {
public:
  EWriteError();
  // kept_path names the whole new file that a failed copy left.
  explicit EWriteError(std::string_view kept_path);
  explicit EWriteError(const TWrite_Failure& failure, std::string_view kept_path = {});
  // The line that says why, for the shells to show after the message; ""
  // when the cause is unknown.
  const std::string& Note() const noexcept { return Note_; }

private:
  std::string Note_;
};

class EHeapMemoryError : public Exception {
  using Exception::Exception;
};
class EOutOfMemory : public EHeapMemoryError {
public:
  EOutOfMemory();
};

class EConvertError : public Exception {
public:
  enum class TKind { Float, Integer };
  // text is the field's text exactly as it was read.
  EConvertError(TKind kind, std::string_view text);
  // The text of a command-line option read as a field is: "<option>: " first.
  EConvertError(TKind kind, std::string_view text, std::string_view option);
};

// A table of no words for a file format that cannot state an empty memory.
class EEmptyTable : public Exception {
public:
  EEmptyTable();
};

// A table of more words than a file format can address.
class ETable_Too_Long : public Exception {
public:
  // file_kind: "a Lattice memory file"; max_words: the most it holds.
  ETable_Too_Long(std::string_view file_kind, std::uint32_t max_words);
};

// A quarter-wave table of a memory that does not hold one whole period of a
// multiple of 4 words.
class EQuarter_Wave : public Exception {
public:
  // divisor_text: the divisor as given, when it does not read as words.
  EQuarter_Wave(std::string_view divisor_text, std::uint32_t words);
  explicit EQuarter_Wave(std::uint32_t words);
};

class EAnalyseError : public Exception {
public:
  // Too_Short: fewer than 4 words; No_Sine: every value the same;
  // Clock_Rate: a clock rate that is zero or negative, the detail the field's
  // text exactly as it was read; Clock_Rate_Underflows: a positive clock rate
  // whose double is 0, the detail its text; Best_Phase_Too_Long: a table too
  // long for the best phase search, the detail the most words it takes.
  enum class TKind { Too_Short, No_Sine, Clock_Rate, Clock_Rate_Underflows, Best_Phase_Too_Long };
  explicit EAnalyseError(TKind kind, std::string_view detail = {});
};

// A memory plan that cannot be made from its inputs.
class EPlanError : public Exception {
public:
  // what: "the clock rate" or "tone 2"; text: the rate's text as given.
  static EPlanError Not_Positive(std::string_view what, std::string_view text);
  // A positive text whose double is 0 (too_large false) or infinite.
  static EPlanError Beyond_Double(std::string_view what, std::string_view text, bool too_large);
  static EPlanError No_Size(std::uint32_t max_size);
  // A sum's tones have a period in some size, but none fits them all: the
  // largest size's fault, the tone sum's own message, says why.
  static EPlanError No_Sum_Size(std::uint32_t max_size, std::uint32_t largest, std::string_view fault);
  // table_tone: the tone asked for, from 1; tones: how many there are.
  static EPlanError No_Such_Tone(std::uint32_t table_tone, std::size_t tones);
  // tolerance: the option's text; best: the best worst error reached, in ppm.
  static EPlanError Beyond_Tolerance(std::uint32_t max_size, std::string_view tolerance, std::string_view best,
                                     std::uint32_t best_size);

private:
  using Exception::Exception;
};

// A sum of tones that no table can hold.
class ETone_Sum_Error : public Exception {
public:
  // tone: its number from 1; text: its rate's text as given; periods: its
  // whole periods in words words, as a decimal text.
  static ETone_Sum_Error No_Period(std::size_t tone, std::string_view text, std::string_view periods,
                                   std::uint32_t words);
  static ETone_Sum_Error Above_Half(std::size_t tone, std::string_view text, std::string_view periods,
                                    std::uint32_t words);
  // Two tones, first < second, of the same periods.
  static ETone_Sum_Error Same_Periods(std::size_t first, std::string_view first_text, std::size_t second,
                                      std::string_view second_text, std::string_view periods, std::uint32_t words);
  // A sum at stated levels whose peak exceeds full scale; peak_dBFS: its
  // level, shown signed to 2 decimals.
  static ETone_Sum_Error Above_Full_Scale(double peak_dBFS);
  // A sum whose peak is 0 or not finite: no table can be scaled to it.
  static ETone_Sum_Error No_Peak();

private:
  using Exception::Exception;
};

// A shared library loaded when first needed that cannot be loaded.
class ELibrary_Missing : public Exception {
public:
  // reason: the loader's own message.
  ELibrary_Missing(std::string_view library, std::string_view reason);
};

class EResNotFound : public Exception {
public:
  explicit EResNotFound(std::string_view class_name);
};

class ESine_Variant : public Exception {
public:
  enum class TKind { Unknown, Unusable };
  // known lists the names of the variants built in, e.g. "avx512, avx2, scalar".
  ESine_Variant(TKind kind, std::string_view name, std::string_view known);
};

}  // namespace platform
