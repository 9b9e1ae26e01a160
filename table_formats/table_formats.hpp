#pragma once
// The sine table in the file formats that FPGA, simulator, microcontroller and
// waveform generator tool chains load, for any word width from 1 to 16 bits,
// offset binary or two's complement. Every format writes the same N values
// v[0..N-1] in address order, where a is the table's amplitude (0 .. 2^B - 1):
//   unsigned v = a;  signed v = a - 2^(B-1), in -2^(B-1) .. 2^(B-1) - 1.
// Every format but text ends its lines with LF alone. Hex digits are upper
// case, W = ceil(B / 4) of them with leading zeros; a signed value in hex is
// its B-bit two's complement pattern.
//
//   text  decimal v, CR LF after each (the window's file for 9 bits unsigned)
//   coe   "memory_initialization_radix=16;", "memory_initialization_vector=",
//         then W hex digits a line, each followed by ',', the last by ';'
//   mif   WIDTH=B; DEPTH=N; ADDRESS_RADIX=UNS; DATA_RADIX=UNS; (DEC when
//         signed) CONTENT BEGIN, "address : v;" a line (decimal), END;
//   hex   Intel HEX by word address: one data record (type 00) of ceil(B / 8)
//         bytes, most significant first, per word; before word 65,536 and each
//         further multiple, a type 04 record of the upper 16 address bits;
//         ends with ":00000001FF"
//   mem   $readmemh: W hex digits a line, nothing else
//   c     include guard NAME_H, <stdint.h>, static const T name[N] = { ... };
//         T the smallest of uint8_t / uint16_t (int8_t / int16_t signed) that
//         holds B bits; decimal values, 16 a line
//   csv   "index,value", then "i,v" a line; without its header (Csv_Header
//         false) "v" a line alone
//   bin   2 bytes a word, little-endian (most significant first when
//         Big_Endian), signed as 16-bit two's complement
//   vhdl  package name_pkg: NAME_WORDS and NAME_BITS (natural), an array type
//         name_type (0 to N - 1) of unsigned(B - 1 downto 0) (signed when
//         signed, from ieee.numeric_std) and the constant NAME; each word a
//         string of B '0' and '1' characters, which VHDL-93 and -2008 both
//         take for any B (x"..." needs a multiple of 4 bits in VHDL-93)
//   sv    package name_pkg: localparam int NAME_WORDS, NAME_BITS and
//         localparam logic [B-1:0] NAME [NAME_WORDS] (logic signed when
//         signed) = '{ B'hW, ... } (B'shW when signed), 8 words a line
//   lmem  #Format=Hex, #Depth=N, #Width=B, #AddrRadix=3, #DataRadix=3, #Data,
//         then W hex digits a line; at most 65,536 words
//   npy   NumPy .npy version 1.0: shape (N,), C order, dtype |u1 / |i1 for
//         B <= 8, else <u2 / <i2; the header laid out as numpy.save lays it
//   float the normalised value (a - h) / h, h = (2^B - 1) / 2, of the offset
//         binary code a (-1 for 0, 1 for 2^B - 1), one a line, LF: the
//         shortest text that reads back to the double, as std::to_chars
//         writes it ("-1", "0.5", "1e-05"), never a locale's separator
// Where bin, npy and c keep a word in its 8- or 16-bit container: Align Lsb
// (the default) right-justifies it, a signed word sign-extended; Align Msb
// puts it in the upper B bits, the lower bits 0 (an instrument that keeps
// marker bits below the sample reads that). The other formats ignore it.
// c, vhdl and sv begin with a comment of the table's origin (Comment true):
// the program and version, then one "Name: value" line each of the settings
// that made the table (Origin_Lines); the data formats hold none, since tool
// chains read them with strict parsers.
// name is the table's name (TTable_Format::Name, "sine_table" by default) and
// NAME the same upper-cased.
//
// No format but text can state an empty memory: a table of N <= 0 words there
// raises EEmptyTable "the table is empty" before any file is touched; a table
// beyond a format's Word_Limit raises ETable_Too_Long, also before.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "planning/field_access.hpp"
#include "planning/sine_table.hpp"
#include "planning/table_request.hpp"
#include "planning/table_stream.hpp"
#include "platform/replace_file.hpp"

namespace table_formats {

enum class TFormat { Text, Coe, Mif, Hex, Mem, C, Csv, Bin, Vhdl, Sv, Lmem, Npy, Float };

struct TFormat_Name {
  std::string_view Name;
  TFormat Format;
};
inline constexpr std::array<TFormat_Name, 13> Format_Names = {{
    {"text", TFormat::Text},
    {"coe", TFormat::Coe},
    {"mif", TFormat::Mif},
    {"hex", TFormat::Hex},
    {"mem", TFormat::Mem},
    {"c", TFormat::C},
    {"csv", TFormat::Csv},
    {"bin", TFormat::Bin},
    {"vhdl", TFormat::Vhdl},
    {"sv", TFormat::Sv},
    {"lmem", TFormat::Lmem},
    {"npy", TFormat::Npy},
    {"float", TFormat::Float},
}};

// The format of that name in Format_Names; none for another text.
std::optional<TFormat> Format_Named(std::string_view name);

// Why name is no format, the input named as the shell spells it:
//   LABEL takes one of text, coe, ..., npy, not "NAME"
std::string Unknown_Format_Text(std::string_view label, std::string_view name);

// The format that a file name's extension names, in any case: .npy, .coe,
// .mif, .hex, .mem (mem, not lmem), .h (c), .csv, .bin, .vhd and .vhdl (vhdl),
// .sv; none for another extension or none ("t.txt", "t", ".npy", "d.npy/t").
std::optional<TFormat> Format_Of_Extension(std::string_view file_name);

// The most words a file of the format holds; none when only memory limits it.
std::optional<std::uint32_t> Word_Limit(TFormat format);

inline constexpr std::string_view Default_Table_Name = "sine_table";

// Why a table name cannot name the table in a format's language.
enum class TName_Fault {
  None,
  Not_Identifier,   // not [A-Za-z_][A-Za-z0-9_]*, for every format
  Vhdl_Underscore,  // vhdl: a '_' first, last or next to another ("x_" gives "x__pkg")
  Reserved,         // a keyword of the language: C or C++ (c), VHDL (vhdl)
};

// The fault of name in format. SystemVerilog's keywords are lower case and
// every name it takes has an upper-case or suffixed form there, so sv asks
// for an identifier alone; formats that hold no name ask the same.
TName_Fault Name_Fault(TFormat format, std::string_view name);

// None for a name that format takes, else why not, the input named as the
// shell spells it ("--name" or "name"):
//   LABEL takes a C identifier (letters, digits and _, not first a digit), not "NAME"
//   LABEL "NAME" cannot name a VHDL package: a _ first, last or doubled
//   LABEL "NAME" is a reserved word of C or C++ (VHDL)
std::optional<std::string> Name_Fault_Text(std::string_view label, TFormat format, std::string_view name);

using planning::TAlign;

// One line of a file's origin comment: a setting that made the table, as the
// text or number that made it.
struct TOrigin_Line {
  std::string Name;
  std::string Value;
};

// The table's word, its sine and the file format; the defaults give the
// window's file.
struct TTable_Format {
  TFormat Format = TFormat::Text;
  int Bits = planning::Default_Bits;  // 1..16
  bool Signed = false;
  double Phase_Degrees = 0.0;            // finite: the phase of word 0
  double Amplitude = 1.0;                // 0 < Amplitude <= 1: the swing's fraction of full scale
  std::string Name{Default_Table_Name};  // the array and package names of c, vhdl and sv
  TAlign Align = TAlign::Lsb;            // bin, npy and c
  bool Big_Endian = false;               // bin
  bool Csv_Header = true;                // csv
  bool Comment = true;                   // c, vhdl and sv: the origin comment
  bool Quarter_Wave = false;             // the first quarter of one period alone (Quarter_Wave_Amplitudes)
  // An NCO's accumulator, ROM and tuning word: the origin comment's lines after Words.
  std::vector<TOrigin_Line> Origin_After_Words{};
  // The fields that the origin comment names besides the divisor, so that it
  // names nothing the words do not hold: the clock rate where the user set it
  // or a command derived the divisor from it, the tone where a command
  // derived the divisor from it in the same run.
  bool Origin_Clock_Rate = false;
  bool Origin_Tone = false;

  planning::TSine_Shape Sine() const { return {Bits, Phase_Degrees, Amplitude}; }
  planning::TWord_Shape Word() const { return {Bits, Signed, Phase_Degrees, Amplitude}; }
};

// The labels under which a shell offers the layout settings, such as
// "--align", "--endian" and "--no-header".
struct TLayout_Labels {
  std::string_view Align_Msb;
  std::string_view Big_Endian;
  std::string_view No_Header;
};

// None when each layout setting that differs from its default applies to the
// format, else why not:
//   LABEL applies to the formats bin, npy and c, not "NAME"
//   LABEL applies to the format bin (csv), not "NAME"
std::optional<std::string> Layout_Fault_Text(const TTable_Format& format, const TLayout_Labels& labels);

// Whether Align applies to the format: bin, npy and c.
bool Takes_Align(TFormat format);

// The program and version that begin an origin comment: "quarnel 0.1.0".
std::string_view Program_Version();

// A number of the origin comment: the shortest text that reads back to the
// double, never in a locale's form.
std::string Shortest_Text(double value);

// The origin comment's lines after the program, in their fixed order: clock
// rate and tone where the format says so, divisor, size, Origin_After_Words,
// bits, signed, align, phase and amplitude; a field whose text is empty is
// left out. Each value is the
// field's text or the number the table was made with.
std::vector<TOrigin_Line> Origin_Lines(const planning::TField_Access& fields, const TTable_Format& format,
                                       std::uint32_t count);

// Writes amplitudes[0 .. count - 1], each below 2^Bits, to file in the format,
// a block at a time, with origin's lines in the comment of c, vhdl and sv
// (when format.Comment). count >= 1 for every format but text.
void Write_Values(platform::TReplace_File& file, const TTable_Format& format, const std::uint16_t* amplitudes,
                  std::uint32_t count, const std::vector<TOrigin_Line>& origin = {});

// The window's table command with a word shape, sine and file format: reads the
// fields as the window's command does (Clock_Rate_Edit validated, Divisor_Edit,
// Min_Memory_Size_Edit), checks the range and reserves the table, reads
// File_Name_Edit and creates the new file, then computes the table and
// replaces that file, each step of the table rendered and written while the
// next ones are computed (planning/table_stream.hpp). The default format is
// the window's own command, byte for byte. Changes no field.
// With Quarter_Wave the file holds the first N / 4 words of a period of N
// words (Quarter_Wave_Amplitudes): the divisor must read as exactly N and N
// be a multiple of 4, else EQuarter_Wave before any file is touched.
void Write_Sinewave_As(planning::TField_Access& fields, const TTable_Format& format,
                       const planning::TProgress& progress = {});

// Streams count words of source into a new file_name in format, origin's
// lines in the comment of c, vhdl and sv, each step written while the next
// ones are computed, and replaces the file with it. Every check of the words
// against the format comes before: this only writes.
void Write_Words(const std::string& file_name, const TTable_Format& format, std::uint32_t count,
                 const planning::TAmplitude_Source& source, const std::vector<TOrigin_Line>& origin,
                 const planning::TProgress& progress = {});

// The window's command "Write Sinewave to File": Write_Sinewave_As in the text
// format, unsigned, in the word width, phase and amplitude of shape (the
// window's own shape by default: 9 bits, texts of 0..511, CR LF after each).
void Write_Sinewave(planning::TField_Access& fields, const planning::TProgress& progress = {},
                    const planning::TSine_Shape& shape = {});

}  // namespace table_formats
