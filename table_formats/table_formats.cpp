/*
 * Turns a table command's fields, or a ready source of words, into a file of one format, and holds
 * the checks on format, name and layout that callers can run first. The command path reads the
 * request, refuses an empty or overlong table, gathers the origin lines, then creates the file and
 * streams the words through a TFormat_Sink. A quarter wave leaves that path early and goes through
 * Write_Values as one finished array. On each path that opens a file here, Commit comes last,
 * after every word has been rendered, so an exception on the way skips it.
 */
#include "table_formats/table_formats.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "planning/quarter_wave.hpp"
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

// The bound is inclusive: a file of exactly 65536 words passes, as the checks refuse only a larger
// count.
constexpr std::uint32_t Lattice_Max_Words = 65536;

// The quarter of a period of count words, computed whole (at most a quarter
// of the memory), once the divisor is known to give one period in count
// words, a multiple of 4.
void Write_Quarter_Wave(planning::TField_Access& fields, const TTable_Format& format, std::uint32_t count, double D,
                        const std::vector<TOrigin_Line>& origin) {
  // Comes before the amplitudes are computed and the file is created, so a refused divisor costs
  // neither.
  planning::Check_Quarter_Wave(fields.Read_Text(TField::Divisor_Edit), D, count);
  assert(format.Phase_Degrees == 0.0);  // the rebuilding rule holds for a sine of phase 0 alone
  // The array is finished before the file is created, so running out of memory here leaves no file
  // behind. Its own size, not count, is what Write_Values gets: a period of 1024 words gives 256.
  const auto quarter = planning::Quarter_Wave_Amplitudes(planning::Table_Sine(), count, format.Bits, format.Amplitude);
  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  Write_Values(file, format, quarter.data(), static_cast<std::uint32_t>(quarter.size()), origin);
  file.Commit();
}

// Whether the file begins with the origin comment: c, vhdl and sv unless it is left out.
bool Writes_Origin(const TTable_Format& format) {
  return format.Comment &&
         (format.Format == TFormat::C || format.Format == TFormat::Vhdl || format.Format == TFormat::Sv);
}

// Reads the fields, checks the table against the format and takes every
// memory the command needs, creates the file before the long work (a name
// that cannot be written fails at once), then renders each step of the table
// while the next ones are computed.
void Write_Command(planning::TField_Access& fields, const TTable_Format& format, const planning::TProgress& progress) {
  // The fields are read once here; every later check and allocation uses this count and divisor,
  // so they agree with each other.
  const auto request = planning::Read_Table_Request(fields, format.Word(), planning::TClock_Use::Checked);
  const std::uint32_t count = request.Words;
  const double D = request.Divisor;
  // Zero words pass for text alone, and the command then goes on to create its file.
  if (count == 0 && format.Format != TFormat::Text) throw platform::EEmptyTable();
  // Only the Lattice memory file holds a limited number of words.
  const std::uint32_t written = format.Quarter_Wave ? count / 4 : count;
  // The limit applies to the words written, not to the period: a quarter wave of 262144 words
  // writes 65536 and passes, where the whole period would be refused.
  if (const auto limit = Word_Limit(format.Format); limit && written > *limit)
    throw platform::ETable_Too_Long("a Lattice memory file", *limit);

  // Only a file that holds the comment reads the fields it records: the
  // window's file reads those of its command alone.
  const auto origin = Writes_Origin(format) ? Origin_Lines(fields, format, count) : std::vector<TOrigin_Line>{};
  // Leaves before Reserve_Table, so the full period's memory is never reserved for a quarter.
  if (format.Quarter_Wave) return Write_Quarter_Wave(fields, format, count, D, origin);
  // The stream gets a bare pointer into this memory, so table is declared first and destroyed
  // after it.
  const auto table = planning::Reserve_Table(count, D, format.Sine());
  planning::TTable_Stream stream(table.get(), count, D, format.Sine());
  // The header holds a pointer to origin and a view of the format's name, not copies; both must
  // outlive the sink, which is why origin is a named local.
  TFormat_Sink sink(format.Format, Table_Header(format, count, &origin));
  // Opened after the table, the stream and the sink have been built, so a failure to get their
  // memory happens before there is a file.
  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  // Must precede Run: it gives the sink its file and puts the format's header ahead of the first
  // words.
  sink.Write_To(file);
  stream.Run(sink, progress, planning::TTable_Stream::TKept::Ring);
  file.Commit();
}

// Plain ASCII ranges, independent of the locale, with '_' counted as a letter so that it may begin
// a name.
bool Is_Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// The empty test stands first because front() needs a character. The first character must be a
// letter, so "x2" passes and "2x" does not.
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
  // The added spaces make the match a whole word: "in" is not found inside "int". The lists
  // therefore begin and end with a space, or their first and last words would be missed. The word
  // itself must hold no space, since "int long" would match across two entries; Name_Fault ensures
  // this by testing for an identifier first.
  return words.find(" " + std::string(word) + " ") != std::string_view::npos;
}

}  // namespace

// The match is exact and minds the case: "csv" is found, "CSV" is not.
std::optional<TFormat> Format_Named(std::string_view name) {
  const auto* found = std::find_if(Format_Names.begin(), Format_Names.end(),
                                   [name](const TFormat_Name& row) { return row.Name == name; });
  if (found == Format_Names.end()) return std::nullopt;
  return found->Format;
}

std::string Unknown_Format_Text(std::string_view label, std::string_view name) {
  std::string names;
  // The separator goes before each name except the first, which is recognised by names still being
  // empty. The order is that of Format_Names, so a row added there appears here too.
  for (const auto& row : Format_Names) names.append(names.empty() ? "" : ", ").append(row.Name);
  return platform::Concat({label, " takes one of ", names, ", not \"", name, "\""});
}

std::optional<TFormat> Format_Of_Extension(std::string_view file_name) {
  // The keys are lower case because the extension is lowered before the search. Two rows lead to
  // Vhdl, while text, lmem and float have no extension and must be named outright.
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
  // Without a '/', find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  // With one, "d.npy/t" becomes "t", so a directory's dot is not taken for an extension.
  std::string_view base = file_name.substr(file_name.find_last_of('/') + 1);
  // The dots that begin a name hide a file; they start no extension.
  base.remove_prefix(std::min(base.find_first_not_of('.'), base.size()));
  // The last dot counts: "a.b.NPY" gives "npy". By now ".npy" has become "npy", which holds no
  // dot, and "t." gives an empty extension that matches no row.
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

// The order of the tests matters: the later ones rely on a name that is not empty and holds only
// letters, digits and '_'.
TName_Fault Name_Fault(TFormat format, std::string_view name) {
  if (!Is_Identifier(name)) return TName_Fault::Not_Identifier;
  // C tells case apart, so the name is searched as it stands: "int" is reserved, "Int" is not.
  if (format == TFormat::C && Is_Among(name, C_Keywords)) return TName_Fault::Reserved;
  if (format != TFormat::Vhdl) return TName_Fault::None;
  // A basic identifier of VHDL has no '_' at either end and none doubled.
  if (name.front() == '_' || name.back() == '_' || name.find("__") != std::string_view::npos)
    return TName_Fault::Vhdl_Underscore;
  // Lowered first, so "Signal" is refused just as "signal" is.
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
      // Name_Fault reports Reserved for C and Vhdl only, so a choice of two is enough.
      return platform::Concat(
          {label, " ", quoted, " is a reserved word of ", format == TFormat::C ? "C or C++" : "VHDL"});
  }
  return std::nullopt;
}

bool Takes_Align(TFormat format) { return format == TFormat::Bin || format == TFormat::Npy || format == TFormat::C; }

std::optional<std::string> Layout_Fault_Text(const TTable_Format& format, const TLayout_Labels& labels) {
  // The result is dereferenced untested, which relies on each TFormat having a row in
  // Format_Names; a new format needs its row there too.
  const auto name = std::find_if(Format_Names.begin(), Format_Names.end(), [&format](const TFormat_Name& row) {
                      return row.Format == format.Format;
                    })->Name;
  const auto fault = [name](std::string_view label, std::string_view formats) {
    return platform::Concat({label, " applies to ", formats, ", not \"", name, "\""});
  };
  // The first setting that does not apply is the one reported, in the order align, endian, header.
  // A setting at its default passes for every format.
  if (format.Align != TAlign::Lsb && !Takes_Align(format.Format))
    return fault(labels.Align_Msb, "the formats bin, npy and c");
  if (format.Big_Endian && format.Format != TFormat::Bin) return fault(labels.Big_Endian, "the format bin");
  if (!format.Csv_Header && format.Format != TFormat::Csv) return fault(labels.No_Header, "the format csv");
  return std::nullopt;
}

std::string Shortest_Text(double value) {
  // The longest shortest form of a double, such as "-2.2250738585072014e-308", takes 24
  // characters, so 32 suffice and the error code is not tested.
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value);
  // to_chars writes no terminating zero, so the text's end comes from the returned pointer.
  return {text.data(), end.ptr};
}

// The two literals join at compile time, so QUARNEL_VERSION must be a string literal and the view
// stays valid for the whole run.
std::string_view Program_Version() { return "quarnel " QUARNEL_VERSION; }

std::vector<TOrigin_Line> Origin_Lines(const planning::TField_Access& fields, const TTable_Format& format,
                                       std::uint32_t count) {
  std::vector<TOrigin_Line> lines;
  const auto field = [&](std::string_view name, TField which) {
    if (auto text = std::string(fields.Read_Text(which)); !text.empty()) lines.push_back({std::string(name), text});
  };
  if (format.Origin_Clock_Rate) field("Clock_Rate", TField::Clock_Rate_Edit);
  if (format.Origin_Tone) field("Sine_Freq", TField::Sine_Freq_Edit);
  field("Divisor", TField::Divisor_Edit);
  // The whole period's length, also for a quarter wave: a period of 1024 words gives Words 1024
  // and, further down, Quarter_Wave_Words 256.
  lines.push_back({"Words", std::to_string(count)});
  lines.insert(lines.end(), format.Origin_After_Words.begin(), format.Origin_After_Words.end());
  if (format.Quarter_Wave) lines.push_back({"Quarter_Wave_Words", std::to_string(count / 4)});
  lines.push_back({"Bits", std::to_string(format.Bits)});
  lines.push_back({"Signed", format.Signed ? "yes" : "no"});
  lines.push_back({"Align", format.Align == TAlign::Msb ? "msb" : "lsb"});
  lines.push_back({"Phase_Degrees", Shortest_Text(format.Phase_Degrees)});
  lines.push_back({"Amplitude", Shortest_Text(format.Amplitude)});
  return lines;
}

// Renders an array that is already complete, in a single step. It does not commit, so the caller
// must do that once this returns.
void Write_Values(platform::TReplace_File& file, const TTable_Format& format, const std::uint16_t* amplitudes,
                  std::uint32_t count, const std::vector<TOrigin_Line>& origin) {
  assert(format.Bits >= 1 && format.Bits <= 16);
  assert(count > 0 || format.Format == TFormat::Text);
  assert(!Word_Limit(format.Format) || count <= *Word_Limit(format.Format));
  assert(Name_Fault(format.Format, format.Name) == TName_Fault::None);
  TFormat_Sink sink(format.Format, Table_Header(format, count, &origin));
  sink.Write_To(file);
  // An empty text table skips Take, but Finish still runs to close the output.
  if (count > 0) sink.Take(amplitudes, 0, count);
  sink.Finish();
}

void Write_Sinewave_As(planning::TField_Access& fields, const TTable_Format& format,
                       const planning::TProgress& progress) {
  // Only a failed allocation is translated; every other exception, such as EEmptyTable, reaches
  // the caller unchanged.
  try {
    Write_Command(fields, format, progress);
  } catch (const std::bad_alloc&) {
    // Any temporary file is gone by now; a former file is untouched.
    throw platform::EOutOfMemory();
  }
}

// Follows the same order as the end of Write_Command, with the words drawn from source instead of
// a sine. A std::bad_alloc leaves here untranslated.
void Write_Words(const std::string& file_name, const TTable_Format& format, std::uint32_t count,
                 const planning::TAmplitude_Source& source, const std::vector<TOrigin_Line>& origin,
                 const planning::TProgress& progress) {
  const auto table = platform::Make_Large_Array<std::uint16_t>(count);
  planning::TTable_Stream stream(table.get(), count, source);
  TFormat_Sink sink(format.Format, Table_Header(format, count, &origin));
  platform::TReplace_File file(file_name);
  sink.Write_To(file);
  stream.Run(sink, progress, planning::TTable_Stream::TKept::Ring);
  file.Commit();
}

void Write_Sinewave(planning::TField_Access& fields, const planning::TProgress& progress,
                    const planning::TSine_Shape& shape) {
  // Members not named here keep their defaults, among them Lsb alignment and no quarter wave.
  Write_Sinewave_As(fields,
                    {.Format = TFormat::Text,
                     .Bits = shape.Bits,
                     .Signed = false,
                     .Phase_Degrees = shape.Phase_Degrees,
                     .Amplitude = shape.Amplitude},
                    progress);
}

}  // namespace table_formats
