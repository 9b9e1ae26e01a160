// Every file format read back by a reader that did not write it: srecord for
// MIF, Icarus Verilog's $readmemh for mem, gcc and g++ for the C header, GHDL
// for the VHDL package (as VHDL-93 and VHDL-2008), Verilator for the
// SystemVerilog package, numpy for npy, and strict parsers of the tests' own
// for Intel HEX, COE, MIF, CSV, bin, text and the Lattice memory file.
// The values read are compared with the table's, never bytes with a stored file.
// Icarus Verilog 11 (Debian 12) reads no unpacked array parameter, so it takes
// no part in reading the SystemVerilog package.

#include "table_formats/table_formats.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "number_text/conversions.hpp"
#include "planning/sine_shape.hpp"
#include "planning/sine_table.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"
#include "table_formats/format_sink.hpp"
#include "table_formats/word_texts.hpp"
#include "tests/child_process.hpp"
#include "tests/reference_sine.hpp"
#include "tests/temp_folder.hpp"

namespace {

using planning::TField;
using table_formats::TFormat;
using TValues = std::vector<std::int64_t>;

struct TShape {
  const char* Name;
  const char* Divisor;
  std::uint32_t Size;
  int Bits;
  bool Signed;
  double Phase_Degrees = 0.0;
  double Amplitude = 1.0;

  planning::TSine_Shape Sine() const { return {Bits, Phase_Degrees, Amplitude}; }
  const char* Table_Name = "sine_table";  // --name: the C array, the VHDL and SystemVerilog packages
};

const std::vector<TShape> Shapes = {
    {"QuarterNineBits", "4.000000", 8, 9, false},
    {"DefaultTable", "7.500000", 1920, 9, false},
    {"SixteenBitsSigned", "7.500000", 1920, 16, true},
    {"SixteenBitsCrest", "4.000000", 8, 16, false},  // 65535 at the crest, not 2^16 wrapped to 0
    {"OneBit", "7.500000", 1920, 1, false},
    {"OneBitSigned", "4.000000", 8, 1, true},
    {"EightBitsSigned", "7.500000", 1920, 8, true},  // the widest word of one byte
    {"TwelveBits", "149895.073449", 5000, 12, false},
    // The window's word with a phase goes through the window's own writer.
    {"NineBitsQuadrature", "7.500000", 1920, 9, false, 90.0},
    {"TwelveBitsSignedShaped", "149895.073449", 5000, 12, true, -37.5, 0.7},
    {"SixteenBitsBackedOff", "7.500000", 1920, 16, false, 1e6, 0.8912509381337456},  // -1 dB
    {"TwelveBitsSigned", "149895.073449", 5000, 12, true},
    {"TwoBits", "7.500000", 1920, 2, false},  // the narrowest word offered
    {"TwoBitsSigned", "4.000000", 8, 2, true, 0.0, 1.0, "lo_tone"},
    {"EightBits", "7.300000", 1000, 8, false, 0.0, 1.0, "Table8"},  // the widest word of one byte, unsigned
    {"NineBitsSigned", "7.300000", 1000, 9, true},
    {"SixteenBitsNamed", "4.000000", 8, 16, false, 0.0, 1.0, "Dac0"},
    {"OneWord", "4.000000", 1, 16, true},  // a VHDL aggregate of one word must name it
};

// The program's path through PATH (a name with a '/' as it is), or none when
// it is not installed.
std::optional<std::string> Find_Program(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t end = 0; !folders.empty(); folders.remove_prefix(std::min(end + 1, folders.size()))) {
    end = std::min(folders.find(':'), folders.size());
    const std::string candidate = std::string(folders.substr(0, end)) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

struct TProgram_Run {
  int Exit_Code;
  std::string Output;
  std::string Error;
};

// Runs command[0], found through PATH, with the rest as its arguments and
// without a shell; its output is caught in out.txt and err.txt.
TProgram_Run Run(std::vector<std::string> command) {
  const auto program = Find_Program(command.front());
  if (!program) return {-1, "", command.front() + " is not installed"};
  command.erase(command.begin());
  const int exit_code = tests::Run_Program(*program, command, "out.txt", "err.txt");
  return {exit_code, tests::Read_File("out.txt"), tests::Read_File("err.txt")};
}

// The values v the file must hold: the amplitude, less 2^(B-1) when signed.
TValues Expected_Values(const TShape& shape) {
  const double D = number_text::Text_To_Float(shape.Divisor, {'.', ','});
  TValues values;
  for (std::uint32_t i = 0; i < shape.Size; ++i) {
    const std::int64_t a = planning::Sine_Amplitude(i, D, shape.Sine());
    values.push_back(shape.Signed ? a - (std::int64_t{1} << (shape.Bits - 1)) : a);
  }
  return values;
}

// A reader's complaint about the file.
struct EUnreadable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The message is put together only on failure: readers check every word.
void Require(bool condition, std::string_view what, std::string_view detail = {}) {
  if (!condition) throw EUnreadable(std::string(what).append(detail));
}

// The lines of content, each of which must end with line_end.
std::vector<std::string> Lines(const std::string& content, std::string_view line_end) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < content.size();) {
    const auto end = content.find(line_end, start);
    Require(end != std::string::npos, "no line end after the last line");
    lines.push_back(content.substr(start, end - start));
    Require(lines.back().find_first_of("\r\n") == std::string::npos, "stray CR or LF in ", lines.back());
    start = end + line_end.size();
  }
  return lines;
}

// Decimal digits with an optional '-', no leading zeros.
std::int64_t Decimal(std::string_view text) {
  const bool minus = text.starts_with('-');
  const std::string_view digits = text.substr(minus ? 1 : 0);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  Require(!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
              (digits.size() == 1 || digits[0] != '0') && !(minus && value == 0),
          "not a decimal: ", text);
  return minus ? -value : value;
}

// Exactly digits upper-case hex digits.
std::uint32_t Hex(std::string_view text, std::size_t digits) {
  Require(text.size() == digits && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos,
          "not upper-case hex digits of the right count: ", text);
  std::uint32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

// The value of a Bits-bit pattern: two's complement when signed.
std::int64_t Pattern_Value(std::uint32_t pattern, const TShape& shape) {
  Require(pattern < (1u << shape.Bits), "pattern wider than the word");
  const bool negative = shape.Signed && (pattern >> (shape.Bits - 1)) != 0;
  return negative ? std::int64_t{pattern} - (std::int64_t{1} << shape.Bits) : std::int64_t{pattern};
}

std::size_t Hex_Digits(const TShape& shape) { return static_cast<std::size_t>((shape.Bits + 3) / 4); }

TValues Read_Text(const std::string& file, const TShape&) {
  TValues values;
  for (const auto& line : Lines(tests::Read_File(file), "\r\n")) values.push_back(Decimal(line));
  return values;
}

TValues Read_Coe(const std::string& file, const TShape& shape) {
  const auto lines = Lines(tests::Read_File(file), "\n");
  Require(lines.size() >= 3, "too short");
  Require(lines[0] == "memory_initialization_radix=16;", "line 1: ", lines[0]);
  Require(lines[1] == "memory_initialization_vector=", "line 2: ", lines[1]);
  TValues values;
  for (std::size_t k = 2; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    Require(line.ends_with(k + 1 == lines.size() ? ';' : ','), "line end: ", lines[k]);
    values.push_back(Pattern_Value(Hex(line.substr(0, line.size() - 1), Hex_Digits(shape)), shape));
  }
  return values;
}

TValues Read_Mif(const std::string& file, const TShape& shape) {
  const auto lines = Lines(tests::Read_File(file), "\n");
  Require(lines.size() >= 6, "too short");
  const std::size_t N = lines.size() - 6;
  const std::vector<std::string> header = {
      "WIDTH=" + std::to_string(shape.Bits) + ";", "DEPTH=" + std::to_string(N) + ";", "ADDRESS_RADIX=UNS;",
      std::string("DATA_RADIX=") + (shape.Signed ? "DEC" : "UNS") + ";", "CONTENT BEGIN"};
  for (std::size_t k = 0; k < header.size(); ++k) Require(lines[k] == header[k], "header: ", lines[k]);
  Require(lines.back() == "END;", "last line: ", lines.back());
  TValues values;
  for (std::size_t k = 0; k < N; ++k) {
    const std::string& line = lines[header.size() + k];
    const auto colon = line.find(" : ");
    Require(colon != std::string::npos && line.ends_with(';'), "content line: ", line);
    Require(Decimal(line.substr(0, colon)) == static_cast<std::int64_t>(k), "address out of order: ", line);
    values.push_back(Decimal(line.substr(colon + 3, line.size() - colon - 4)));
  }
  return values;
}

// srecord reads each word as 1 byte (up to 8 bits) or 2 bytes, low byte first.
// It reads no negative decimal, so it takes no signed file.
TValues Read_Mif_Srecord(const std::string& file, const TShape& shape) {
  const auto run = Run({"srec_cat", file, "-Memory_Initialization_File", "-o", "-", "-Binary"});
  Require(run.Exit_Code == 0 && run.Error.empty(), "srec_cat: ", run.Error);
  const std::size_t width = shape.Bits > 8 ? 2 : 1;
  Require(run.Output.size() % width == 0, "odd byte count");
  TValues values;
  for (std::size_t k = 0; k < run.Output.size(); k += width) {
    std::uint32_t pattern = static_cast<unsigned char>(run.Output[k]);
    if (width == 2) pattern |= std::uint32_t{static_cast<unsigned char>(run.Output[k + 1])} << 8;
    values.push_back(Pattern_Value(pattern, shape));
  }
  return values;
}

// $readmemh into a memory of exactly N words, printed by the simulator.
TValues Read_Mem_Verilog(const std::string& file, const TShape& shape) {
  const std::string N = std::to_string(shape.Size);
  tests::Write_File("bench.v", "module bench;\n  reg " + std::string(shape.Signed ? "signed " : "") + "[" +
                                   std::to_string(shape.Bits - 1) + ":0] m [0:" + N +
                                   "-1];\n  integer i;\n  initial begin\n    $readmemh(\"" + file +
                                   "\", m);\n    for (i = 0; i < " + N +
                                   "; i = i + 1) $display(\"%0d\", m[i]);\n    $finish;\n  end\nendmodule\n");
  const auto compiled = Run({"iverilog", "-o", "bench.vvp", "bench.v"});
  Require(compiled.Exit_Code == 0, "iverilog: ", compiled.Output + compiled.Error);
  const auto run = Run({"vvp", "-n", "bench.vvp"});
  // A short or malformed file is a warning on stdout, which Decimal rejects.
  Require(run.Exit_Code == 0 && run.Error.empty(), "vvp: ", run.Error);
  TValues values;
  for (const auto& line : Lines(run.Output, "\n")) values.push_back(Decimal(line));
  return values;
}

std::string C_Type(const TShape& shape) {
  return std::string(shape.Signed ? "int" : "uint") + (shape.Bits <= 8 ? "8_t" : "16_t");
}

// The header included twice (its guard) into a program that prints the array.
TValues Read_C(const std::string& file, const TShape& shape, bool as_cpp) {
  const std::string include = "#include \"" + file + "\"\n";
  const std::string sine_table = shape.Table_Name;
  std::vector<std::string> command;
  if (as_cpp) {
    tests::Write_File("print.cpp", "#include <cstdio>\n#include <type_traits>\n" + include + include +
                                       "static_assert(std::is_same_v<decltype(" + sine_table + "), const " +
                                       C_Type(shape) + "[" + std::to_string(shape.Size) +
                                       "]>);\nint main() {\n  for (auto v : " + sine_table +
                                       ") std::printf(\"%ld\\n\", static_cast<long>(v));\n}\n");
    command = {"g++", "-std=c++17", "print.cpp"};
  } else {
    tests::Write_File("print.c", "#include <stdio.h>\n" + include + include +
                                     "int main(void) {\n  size_t i;\n  for (i = 0; i < sizeof " + sine_table +
                                     " / sizeof " + sine_table + "[0]; ++i) printf(\"%ld\\n\", (long)" + sine_table +
                                     "[i]);\n  return 0;\n}\n");
    command = {"gcc", "-std=c99", "print.c"};
  }
  command.insert(command.end(), {"-Wall", "-Wextra", "-Wconversion", "-pedantic", "-Werror", "-o", "print"});
  const auto compiled = Run(command);
  Require(compiled.Exit_Code == 0, command[0] + ": ", compiled.Error);
  const auto run = Run({"./print"});
  Require(run.Exit_Code == 0, "the program failed");
  TValues values;
  for (const auto& line : Lines(run.Output, "\n")) values.push_back(Decimal(line));
  return values;
}

// Intel HEX by word address: every record's form, length, type and checksum;
// data records at consecutive word addresses, each of ceil(B / 8) bytes, most
// significant first; a type 04 record exactly before each further 65,536
// words, none before the first; the end record last.
TValues Read_Hex(const std::string& file, const TShape& shape) {
  const std::size_t word_bytes = shape.Bits > 8 ? 2 : 1;
  TValues values;
  std::uint32_t upper = 0;  // the upper 16 bits of the word address
  bool ended = false;
  for (const auto& line : Lines(tests::Read_File(file), "\n")) {
    Require(!ended, "a record after the end record");
    Require(line.size() >= 11 && line[0] == ':' && line.size() % 2 == 1, "record form: ", line);
    std::vector<std::uint32_t> bytes;
    for (std::size_t k = 1; k < line.size(); k += 2) bytes.push_back(Hex(std::string_view(line).substr(k, 2), 2));
    std::uint32_t sum = 0;
    for (const auto byte : bytes) sum += byte;
    Require(sum % 256 == 0, "checksum: ", line);
    Require(bytes[0] == bytes.size() - 5, "byte count: ", line);
    const std::uint32_t address = bytes[1] << 8 | bytes[2];
    const std::uint32_t next = static_cast<std::uint32_t>(values.size());
    switch (bytes[3]) {
      case 0x00: {
        Require(bytes[0] == word_bytes, "data length: ", line);
        Require((upper << 16 | address) == next, "word address out of sequence: ", line);
        Require(next == 0 || next % 0x10000 != 0 || upper == next >> 16, "no 04 record before ", line);
        const std::uint32_t pattern = word_bytes == 2 ? bytes[4] << 8 | bytes[5] : bytes[4];
        values.push_back(Pattern_Value(pattern, shape));
        break;
      }
      case 0x04:
        Require(bytes[0] == 2 && address == 0, "04 record: ", line);
        Require(next != 0 && next % 0x10000 == 0 && (bytes[4] << 8 | bytes[5]) == next >> 16,
                "04 record out of place: ", line);
        upper = bytes[4] << 8 | bytes[5];
        break;
      case 0x01:
        Require(line == ":00000001FF", "end record: ", line);
        ended = true;
        break;
      default:
        Require(false, "record type: ", line);
    }
  }
  Require(ended, "no end record");
  return values;
}

TValues Read_Mem_Strict(const std::string& file, const TShape& shape) {
  TValues values;
  for (const auto& line : Lines(tests::Read_File(file), "\n"))
    values.push_back(Pattern_Value(Hex(line, Hex_Digits(shape)), shape));
  return values;
}

TValues Read_Csv(const std::string& file, const TShape&) {
  const auto lines = Lines(tests::Read_File(file), "\n");
  Require(!lines.empty() && lines[0] == "index,value", "header");
  TValues values;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto comma = lines[k].find(',');
    Require(comma != std::string::npos, "no comma: ", lines[k]);
    Require(Decimal(lines[k].substr(0, comma)) == static_cast<std::int64_t>(k - 1), "index: ", lines[k]);
    values.push_back(Decimal(lines[k].substr(comma + 1)));
  }
  return values;
}

TValues Read_Bin(const std::string& file, const TShape& shape) {
  const std::string bytes = tests::Read_File(file);
  Require(bytes.size() % 2 == 0, "odd size");
  TValues values;
  for (std::size_t k = 0; k < bytes.size(); k += 2) {
    const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[k]) |
                                                 static_cast<unsigned char>(bytes[k + 1]) << 8);
    values.push_back(shape.Signed ? std::int64_t{static_cast<std::int16_t>(word)} : std::int64_t{word});
  }
  return values;
}

// The name upper-cased: the constants of the HDL packages.
std::string Upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The first lines a testbench prints: the package's word count and width and
// the width of a word; then the words.
TValues Checked_Words(const TValues& printed, const TShape& shape) {
  Require(printed.size() >= 3, "too few lines printed");
  Require(printed[0] == shape.Size && printed[1] == shape.Bits && printed[2] == shape.Bits,
          "words, bits or word width: ",
          std::to_string(printed[0]) + " " + std::to_string(printed[1]) + " " + std::to_string(printed[2]));
  return TValues(printed.begin() + 3, printed.end());
}

// GHDL analyses the package and a testbench that prints every word with
// textio, as VHDL-93 and as VHDL-2008; both print the same.
TValues Read_Vhdl(const std::string& file, const TShape& shape) {
  const std::string package = std::string(shape.Table_Name) + "_pkg", constant = Upper(shape.Table_Name);
  tests::Write_File("package.vhd", tests::Read_File(file));
  tests::Write_File("bench.vhd", "library ieee;\nuse ieee.numeric_std.all;\nuse std.textio.all;\nuse work." + package +
                                     ".all;\n\nentity bench is\nend entity bench;\n\narchitecture run of bench is\n"
                                     "begin\n  process\n    variable text : line;\n  begin\n    write(text, " +
                                     constant + "_WORDS);\n    writeline(output, text);\n    write(text, " + constant +
                                     "_BITS);\n    writeline(output, text);\n    write(text, " + constant +
                                     "(0)'length);\n    writeline(output, text);\n    for i in " + constant +
                                     "'range loop\n      write(text, to_integer(" + constant +
                                     "(i)));\n      writeline(output, text);\n    end loop;\n    wait;\n  end "
                                     "process;\nend architecture run;\n");
  std::optional<std::string> first_output;
  for (const std::string standard : {"--std=93c", "--std=08"}) {
    const auto analysed = Run({"ghdl", "-a", standard, "package.vhd", "bench.vhd"});
    Require(analysed.Exit_Code == 0 && analysed.Output.empty() && analysed.Error.empty(), "ghdl -a " + standard + ": ",
            analysed.Output + analysed.Error);
    std::vector<std::string> command = {"ghdl", "--elab-run", standard, "bench"};
    // numeric_std's own TO_INTEGER of a 1-bit signed -1 asserts "vector
    // truncated" in its TO_SIGNED (in both standards), and still gives -1.
    if (shape.Bits == 1 && shape.Signed) command.emplace_back("--ieee-asserts=disable");
    const auto run = Run(command);
    Require(run.Exit_Code == 0 && run.Error.empty(), "ghdl --elab-run " + standard + ": ", run.Error);
    Require(!first_output || *first_output == run.Output, "VHDL-93 and VHDL-2008 print different words");
    first_output = run.Output;
  }
  TValues printed;
  for (const auto& line : Lines(*first_output, "\n")) printed.push_back(Decimal(line));
  return Checked_Words(printed, shape);
}

// Verilator lints the package with every warning on, in a module that shows
// each word at elaboration ($info), and no warning may come. The file is named
// after its package, as the lint asks.
TValues Read_Sv(const std::string& file, const TShape& shape) {
  const std::string package = std::string(shape.Table_Name) + "_pkg", constant = Upper(shape.Table_Name);
  tests::Write_File(package + ".sv", tests::Read_File(file));
  tests::Write_File("show.sv", "module show;\n  import " + package + "::*;\n  $info(\"head %0d %0d %0d\", " + constant +
                                   "_WORDS, " + constant + "_BITS, $bits(" + constant +
                                   "[0]));\n  for (genvar i = 0; i < " + constant +
                                   "_WORDS; ++i) begin : words\n    $info(\"word %0d %0d\", i, " + constant +
                                   "[i]);\n  end\nendmodule\n");
  // The loop over the words unrolls at elaboration: 1024 words at most unless told.
  const auto run = Run({"verilator", "--lint-only", "-Wall", "--unroll-count", std::to_string(shape.Size + 1),
                        "--top-module", "show", package + ".sv", "show.sv"});
  const std::string said = run.Output + run.Error;
  Require(run.Exit_Code == 0 && said.find("%Warning") == std::string::npos && said.find("%Error") == std::string::npos,
          "verilator: ", said);
  TValues head, words(shape.Size);
  std::vector<bool> shown(shape.Size);
  for (const auto& line : Lines(said, "\n")) {
    constexpr std::string_view Marker = "-Info: show.sv:";
    if (!line.starts_with(Marker)) continue;
    const auto text = std::string_view(line).substr(line.find(": ", Marker.size()) + 2);
    std::vector<std::int64_t> numbers;
    for (std::size_t start = text.find(' ') + 1; start != 0; start = text.find(' ', start) + 1)
      numbers.push_back(Decimal(text.substr(start, text.find(' ', start) - start)));
    if (text.starts_with("head ")) {
      head = numbers;
    } else {
      Require(text.starts_with("word ") && numbers.size() == 2 && numbers[0] >= 0 && numbers[0] < shape.Size,
              "word line: ", line);
      const auto index = static_cast<std::size_t>(numbers[0]);
      Require(!shown[index], "a word shown twice: ", line);
      shown[index] = true;
      words[index] = numbers[1];
    }
  }
  Require(std::all_of(shown.begin(), shown.end(), [](bool is_shown) { return is_shown; }), "a word not shown");
  head.insert(head.end(), words.begin(), words.end());
  return Checked_Words(head, shape);
}

// The Lattice memory file: its six header lines exactly, then N words of
// ceil(B / 4) upper-case hex digits.
TValues Read_Lmem(const std::string& file, const TShape& shape) {
  const auto lines = Lines(tests::Read_File(file), "\n");
  const std::vector<std::string> header = {"#Format=Hex",
                                           "#Depth=" + std::to_string(shape.Size),
                                           "#Width=" + std::to_string(shape.Bits),
                                           "#AddrRadix=3",
                                           "#DataRadix=3",
                                           "#Data"};
  Require(lines.size() == header.size() + shape.Size, "not the header and N words");
  for (std::size_t k = 0; k < header.size(); ++k) Require(lines[k] == header[k], "header: ", lines[k]);
  TValues values;
  for (std::size_t k = header.size(); k < lines.size(); ++k)
    values.push_back(Pattern_Value(Hex(lines[k], Hex_Digits(shape)), shape));
  return values;
}

// numpy loads the array, checks its dtype, shape and order, saves it again
// to compare the bytes with the file's, and prints the words.
TValues Read_Npy(const std::string& file, const TShape& shape) {
  const std::string dtype =
      std::string(shape.Bits <= 8 ? "|" : "<") + (shape.Signed ? "i" : "u") + (shape.Bits <= 8 ? "1" : "2");
  const auto run = Run({"/usr/bin/python3", "-c",
                        "import io, sys\nimport numpy\na = numpy.load(sys.argv[1])\n"
                        "assert a.dtype == numpy.dtype(sys.argv[2]), a.dtype\n"
                        "assert a.shape == (int(sys.argv[3]),), a.shape\nassert a.flags.c_contiguous\n"
                        "saved = io.BytesIO()\nnumpy.save(saved, a)\n"
                        "assert saved.getvalue() == open(sys.argv[1], 'rb').read(), 'not the bytes numpy.save writes'\n"
                        "print('\\n'.join(str(v) for v in a.tolist()))\n",
                        file, dtype, std::to_string(shape.Size)});
  Require(run.Exit_Code == 0 && run.Error.empty(), "numpy: ", run.Error);
  TValues values;
  for (const auto& line : Lines(run.Output, "\n")) values.push_back(Decimal(line));
  return values;
}

// numpy reads the words of a bin file or an npy array in the layout named
// (bin: "<" or ">" for the byte order; npy: "npy"), each in the upper bits of
// its container when msb, and shifts them down (arithmetically when signed).
TValues Read_Numpy_Layout(const std::string& file, const TShape& shape, const std::string& layout, bool msb) {
  const auto run = Run({"/usr/bin/python3", "-c",
                        "import sys\nimport numpy\nfile, layout, bits, signed, msb = sys.argv[1:6]\n"
                        "bits, signed, msb = int(bits), signed == '1', msb == '1'\n"
                        "if layout == 'npy':\n  a = numpy.load(file)\n"
                        "else:\n  a = numpy.fromfile(file, dtype=numpy.dtype(layout + ('i2' if signed else 'u2')))\n"
                        "container = 8 * a.dtype.itemsize\n"
                        "assert a.dtype.kind == ('i' if signed else 'u'), a.dtype\n"
                        "if msb:\n  assert not (a & ((1 << (container - bits)) - 1)).any(), 'bits below the word'\n"
                        "  a = a >> (container - bits)\n"
                        "print('\\n'.join(str(v) for v in a.tolist()))\n",
                        file, layout, std::to_string(shape.Bits), shape.Signed ? "1" : "0", msb ? "1" : "0"});
  Require(run.Exit_Code == 0 && run.Error.empty(), "numpy: ", run.Error);
  TValues values;
  for (const auto& line : Lines(run.Output, "\n")) values.push_back(Decimal(line));
  return values;
}

// Python's csv module reads the rows: "index,value" and i,v, or v alone.
TValues Read_Csv_Python(const std::string& file, const TShape&, bool header) {
  const auto run = Run({"/usr/bin/python3", "-c",
                        "import csv, sys\nrows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                        "if sys.argv[2] == '1':\n  assert rows[0] == ['index', 'value'], rows[0]\n"
                        "  assert all(len(r) == 2 and int(r[0]) == i for i, r in enumerate(rows[1:])), 'index'\n"
                        "  rows = [r[1:] for r in rows[1:]]\n"
                        "assert all(len(r) == 1 for r in rows), 'not one value a row'\n"
                        "print('\\n'.join(r[0] for r in rows))\n",
                        file, header ? "1" : "0"});
  Require(run.Exit_Code == 0 && run.Error.empty(), "python csv: ", run.Error);
  Require(header || tests::Read_File(file).find('\r') == std::string::npos, "CR in the file");
  TValues values;
  for (const auto& line : Lines(run.Output, "\n")) values.push_back(Decimal(line));
  return values;
}

// Python reads each line as a float and maps it back to its code a exactly:
// (a - h) / h must give that very double, and the text must have the digits
// of the shortest text that reads back to it (Python's repr, which chooses
// the exponent form at other bounds).
TValues Read_Float_Python(const std::string& file, const TShape& shape) {
  const auto run = Run({"/usr/bin/python3", "-c",
                        "import sys\nbits = int(sys.argv[2])\nh = ((1 << bits) - 1) / 2\n"
                        "def digits(t):\n  return t.lstrip('-').split('e')[0].replace('.', '').strip('0')\n"
                        "for line in open(sys.argv[1], newline='').read().split('\\n')[:-1]:\n"
                        "  v = float(line)\n  a = round(v * h + h)\n"
                        "  assert (a - h) / h == v and 0 <= a < (1 << bits), line\n"
                        "  assert digits(line) == digits(repr(v)), line\n"
                        "  print(a - (1 << (bits - 1)) if sys.argv[3] == '1' else a)\n",
                        file, std::to_string(shape.Bits), shape.Signed ? "1" : "0"});
  Require(run.Exit_Code == 0 && run.Error.empty(), "python float: ", run.Error);
  const std::string text = tests::Read_File(file);
  Require(text.find_first_not_of("0123456789.-+e\n") == std::string::npos, "not a C-locale number: ", text);
  TValues values;
  for (const auto& line : Lines(run.Output, "\n")) values.push_back(Decimal(line));
  return values;
}

struct TReader {
  const char* Name;
  TFormat Format;
  const char* Tool;  // the program it needs, or none
  bool Reads_Signed;
  std::function<TValues(const std::string&, const TShape&)> Read;
  std::function<void(table_formats::TTable_Format&)> Layout = nullptr;  // a layout other than the default
};

const std::vector<TReader> Readers = {
    {"Text", TFormat::Text, nullptr, true, Read_Text},
    {"Coe", TFormat::Coe, nullptr, true, Read_Coe},
    {"Mif", TFormat::Mif, nullptr, true, Read_Mif},
    {"MifSrecord", TFormat::Mif, "srec_cat", false, Read_Mif_Srecord},
    {"Hex", TFormat::Hex, nullptr, true, Read_Hex},
    {"Mem", TFormat::Mem, nullptr, true, Read_Mem_Strict},
    {"MemVerilog", TFormat::Mem, "iverilog", true, Read_Mem_Verilog},
    {"CGcc", TFormat::C, "gcc", true, [](const auto& file, const auto& shape) { return Read_C(file, shape, false); }},
    {"CGxx", TFormat::C, "g++", true, [](const auto& file, const auto& shape) { return Read_C(file, shape, true); }},
    {"Csv", TFormat::Csv, nullptr, true, Read_Csv},
    {"Bin", TFormat::Bin, nullptr, true, Read_Bin},
    {"VhdlGhdl", TFormat::Vhdl, "ghdl", true, Read_Vhdl},
    {"SvVerilator", TFormat::Sv, "verilator", true, Read_Sv},
    {"Lmem", TFormat::Lmem, nullptr, true, Read_Lmem},
    {"NpyNumpy", TFormat::Npy, "/usr/bin/python3", true, Read_Npy},
    {"BinNumpy", TFormat::Bin, "/usr/bin/python3", true,
     [](const auto& file, const auto& shape) { return Read_Numpy_Layout(file, shape, "<", false); }},
    {"BinBigEndianMsbNumpy", TFormat::Bin, "/usr/bin/python3", true,
     [](const auto& file, const auto& shape) { return Read_Numpy_Layout(file, shape, ">", true); },
     [](table_formats::TTable_Format& format) {
       format.Big_Endian = true;
       format.Align = table_formats::TAlign::Msb;
     }},
    {"BinBigEndianNumpy", TFormat::Bin, "/usr/bin/python3", true,
     [](const auto& file, const auto& shape) { return Read_Numpy_Layout(file, shape, ">", false); },
     [](table_formats::TTable_Format& format) { format.Big_Endian = true; }},
    {"NpyMsbNumpy", TFormat::Npy, "/usr/bin/python3", true,
     [](const auto& file, const auto& shape) { return Read_Numpy_Layout(file, shape, "npy", true); },
     [](table_formats::TTable_Format& format) { format.Align = table_formats::TAlign::Msb; }},
    {"CsvPython", TFormat::Csv, "/usr/bin/python3", true,
     [](const auto& file, const auto& shape) { return Read_Csv_Python(file, shape, true); }},
    {"CsvNoHeaderPython", TFormat::Csv, "/usr/bin/python3", true,
     [](const auto& file, const auto& shape) { return Read_Csv_Python(file, shape, false); },
     [](table_formats::TTable_Format& format) { format.Csv_Header = false; }},
    {"FloatPython", TFormat::Float, "/usr/bin/python3", true, Read_Float_Python},
};

void PrintTo(const TReader& reader, std::ostream* out) { *out << reader.Name; }
void PrintTo(const TShape& shape, std::ostream* out) { *out << shape.Name; }

class TableFormats : public testing::Test {
protected:
  TableFormats() { number_text::Set_Number_Format({'.', ','}); }

  // Writes the table of shape in format to name through the command.
  void Write(const TShape& shape, TFormat format, const std::string& name,
             const std::function<void(table_formats::TTable_Format&)>& layout = nullptr) {
    Fields.Replace_Text(TField::Divisor_Edit, shape.Divisor);
    Fields.Replace_Text(TField::Min_Memory_Size_Edit, std::to_string(shape.Size));
    Fields.Replace_Text(TField::File_Name_Edit, name);
    table_formats::TTable_Format table{format,          shape.Bits,      shape.Signed, shape.Phase_Degrees,
                                       shape.Amplitude, shape.Table_Name};
    if (layout) layout(table);
    table_formats::Write_Sinewave_As(Fields, table);
  }

  tests::TTemp_Folder Folder{true};
  planning::TMemory_Fields Fields;
};

class TableFormatsReadBack : public TableFormats, public testing::WithParamInterface<std::tuple<TReader, TShape>> {};

TEST_P(TableFormatsReadBack, GivesTheTableValues) {
  const auto& [reader, shape] = GetParam();
  if (reader.Tool != nullptr && !Find_Program(reader.Tool)) GTEST_SKIP() << reader.Tool << " is not installed";
  if (shape.Signed && !reader.Reads_Signed)
    GTEST_SKIP() << "srecord reads no negative decimal in a MIF; the Mif reader takes the signed file";
  Write(shape, reader.Format, "table.out", reader.Layout);
  try {
    EXPECT_EQ(reader.Read("table.out", shape), Expected_Values(shape));
  } catch (const EUnreadable& error) {
    FAIL() << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, TableFormatsReadBack,
                         testing::Combine(testing::ValuesIn(Readers), testing::ValuesIn(Shapes)), [](const auto& row) {
                           return std::string(std::get<0>(row.param).Name) + std::get<1>(row.param).Name;
                         });

// Beyond 65,535 words Intel HEX needs its 04 records; 131,073 words reach a
// third segment of one word.
TEST_F(TableFormats, HexBeyondSixteenAddressBits) {
  for (const TShape shape : {TShape{"", "7.500000", 65664, 9, false}, TShape{"", "149895.073449", 131073, 16, true}}) {
    Write(shape, TFormat::Hex, "table.hex");
    const std::string content = tests::Read_File("table.hex");
    EXPECT_NE(content.find("\n:020000040001F9\n:02000000"), std::string::npos);
    EXPECT_EQ(content.find(":020000040000"), std::string::npos);
    try {
      EXPECT_EQ(Read_Hex("table.hex", shape), Expected_Values(shape)) << shape.Size;
    } catch (const EUnreadable& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

// A quarter-wave VHDL table read by GHDL in a testbench that rebuilds the
// period by the README's rule: the second quarter mirrors the addresses, the
// second half negates the first (-v signed, 2^B - a offset binary). The test's
// reference: the correctly rounded sine of each x = ((2i + 1) pi) / N.
TEST_F(TableFormats, QuarterWaveVhdlRebuildsThePeriod) {
  if (!Find_Program("ghdl")) GTEST_SKIP() << "ghdl is not installed";
  for (const TShape shape : {TShape{"", "64", 64, 12, true}, TShape{"", "16", 16, 9, false}}) {
    Write(shape, TFormat::Vhdl, "package.vhd",
          [](table_formats::TTable_Format& format) { format.Quarter_Wave = true; });
    const std::string negated = shape.Signed ? "-w" : "2 ** SINE_TABLE_BITS - w";
    tests::Write_File(
        "bench.vhd",
        "library ieee;\nuse ieee.numeric_std.all;\nuse std.textio.all;\nuse work.sine_table_pkg.all;\n\n"
        "entity bench is\nend entity bench;\n\narchitecture run of bench is\nbegin\n  process\n"
        "    constant Q : natural := SINE_TABLE_WORDS;\n    variable text : line;\n    variable w : integer;\n"
        "  begin\n    for j in 0 to 4 * Q - 1 loop\n"
        "      if j < 2 * Q then\n        w := j;\n      else\n        w := j - 2 * Q;\n      end if;\n"
        "      if w >= Q then\n        w := 2 * Q - 1 - w;\n      end if;\n"
        "      w := to_integer(SINE_TABLE(w));\n"
        "      if j >= 2 * Q then\n        w := " +
            negated +
            ";\n      end if;\n"
            "      write(text, w);\n      writeline(output, text);\n    end loop;\n    wait;\n  end process;\n"
            "end architecture run;\n");
    const auto analysed = ::Run({"ghdl", "-a", "--std=08", "package.vhd", "bench.vhd"});
    ASSERT_EQ(analysed.Exit_Code, 0) << analysed.Output << analysed.Error;
    const auto run = ::Run({"ghdl", "--elab-run", "--std=08", "bench"});
    ASSERT_EQ(run.Exit_Code, 0) << run.Error;
    const double h = planning::Half_Range(shape.Bits);
    const std::int64_t offset = shape.Signed ? std::int64_t{1} << (shape.Bits - 1) : 0;
    std::string expected;
    for (std::uint32_t j = 0; j < shape.Size; ++j) {
      const double x = (static_cast<double>(2 * j + 1) * 3.141592653589793) / shape.Size;
      expected +=
          std::to_string(static_cast<std::int64_t>(std::ceil(tests::Reference_Sine(x) * h + h)) - offset) + "\n";
    }
    EXPECT_EQ(run.Output, expected) << shape.Bits << " bits";
  }
}

// The text format of every shape writes today's file for 9 bits unsigned,
// across many output blocks.
TEST_F(TableFormats, TextOfNineBitsIsTheWindowFile) {
  Write({"", "7.500000", 300000, 9, false}, TFormat::Text, "window.txt");
  const auto table = planning::Build_Table(300000, 7.5);
  {
    platform::TReplace_File file("formats.txt");
    table_formats::Write_Values(file, {TFormat::Text, 9, false}, table.get(), 300000);
    file.Commit();
  }
  EXPECT_EQ(tests::Read_File("formats.txt"), tests::Read_File("window.txt"));
}

// A text of the origin comment that would end it early, or open another
// comment, shows '?' in place of the character that closes or opens it.
TEST_F(TableFormats, OriginCommentCannotEndEarly) {
  {
    platform::TReplace_File file("origin.sv");
    const std::uint16_t words[] = {1, 2};
    table_formats::Write_Values(file, {TFormat::Sv, 4, false}, words, 2, {{"Tone", "/*125e6*/"}});
    file.Commit();
  }
  const std::string text = tests::Read_File("origin.sv");
  EXPECT_EQ(text.substr(0, text.find("\n\n")),
            "// " + std::string(table_formats::Program_Version()) + "\n// Tone: /?125e6*?");
}

// Every amplitude of a word width once, then the first 37 again, so that
// the words end within a vector step and within a line of the room.
std::vector<std::uint16_t> Every_Amplitude(int bits) {
  const std::uint32_t count = (1u << bits) + 37;
  std::vector<std::uint16_t> words(count);
  for (std::uint32_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(i % (1u << bits));
  return words;
}

std::string Write_Every_Amplitude(const table_formats::TTable_Format& format) {
  const auto words = Every_Amplitude(format.Bits);
  {
    platform::TReplace_File file("every.out");
    table_formats::Write_Values(file, format, words.data(), static_cast<std::uint32_t>(words.size()));
    file.Commit();
  }
  return tests::Read_File("every.out");
}

// The unit of amplitude a in a container of bytes bytes: the two's
// complement value, or the bits-bit pattern in the upper bits.
std::uint32_t Unit(std::uint32_t a, int bits, bool is_signed, bool msb, unsigned bytes) {
  const std::uint32_t half = 1u << (bits - 1), container = 8 * bytes;
  if (msb) return (is_signed ? a ^ half : a) << (container - static_cast<std::uint32_t>(bits));
  const std::int64_t value = is_signed ? std::int64_t{a} - half : std::int64_t{a};
  return static_cast<std::uint32_t>(value) & ((1u << container) - 1);
}

// bin (2 bytes a word) and npy (1 byte up to 8 bits, after its 128-byte
// header) hold every amplitude of every width, signedness, alignment and
// byte order as its unit, byte by byte.
TEST_F(TableFormats, BinaryUnitsOfEveryAmplitude) {
  for (const TFormat format : {TFormat::Bin, TFormat::Npy})
    for (int bits = 1; bits <= 16; ++bits)
      for (const bool is_signed : {false, true})
        for (const bool msb : {false, true})
          for (const bool big : {false, true}) {
            if (format == TFormat::Npy && big) continue;  // npy is little-endian
            table_formats::TTable_Format layout{format, bits, is_signed};
            layout.Align = msb ? table_formats::TAlign::Msb : table_formats::TAlign::Lsb;
            layout.Big_Endian = big;
            const unsigned bytes = format == TFormat::Npy && bits <= 8 ? 1 : 2;
            const std::size_t header = format == TFormat::Npy ? 128 : 0;
            const auto words = Every_Amplitude(bits);
            std::string expected;
            for (const std::uint16_t a : words) {
              const std::uint32_t unit = Unit(a, bits, is_signed, msb, bytes);
              if (bytes == 1)
                expected += static_cast<char>(unit);
              else if (big)
                expected += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFFu)};
              else
                expected += {static_cast<char>(unit & 0xFFu), static_cast<char>(unit >> 8)};
            }
            const std::string file = Write_Every_Amplitude(layout);
            ASSERT_EQ(file.size(), header + expected.size());
            ASSERT_TRUE(file.substr(header) == expected)
                << (format == TFormat::Npy ? "npy, " : "bin, ") << bits << " bits" << (is_signed ? " signed" : "")
                << (msb ? " msb" : "") << (big ? " big-endian" : "");
          }
}

// The line formats give every amplitude its text and line end: 16 bits, the
// longest texts, fill more than one block of the writer.
TEST_F(TableFormats, LinesOfEveryAmplitude) {
  for (const bool is_signed : {false, true}) {
    const auto words = Every_Amplitude(16);
    std::string text, mem, coe = "memory_initialization_radix=16;\nmemory_initialization_vector=\n";
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::uint32_t pattern = is_signed ? words[i] ^ 0x8000u : words[i];
      const std::int64_t value = is_signed ? std::int64_t{words[i]} - 32768 : std::int64_t{words[i]};
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", pattern);
      text += std::to_string(value) + "\r\n";
      mem += std::string(hex) + "\n";
      coe += std::string(hex) + (i + 1 == words.size() ? ";\n" : ",\n");
    }
    EXPECT_TRUE(Write_Every_Amplitude({TFormat::Text, 16, is_signed}) == text) << "text";
    EXPECT_TRUE(Write_Every_Amplitude({TFormat::Mem, 16, is_signed}) == mem) << "mem";
    EXPECT_TRUE(Write_Every_Amplitude({TFormat::Coe, 16, is_signed}) == coe) << "coe";
  }
}

// Renders table in format to name, handing its words on in pieces of the
// sizes given and the rest, as the table stream hands on finished steps.
void Render_In_Pieces(const std::string& name, TFormat format, const TShape& shape, const std::uint16_t* table,
                      const std::vector<std::uint32_t>& pieces) {
  platform::TReplace_File file(name);
  table_formats::TFormat_Sink sink(format, {shape.Size, shape.Bits, shape.Signed, table_formats::Default_Table_Name});
  sink.Write_To(file);
  std::uint32_t first = 0;
  for (const std::uint32_t piece : pieces) {
    sink.Take(table + first, first, piece);
    first += piece;
  }
  if (first < shape.Size) sink.Take(table + first, first, shape.Size - first);
  sink.Finish();
  file.Commit();
}

// Every format keeps its place (index, address segment, list line, last
// word) from one step of words to the next: pieces that end within a line,
// before a 04 record and one word before the last give the file of the
// whole table at once.
TEST_F(TableFormats, PiecesGiveTheFileOfTheWholeTable) {
  constexpr std::uint32_t Words = 131'075;
  const std::vector<std::uint32_t> pieces = {1, 6, 65'529, 65'537, 1};  // ends at 1, 7, 65,536, 131,073, 131,074
  for (const auto& row : table_formats::Format_Names) {
    const TShape shape{"", "149895.073449", std::min(Words, table_formats::Word_Limit(row.Format).value_or(Words)), 12,
                       true};
    const auto table = planning::Build_Table(shape.Size, number_text::Text_To_Float(shape.Divisor), shape.Sine());
    Render_In_Pieces("whole.out", row.Format, shape, table.get(), {});
    Render_In_Pieces("pieces.out", row.Format, shape, table.get(),
                     shape.Size == Words ? pieces : std::vector<std::uint32_t>{1, 6, 65'000});
    // Compared whole: a diff of two files of megabytes would take the memory.
    EXPECT_TRUE(tests::Read_File("pieces.out") == tests::Read_File("whole.out")) << row.Name;
  }
}

// A table longer than the ring of the streamed write (16 steps of 65,536
// words) goes through its slots more than once: the command gives every
// format the file of the whole table, handed on at once.
TEST_F(TableFormats, StreamedTableBeyondTheRingIsTheWholeTable) {
  constexpr std::uint32_t Words = 16 * 65'536 + 65'536 + 7;
  for (const auto& row : table_formats::Format_Names) {
    if (table_formats::Word_Limit(row.Format)) continue;  // the Lattice file holds too few words
    const TShape shape{"", "149895.073449", Words, 12, true, -37.5, 0.7};
    const auto table = planning::Build_Table(shape.Size, number_text::Text_To_Float(shape.Divisor), shape.Sine());
    Render_In_Pieces("whole.out", row.Format, shape, table.get(), {});
    Write(shape, row.Format, "streamed.out", [](table_formats::TTable_Format& format) { format.Comment = false; });
    EXPECT_TRUE(tests::Read_File("streamed.out") == tests::Read_File("whole.out")) << row.Name;
  }
}

// Every format replaces the file as the text does: a failed creation or write
// leaves the former file and no temporary one.
TEST_F(TableFormats, FailuresLeaveTheFormerFile) {
  tests::Write_File("table.out", "former\n");
  for (const auto& row : table_formats::Format_Names) {
    const TShape shape{"", "7.500000", table_formats::Word_Limit(row.Format).value_or(1'000'000), 16, true};
    std::string message;
    try {
      Write(shape, row.Format, "missing/table.out");
    } catch (const platform::EFCreateError& error) {
      message = error.Message();
    }
    EXPECT_EQ(message, "Unable to create file \"missing/table.out\": No such file or directory") << row.Name;
    // Every format writes more than 250 kB for a million words, or for the
    // 65,536 of a Lattice memory file (5 bytes a word).
    message = tests::Failure_In_Child([&] {
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
      const rlimit limit{250'000, 250'000};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      Write(shape, row.Format, "table.out");
    });
    EXPECT_EQ(message, "Stream write error") << row.Name;
    EXPECT_EQ(tests::Read_File("table.out"), "former\n") << row.Name;
    EXPECT_EQ(tests::Entries("."), std::set<std::string>{"table.out"}) << row.Name;
  }
}

TEST_F(TableFormats, EmptyTableTouchesNoFile) {
  for (const auto& [name, format] : table_formats::Format_Names) {
    if (format == TFormat::Text) continue;
    std::string message;
    try {
      Write({"", "7.500000", 0, 9, false}, format, "table.out");
    } catch (const platform::EEmptyTable& error) {
      message = error.Message();
    }
    EXPECT_EQ(message, "the table is empty") << name;
    EXPECT_EQ(tests::Entries("."), std::set<std::string>{}) << name;
  }
}

// A Lattice memory file addresses 65,536 words at most: one more is refused
// before the file is touched.
TEST_F(TableFormats, LatticeMemoryHoldsAtMost65536Words) {
  tests::Write_File("table.mem", "former\n");
  const TShape longest{"", "7.500000", 65536, 12, true};
  Write(longest, TFormat::Lmem, "longest.mem");
  try {
    EXPECT_EQ(Read_Lmem("longest.mem", longest), Expected_Values(longest));
  } catch (const EUnreadable& error) {
    ADD_FAILURE() << error.what();
  }
  std::string message;
  try {
    Write({"", "7.500000", 65537, 12, true}, TFormat::Lmem, "table.mem");
  } catch (const platform::ETable_Too_Long& error) {
    message = error.Message();
  }
  EXPECT_EQ(message, "a Lattice memory file holds at most 65536 words");
  EXPECT_EQ(tests::Read_File("table.mem"), "former\n");
  EXPECT_EQ(tests::Entries("."), (std::set<std::string>{"longest.mem", "table.mem"}));
}

struct TName_Row {
  const char* Name;
  TFormat Format;
  const char* Table_Name;
  table_formats::TName_Fault Fault;
};

using enum table_formats::TName_Fault;

const std::vector<TName_Row> Name_Rows = {
    // Every format: a C identifier, ASCII alone.
    {"Default", TFormat::Text, "sine_table", None},
    {"LeadingUnderscoreInC", TFormat::C, "_dac0", None},
    {"LeadingUnderscoreInSv", TFormat::Sv, "_dac0", None},
    {"Empty", TFormat::Sv, "", Not_Identifier},
    {"LeadingDigit", TFormat::C, "0dac", Not_Identifier},
    {"Hyphen", TFormat::Npy, "sine-table", Not_Identifier},
    {"Dollar", TFormat::Sv, "sine$", Not_Identifier},  // SystemVerilog would take it, C not
    {"NonAscii", TFormat::C, "sin\xC3\xA9", Not_Identifier},
    // VHDL: no '_' at an end or doubled; reserved words in any case.
    {"VhdlLeadingUnderscore", TFormat::Vhdl, "_dac0", Vhdl_Underscore},
    {"VhdlTrailingUnderscore", TFormat::Vhdl, "dac0_", Vhdl_Underscore},
    {"VhdlDoubledUnderscore", TFormat::Vhdl, "dac__0", Vhdl_Underscore},
    {"VhdlReserved", TFormat::Vhdl, "signal", Reserved},
    {"VhdlReservedUpperCase", TFormat::Vhdl, "SIGNAL", Reserved},
    {"VhdlReservedOf2008", TFormat::Vhdl, "context", Reserved},
    {"VhdlTakesCKeyword", TFormat::Vhdl, "int", None},
    // C and C++ keywords, case-sensitive.
    {"CKeyword", TFormat::C, "static", Reserved},
    {"CxxKeyword", TFormat::C, "class", Reserved},
    {"CKeywordInCapitals", TFormat::C, "Static", None},
    {"CTakesVhdlReserved", TFormat::C, "signal", None},
    // SystemVerilog sees NAME_pkg and NAME upper-cased: never a keyword.
    {"SvModule", TFormat::Sv, "module", None},
};

class TableName : public testing::TestWithParam<TName_Row> {};

TEST_P(TableName, Fault) {
  const auto& row = GetParam();
  EXPECT_EQ(table_formats::Name_Fault(row.Format, row.Table_Name), row.Fault);
}

INSTANTIATE_TEST_SUITE_P(Rows, TableName, testing::ValuesIn(Name_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

struct TExtension_Row {
  const char* Name;
  const char* File_Name;
  std::optional<TFormat> Format;
};

const std::vector<TExtension_Row> Extension_Rows = {
    {"Npy", "t.npy", TFormat::Npy},
    {"Coe", "t.coe", TFormat::Coe},
    {"Mif", "t.mif", TFormat::Mif},
    {"Hex", "t.hex", TFormat::Hex},
    {"MemIsNotLmem", "t.mem", TFormat::Mem},
    {"HeaderIsC", "t.h", TFormat::C},
    {"Csv", "t.csv", TFormat::Csv},
    {"Bin", "t.bin", TFormat::Bin},
    {"Vhd", "t.vhd", TFormat::Vhdl},
    {"Vhdl", "t.vhdl", TFormat::Vhdl},
    {"Sv", "t.sv", TFormat::Sv},
    {"AnyCase", "T.NPY", TFormat::Npy},
    {"LastDotCounts", "t.npy.coe", TFormat::Coe},
    {"InAFolder", "out.d/t.mif", TFormat::Mif},
    // The names of formats that are no extension of theirs, and no extension.
    {"FormatNameC", "t.c", std::nullopt},
    {"FormatNameText", "t.text", std::nullopt},
    {"FormatNameLmem", "t.lmem", std::nullopt},
    {"Txt", "t.txt", std::nullopt},
    {"NoDot", "npy", std::nullopt},
    {"EndsInDot", "t.", std::nullopt},
    {"HiddenFileAlone", ".npy", std::nullopt},
    {"HiddenFileWithExtension", "..t.npy", TFormat::Npy},
    {"DotInTheFolderOnly", "d.npy/t", std::nullopt},
};

class TableExtension : public testing::TestWithParam<TExtension_Row> {};

TEST_P(TableExtension, Format) {
  const auto& row = GetParam();
  EXPECT_EQ(table_formats::Format_Of_Extension(row.File_Name), row.Format);
}

INSTANTIATE_TEST_SUITE_P(Rows, TableExtension, testing::ValuesIn(Extension_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

// Only the format's own language refuses a name: a keyword of another
// language still compiles.
TEST_F(TableFormats, NamesOfOtherLanguagesCompile) {
  const std::vector<std::tuple<std::string_view, const char*>> cases = {
      {"CGxx", "signal"}, {"VhdlGhdl", "int"}, {"SvVerilator", "module"}, {"SvVerilator", "_dac0"}};
  std::string missing;
  for (const auto& [reader_name, name] : cases) {
    const std::string_view wanted = reader_name;  // clang 14 captures no structured binding
    const auto& reader =
        *std::find_if(Readers.begin(), Readers.end(), [wanted](const TReader& row) { return row.Name == wanted; });
    if (!Find_Program(reader.Tool)) {
      missing.append(" ").append(reader.Tool);
      continue;
    }
    const TShape shape{"", "7.500000", 20, 9, true, 0.0, 1.0, name};
    Write(shape, reader.Format, "table.out");
    try {
      EXPECT_EQ(reader.Read("table.out", shape), Expected_Values(shape)) << reader.Name << " " << name;
    } catch (const EUnreadable& error) {
      ADD_FAILURE() << reader.Name << " " << name << ": " << error.what();
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "not installed:" << missing;
}

// The addresses of MIF and the indexes of CSV: every carry up to seven digits.
TEST(DecimalCounter, CountsLikeToString) {
  table_formats::TDecimal_Counter counter;
  std::array<char, 32> text{};
  for (std::uint32_t i = 0; i <= 1'100'000; ++i, counter.Increment()) {
    char* end = counter.Put(text.data());
    ASSERT_EQ(std::string(text.data(), end), std::to_string(i));
  }
}

struct TAmplitude_Row {
  const char* Name;
  std::uint32_t I;
  double D;
  int Bits;
  std::int32_t Amplitude;
};

const std::vector<TAmplitude_Row> Amplitudes = {
    // sin(pi / 2) and sin(3 pi / 2) round to +-1 exactly: the crest and trough.
    {"CrestSixteen", 1, 4.0, 16, 65535},  {"TroughSixteen", 3, 4.0, 16, 0},
    {"MiddleSixteen", 0, 4.0, 16, 32768}, {"CrestEight", 1, 4.0, 8, 255},
    {"MiddleEight", 0, 4.0, 8, 128},      {"CrestOne", 1, 4.0, 1, 1},
    {"MiddleOne", 0, 4.0, 1, 1},  // y = 0.5
    {"TroughOne", 3, 4.0, 1, 0},          {"NineBitsOfTheDefaultTable", 1, 7.5, 9, 446},
};

class WordWidth : public testing::TestWithParam<TAmplitude_Row> {};

TEST_P(WordWidth, SineAmplitude) {
  const auto& row = GetParam();
  EXPECT_EQ(planning::Sine_Amplitude(row.I, row.D, {.Bits = row.Bits}), row.Amplitude);
}

INSTANTIATE_TEST_SUITE_P(Rows, WordWidth, testing::ValuesIn(Amplitudes),
                         [](const auto& row) { return std::string(row.param.Name); });

// Build_Table gives Sine_Amplitude of every index at every width, across
// block boundaries and a ragged end.
TEST(WordWidth, TableIsSineAmplitudesOfTheirIndex) {
  for (const int bits : {1, 8, 9, 12, 16}) {
    for (const double D : {7.5, 149895.073449, -3.7}) {
      const auto table = planning::Build_Table(10007, D, {.Bits = bits});
      for (std::uint32_t i = 0; i < 10007; ++i)
        ASSERT_EQ(table[i], planning::Sine_Amplitude(i, D, {.Bits = bits}))
            << bits << " bits, D " << D << ", line " << i;
    }
  }
}

}  // namespace
