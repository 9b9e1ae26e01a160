/*
 * Builds the message texts of the program's exceptions, so that throwing code passes raw facts
 * such as a name, a count or an errno and the wording stays here. Constructors hand a finished
 * string to the base class; classes with several distinct failures offer static functions that
 * return an exception by value for the caller to throw. Some helpers hold wording that several of
 * these share. The string_view arguments need to live just until the call returns, because
 * messages and stored names are std::string copies.
 */
#include "platform/errors.hpp"

#include <charconv>
#include <cstring>

#include "platform/text.hpp"

namespace platform {

EInvalidOp::EInvalidOp() : EMathError("Invalid floating point operation") {}
EZeroDivide::EZeroDivide() : EMathError("Floating point division by zero") {}
EOverflow::EOverflow() : EMathError("Floating point overflow") {}

EFCreateError::EFCreateError(std::string_view file_name, std::string_view system_text, int error_number)
    : EStreamError(Concat({"Unable to create file \"", file_name, "\": ", system_text}), file_name, error_number) {}

namespace {

std::string Write_Message(std::string_view kept_path) {
  if (kept_path.empty()) return "Stream write error";
  return Concat({"Stream write error; the whole new file is kept as \"", kept_path, "\""});
}

std::string Write_Note(const TWrite_Failure& failure) {
  if (failure.Error_Number == 0) return {};
  char buffer[256];
  // GNU strerror_r may return a static string and leave buffer untouched, so the returned pointer
  // is used, not buffer. The view may point into buffer, so it has to be consumed before this
  // function returns, as the Concat below does.
  const std::string_view reason = strerror_r(failure.Error_Number, buffer, sizeof buffer);  // GNU form
  return Concat({"writing \"", failure.File_Name, "\": ", reason,
                 failure.In_Place ? "; the file now holds an incomplete table" : ""});
}

}  // namespace

EWriteError::EWriteError() : EFilerError(Write_Message({})) {}
EWriteError::EWriteError(std::string_view kept_path) : EFilerError(Write_Message(kept_path)) {}
// The kept path shapes the message, while the errno and the in-place flag shape the note. With an
// errno of 0 the note stays empty, even for a file written in place.
EWriteError::EWriteError(const TWrite_Failure& failure, std::string_view kept_path)
    : EFilerError(Write_Message(kept_path), failure.File_Name, failure.Error_Number), Note_(Write_Note(failure)) {}

// These 13 characters fit the small-string buffer of the common standard libraries, so the message
// itself needs no heap memory; a text beyond 15 could.
EOutOfMemory::EOutOfMemory() : EHeapMemoryError("Out of memory") {}

EConvertError::EConvertError(TKind kind, std::string_view text)
    : Exception(Concat({"\"", text, kind == TKind::Float ? "\" is an invalid float" : "\" is an invalid integer"})) {}

// Takes the wording from a temporary exception made by the other constructor, so both forms stay
// in step: option --rate with text 1x gives --rate: "1x" is an invalid float.
EConvertError::EConvertError(TKind kind, std::string_view text, std::string_view option)
    : Exception(Concat({option, ": ", EConvertError(kind, text).Message()})) {}

EEmptyTable::EEmptyTable() : Exception("the table is empty") {}

ETable_Too_Long::ETable_Too_Long(std::string_view file_kind, std::uint32_t max_words)
    : Exception(Concat({file_kind, " holds at most ", std::to_string(max_words), " words"})) {}

EQuarter_Wave::EQuarter_Wave(std::string_view divisor_text, std::uint32_t words)
    : Exception(Concat({"a quarter-wave table needs the divisor \"", divisor_text, "\" to be the memory size ",
                        std::to_string(words)})) {}

EQuarter_Wave::EQuarter_Wave(std::uint32_t words)
    : Exception(
          Concat({"a quarter-wave table needs a memory size that is a multiple of 4, not ", std::to_string(words)})) {}

namespace {

// A positive rate that a double cannot hold.
std::string Beyond_Double_Message(std::string_view what, std::string_view text, bool too_large) {
  return Concat({what, " \"", text,
                 too_large ? "\" is too large for a double: it reads as infinity"
                           : "\" is too small for a double: it reads as 0"});
}

// What detail means depends on kind: a word limit, a clock rate's text, or nothing for Too_Short
// and No_Sine, which ignore it.
std::string Analyse_Message(EAnalyseError::TKind kind, std::string_view detail) {
  switch (kind) {
    case EAnalyseError::TKind::Too_Short:
      return "the table is too short to analyse";
    case EAnalyseError::TKind::No_Sine:
      return "the table holds no sine to analyse: every value is the same";
    case EAnalyseError::TKind::Best_Phase_Too_Long:
      return Concat({"the best phase is searched in tables of at most ", detail, " words"});
    case EAnalyseError::TKind::Clock_Rate_Underflows:
      return Beyond_Double_Message("the clock rate", detail, false);
    // Falls to the return after the switch, so every path returns a text without a default label,
    // and a compiler can still warn about a kind that has no case.
    case EAnalyseError::TKind::Clock_Rate:
      break;
  }
  return Concat({"the clock rate \"", detail, "\" is not a positive number"});
}

}  // namespace

EAnalyseError::EAnalyseError(TKind kind, std::string_view detail) : Exception(Analyse_Message(kind, detail)) {}

EPlanError EPlanError::Not_Positive(std::string_view what, std::string_view text) {
  return EPlanError(Concat({what, " \"", text, "\" is not a positive finite number"}));
}

// Shares its wording with the clock-rate underflow of EAnalyseError, so a change to
// Beyond_Double_Message shows in both.
EPlanError EPlanError::Beyond_Double(std::string_view what, std::string_view text, bool too_large) {
  return EPlanError(Beyond_Double_Message(what, text, too_large));
}

EPlanError EPlanError::No_Size(std::uint32_t max_size) {
  return EPlanError(
      Concat({"no memory size up to ", std::to_string(max_size), " words holds a whole period of every tone"}));
}

// fault goes in unchanged after the largest size, so it has to read as the rest of that sentence.
EPlanError EPlanError::No_Sum_Size(std::uint32_t max_size, std::uint32_t largest, std::string_view fault) {
  return EPlanError(Concat({"no memory size up to ", std::to_string(max_size), " words holds the sum of the tones; at ",
                            std::to_string(largest), " words ", fault}));
}

EPlanError EPlanError::No_Such_Tone(std::uint32_t table_tone, std::size_t tones) {
  return EPlanError(Concat({"the table tone ", std::to_string(table_tone), " is not one of the ", std::to_string(tones),
                            tones == 1 ? " tone" : " tones"}));
}

EPlanError EPlanError::Beyond_Tolerance(std::uint32_t max_size, std::string_view tolerance, std::string_view best,
                                        std::uint32_t best_size) {
  return EPlanError(Concat({"no memory size up to ", std::to_string(max_size), " words is within ", tolerance,
                            " ppm; the best is ", best, " ppm at ", std::to_string(best_size), " words"}));
}

ELibrary_Missing::ELibrary_Missing(std::string_view library, std::string_view reason)
    : Exception(Concat({"cannot load ", library, ": ", reason})) {}

EResNotFound::EResNotFound(std::string_view class_name)
    : Exception(Concat({"Form resource ", class_name,
                        " not found. For resourceless forms CreateNew constructor must be used. "
                        "See the global variable RequireDerivedFormResource."})) {}

ESine_Variant::ESine_Variant(TKind kind, std::string_view name, std::string_view known)
    : Exception(kind == TKind::Unknown
                    ? Concat({"Unknown sine variant \"", name, "\" in QUARNEL_SINE (known: ", known, ")"})
                    : Concat({"This processor cannot run the sine variant \"", name, "\" named in QUARNEL_SINE"})) {}

namespace {

// "tone 2 \"3e9\" Hz plays 3000 periods in 4096 words"
std::string Tone_Periods(std::size_t tone, std::string_view text, std::string_view periods, std::uint32_t words) {
  // The count is compared as text, so the singular needs exactly "1"; a form such as "01" would
  // get the plural.
  return Concat({"tone ", std::to_string(tone), " \"", text, "\" Hz plays ", periods,
                 periods == "1" ? " period in " : " periods in ", std::to_string(words), " words"});
}

}  // namespace

ETone_Sum_Error ETone_Sum_Error::No_Period(std::size_t tone, std::string_view text, std::string_view periods,
                                           std::uint32_t words) {
  return ETone_Sum_Error(Concat({Tone_Periods(tone, text, periods, words), ": a tone needs at least 1"}));
}

// For 4096 words the limit shown is 2048; for 7 words it is 3 + 1 = 4, so 3 periods fit and 4 do
// not. Adding the remainder after halving, rather than 1 before it, keeps the largest 32-bit size
// from wrapping to 0.
ETone_Sum_Error ETone_Sum_Error::Above_Half(std::size_t tone, std::string_view text, std::string_view periods,
                                            std::uint32_t words) {
  // Fewer periods than half the words: n < N / 2, N / 2 rounded up.
  return ETone_Sum_Error(Concat(
      {Tone_Periods(tone, text, periods, words), ": a tone needs fewer than ", std::to_string(words / 2 + words % 2)}));
}

ETone_Sum_Error ETone_Sum_Error::Same_Periods(std::size_t first, std::string_view first_text, std::size_t second,
                                              std::string_view second_text, std::string_view periods,
                                              std::uint32_t words) {
  return ETone_Sum_Error(Concat({"tones ", std::to_string(first), " \"", first_text, "\" Hz and ",
                                 std::to_string(second), " \"", second_text, "\" Hz both play ", periods,
                                 periods == "1" ? " period in " : " periods in ", std::to_string(words), " words"}));
}

ETone_Sum_Error ETone_Sum_Error::Above_Full_Scale(double peak_dBFS) {
  // Above full scale the level is positive; its sign is shown all the same.
  char level[32] = "+";
  // Writes after the "+" already in level[0], so 0.934 becomes +0.93. The peak must be positive,
  // since -0.5 would read +-0.50. to_chars adds no terminating zero, so the returned pointer marks
  // where the text ends.
  const auto end = std::to_chars(level + 1, level + sizeof level, peak_dBFS, std::chars_format::fixed, 2).ptr;
  return ETone_Sum_Error(Concat({"the tones' sum peaks at ", std::string_view(level, end), " dBFS: lower the levels"}));
}

ETone_Sum_Error ETone_Sum_Error::No_Peak() {
  return ETone_Sum_Error(
      "the tones' sum is zero at every word: at these phases the tones cancel, and no table can be scaled to its peak");
}

}  // namespace platform
