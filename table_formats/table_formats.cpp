#include "table_formats/table_formats.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "planning/sine.hpp"
#include "planning/table_request.hpp"
#include "planning/table_stream.hpp"
#include "platform/errors.hpp"
#include "platform/large_array.hpp"
#include "platform/text.hpp"
#include "table_formats/format_sink.hpp"

namespace table_formats {

namespace {

using planning::TField;

constexpr std::uint32_t Lattice_Max_Words = 65536;

// Reads the fields, checks the table against the format and takes every
// memory the command needs, creates the file before the long work (a name
// that cannot be written fails at once), then renders each step of the table
// while the next ones are computed.
void Write_Command(planning::TField_Access& fields, const TTable_Format& format, const planning::TProgress& progress) {
  const auto request = planning::Read_Table_Request(fields, format.Word(), planning::TClock_Use::Checked);
  const std::uint32_t count = request.Words;
  const double D = request.Divisor;
  if (count == 0 && format.Format != TFormat::Text) throw platform::EEmptyTable();
  // Only the Lattice memory file holds a limited number of words.
  if (const auto limit = Word_Limit(format.Format); limit && count > *limit)
    throw platform::ETable_Too_Long("a Lattice memory file", *limit);

  const auto table = planning::Reserve_Table(count, D, format.Sine());
  planning::TTable_Stream stream(table.get(), count, D, format.Sine());
  TFormat_Sink sink(format.Format, {count, format.Bits, format.Signed, format.Name});
  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  sink.Write_To(file);
  stream.Run(sink, progress, planning::TTable_Stream::TKept::Ring);
  file.Commit();
}

// Write_Command for a sum of tones: the first pass over the words finds the
// peak, and with it any error, before the file is created.
void Write_Sum_Command(planning::TField_Access& fields, const tone_sum::TSum_Tones& sum, const TTable_Format& format,
                       const planning::TProgress& progress) {
  const auto request = tone_sum::Read_Tone_Sum_Request(fields, sum, format.Word());
  const std::uint32_t count = request.Words;
  if (const auto limit = Word_Limit(format.Format); limit && count > *limit)
    throw platform::ETable_Too_Long("a Lattice memory file", *limit);
  // The first pass keeps the sums (8 bytes a word): the words then cost
  // little besides the writing, which keeps pace with the disk on a busy machine.
  const tone_sum::TTone_Sum planned = tone_sum::Prepare_Tone_Sum(request, progress);

  const auto table = platform::Make_Large_Array<std::uint16_t>(count);
  planning::TTable_Stream stream(
      table.get(), count, [&planned](std::uint32_t first, std::uint32_t words, std::uint16_t* amplitudes) {
        static_cast<void>(tone_sum::Fill_Sum_Amplitudes(planning::Table_Sine(), planned, first, words, amplitudes));
      });
  TFormat_Sink sink(format.Format, {count, format.Bits, format.Signed, format.Name});
  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  sink.Write_To(file);
  stream.Run(sink, progress, planning::TTable_Stream::TKept::Ring);
  file.Commit();
}

bool Is_Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

bool Is_Identifier(std::string_view name) {
  return !name.empty() && Is_Letter(name.front()) &&
         std::all_of(name.begin(), name.end(), [](char c) { return Is_Letter(c) || Is_Digit(c); });
}

// The keywords of C23 and C++20 (the header is included from both), each
// between spaces.
constexpr std::string_view C_Keywords =
    " _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 _Decimal32 _Decimal64 _Generic "
    "_Imaginary _Noreturn _Static_assert _Thread_local alignas alignof and and_eq asm auto bitand bitor "
    "bool break case catch char char16_t char32_t char8_t class co_await co_return co_yield compl "
    "concept const const_cast consteval constexpr constinit continue decltype default delete do double "
    "dynamic_cast else enum explicit export extern false float for friend goto if inline int long "
    "mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public "
    "register reinterpret_cast requires restrict return short signed sizeof static static_assert "
    "static_cast struct switch template this thread_local throw true try typedef typeid typename typeof "
    "typeof_unqual union unsigned using virtual void volatile wchar_t while xor xor_eq ";

// The reserved words of VHDL-2008 (those of VHDL-93 and PSL's among them),
// lower case (VHDL ignores the case of a basic identifier), each between
// spaces.
constexpr std::string_view Vhdl_Reserved_Words =
    " abs access after alias all and architecture array assert assume assume_guarantee attribute begin "
    "block body buffer bus case component configuration constant context cover default disconnect downto "
    "else elsif end entity exit fairness file for force function generate generic group guarded if "
    "impure in inertial inout is label library linkage literal loop map mod nand new next nor not null "
    "of on open or others out package parameter port postponed procedure process property protected pure "
    "range record register reject release rem report restrict restrict_guarantee return rol ror select "
    "sequence severity shared signal sla sll sra srl strong subtype then to transport type unaffected "
    "units until use variable vmode vprop vunit wait when while with xnor xor ";

// Whether word is one of words, which holds each word between single spaces.
bool Is_Among(std::string_view word, std::string_view words) {
  return words.find(" " + std::string(word) + " ") != std::string_view::npos;
}

}  // namespace

std::optional<TFormat> Format_Named(std::string_view name) {
  const auto* found = std::find_if(Format_Names.begin(), Format_Names.end(),
                                   [name](const TFormat_Name& row) { return row.Name == name; });
  if (found == Format_Names.end()) return std::nullopt;
  return found->Format;
}

std::string Unknown_Format_Text(std::string_view label, std::string_view name) {
  std::string names;
  for (const auto& row : Format_Names) names.append(names.empty() ? "" : ", ").append(row.Name);
  return platform::Concat({label, " takes one of ", names, ", not \"", name, "\""});
}

std::optional<TFormat> Format_Of_Extension(std::string_view file_name) {
  static constexpr std::array<TFormat_Name, 11> Extensions = {{
      {"npy", TFormat::Npy},
      {"coe", TFormat::Coe},
      {"mif", TFormat::Mif},
      {"hex", TFormat::Hex},
      {"mem", TFormat::Mem},
      {"h", TFormat::C},
      {"csv", TFormat::Csv},
      {"bin", TFormat::Bin},
      {"vhd", TFormat::Vhdl},
      {"vhdl", TFormat::Vhdl},
      {"sv", TFormat::Sv},
  }};
  std::string_view base = file_name.substr(file_name.find_last_of('/') + 1);
  // The dots that begin a name hide a file; they start no extension.
  base.remove_prefix(std::min(base.find_first_not_of('.'), base.size()));
  const auto dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = platform::Lower_Case(base.substr(dot + 1));
  const auto* found = std::find_if(Extensions.begin(), Extensions.end(),
                                   [&extension](const TFormat_Name& row) { return row.Name == extension; });
  if (found == Extensions.end()) return std::nullopt;
  return found->Format;
}

std::optional<std::uint32_t> Word_Limit(TFormat format) {
  if (format == TFormat::Lmem) return Lattice_Max_Words;
  return std::nullopt;
}

TName_Fault Name_Fault(TFormat format, std::string_view name) {
  if (!Is_Identifier(name)) return TName_Fault::Not_Identifier;
  if (format == TFormat::C && Is_Among(name, C_Keywords)) return TName_Fault::Reserved;
  if (format != TFormat::Vhdl) return TName_Fault::None;
  // A basic identifier of VHDL has no '_' at either end and none doubled.
  if (name.front() == '_' || name.back() == '_' || name.find("__") != std::string_view::npos)
    return TName_Fault::Vhdl_Underscore;
  if (Is_Among(platform::Lower_Case(name), Vhdl_Reserved_Words)) return TName_Fault::Reserved;
  return TName_Fault::None;
}

std::optional<std::string> Name_Fault_Text(std::string_view label, TFormat format, std::string_view name) {
  const std::string quoted = platform::Concat({"\"", name, "\""});
  switch (Name_Fault(format, name)) {
    case TName_Fault::None:
      return std::nullopt;
    case TName_Fault::Not_Identifier:
      return platform::Concat(
          {label, " takes a C identifier (letters, digits and _, not first a digit), not ", quoted});
    case TName_Fault::Vhdl_Underscore:
      return platform::Concat({label, " ", quoted, " cannot name a VHDL package: a _ first, last or doubled"});
    case TName_Fault::Reserved:
      return platform::Concat(
          {label, " ", quoted, " is a reserved word of ", format == TFormat::C ? "C or C++" : "VHDL"});
  }
  return std::nullopt;
}

void Write_Values(platform::TReplace_File& file, const TTable_Format& format, const std::uint16_t* amplitudes,
                  std::uint32_t count) {
  assert(format.Bits >= 1 && format.Bits <= 16);
  assert(count > 0 || format.Format == TFormat::Text);
  assert(!Word_Limit(format.Format) || count <= *Word_Limit(format.Format));
  assert(Name_Fault(format.Format, format.Name) == TName_Fault::None);
  TFormat_Sink sink(format.Format, {count, format.Bits, format.Signed, format.Name});
  sink.Write_To(file);
  if (count > 0) sink.Take(amplitudes, 0, count);
  sink.Finish();
}

void Write_Sinewave_As(planning::TField_Access& fields, const TTable_Format& format,
                       const planning::TProgress& progress) {
  try {
    Write_Command(fields, format, progress);
  } catch (const std::bad_alloc&) {
    // Any temporary file is gone by now; a former file is untouched.
    throw platform::EOutOfMemory();
  }
}

void Write_Tone_Sum_As(planning::TField_Access& fields, const tone_sum::TSum_Tones& sum, const TTable_Format& format,
                       const planning::TProgress& progress) {
  try {
    Write_Sum_Command(fields, sum, format, progress);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

void Write_Sinewave(planning::TField_Access& fields, const planning::TProgress& progress,
                    const planning::TSine_Shape& shape) {
  Write_Sinewave_As(fields,
                    {.Format = TFormat::Text,
                     .Bits = shape.Bits,
                     .Signed = false,
                     .Phase_Degrees = shape.Phase_Degrees,
                     .Amplitude = shape.Amplitude},
                    progress);
}

}  // namespace table_formats
