#include "table_formats/table_formats.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "number_text/conversions.hpp"
#include "platform/errors.hpp"
#include "table_formats/block_writer.hpp"
#include "table_formats/word_texts.hpp"

namespace table_formats {

namespace {

using planning::TField;

struct TTable {
  const std::uint16_t* Amplitudes;
  std::uint32_t Count;
  int Bits;
  bool Signed;
  std::string_view Name;
};

template <std::size_t N>
char* Put(char* at, const char (&literal)[N]) {
  std::memcpy(at, literal, N - 1);
  return at + (N - 1);
}

std::string Decimal(std::int64_t value) { return number_text::Integer_To_Text(value); }

// One word a line, each followed by line_end: text and mem.
template <std::size_t N>
void Write_Lines(TBlock_Writer& out, const TTable& table, TRadix radix, const char (&line_end)[N]) {
  const auto texts = Word_Texts(table.Bits, table.Signed, radix);
  for (std::uint32_t i = 0; i < table.Count; ++i)
    out.Advance(Put(Put(out.Room(), texts[table.Amplitudes[i]]), line_end));
}

void Write_Coe(TBlock_Writer& out, const TTable& table) {
  const auto texts = Word_Texts(table.Bits, table.Signed, TRadix::Hex);
  out.Append("memory_initialization_radix=16;\nmemory_initialization_vector=\n");
  const std::uint32_t last = table.Count - 1;
  for (std::uint32_t i = 0; i < last; ++i) out.Advance(Put(Put(out.Room(), texts[table.Amplitudes[i]]), ",\n"));
  out.Advance(Put(Put(out.Room(), texts[table.Amplitudes[last]]), ";\n"));
}

void Write_Mif(TBlock_Writer& out, const TTable& table) {
  const auto texts = Word_Texts(table.Bits, table.Signed, TRadix::Decimal);
  out.Append("WIDTH=" + Decimal(table.Bits) + ";\nDEPTH=" + Decimal(table.Count) +
             ";\nADDRESS_RADIX=UNS;\nDATA_RADIX=" + (table.Signed ? "DEC" : "UNS") + ";\nCONTENT BEGIN\n");
  TDecimal_Counter address;
  for (std::uint32_t i = 0; i < table.Count; ++i, address.Increment())
    out.Advance(Put(Put(Put(address.Put(out.Room()), " : "), texts[table.Amplitudes[i]]), ";\n"));
  out.Append("END;\n");
}

// "00" .. "FF": a byte as two upper-case hex digits.
constexpr auto Hex_Pairs = [] {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t byte = 0; byte < pairs.size(); ++byte) pairs[byte] = {Digits[byte >> 4], Digits[byte & 0xFu]};
  return pairs;
}();

char* Put_Hex_Byte(char* at, unsigned byte) {
  std::memcpy(at, Hex_Pairs[byte & 0xFFu].data(), 2);
  return at + 2;
}

// The checksum that makes all bytes of a record sum to 0 modulo 256.
unsigned Checksum(unsigned sum) { return (0x100u - (sum & 0xFFu)) & 0xFFu; }

constexpr std::uint32_t Segment_Words = 0x10000;  // words a 16-bit record address reaches

// The type 04 record before word first: the upper 16 bits of its address.
char* Put_Segment_Record(char* at, std::uint32_t first) {
  const unsigned upper = first >> 16;
  at = Put(at, ":02000004");
  at = Put_Hex_Byte(Put_Hex_Byte(at, upper >> 8), upper & 0xFFu);
  at = Put_Hex_Byte(at, Checksum(2 + 4 + (upper >> 8) + (upper & 0xFFu)));
  *at = '\n';
  return at + 1;
}

// The data field of a word: its Bytes bytes, most significant first, as hex
// digits (padded to 4), and their sum for the checksum.
struct THex_Data {
  std::array<char, 4> Digits{};
  unsigned Sum = 0;
};

std::vector<THex_Data> Hex_Data(const TTable& table, unsigned bytes) {
  std::vector<THex_Data> data(std::size_t{1} << table.Bits);
  for (std::size_t a = 0; a < data.size(); ++a) {
    const unsigned pattern = Word_Pattern(static_cast<std::uint16_t>(a), table.Bits, table.Signed);
    char* at = data[a].Digits.data();
    if (bytes == 2) at = Put_Hex_Byte(at, pattern >> 8);
    Put_Hex_Byte(at, pattern & 0xFFu);
    data[a].Sum = (pattern >> 8) + (pattern & 0xFFu);
  }
  return data;
}

// One data record (type 00) a word, at the low 16 bits of its word address.
template <unsigned Bytes>
void Write_Hex_Records(TBlock_Writer& out, const TTable& table) {
  const auto data = Hex_Data(table, Bytes);
  constexpr std::array<char, 3> Start = {':', '0', static_cast<char>('0' + Bytes)};
  for (std::uint32_t i = 0; i < table.Count; ++i) {
    char* at = out.Room();
    if (i != 0 && i % Segment_Words == 0) at = Put_Segment_Record(at, i);
    const unsigned high = (i >> 8) & 0xFFu, low = i & 0xFFu;
    const THex_Data& word = data[table.Amplitudes[i]];
    std::memcpy(at, Start.data(), Start.size());
    at = Put(Put_Hex_Byte(Put_Hex_Byte(at + Start.size(), high), low), "00");
    std::memcpy(at, word.Digits.data(), word.Digits.size());
    at = Put_Hex_Byte(at + std::size_t{2} * Bytes, Checksum(Bytes + high + low + word.Sum));
    *at = '\n';
    out.Advance(at + 1);
  }
}

void Write_Hex(TBlock_Writer& out, const TTable& table) {
  if (table.Bits > 8) {
    Write_Hex_Records<2>(out, table);
  } else {
    Write_Hex_Records<1>(out, table);
  }
  out.Append(":00000001FF\n");
}

// The words as a list in braces or parentheses: Per_Line a line, each line
// indented by 4, ", " between words, "," at a line's end and none after the
// last. put(at, amplitude) puts a word's text at at and returns its end.
template <std::uint32_t Per_Line, typename TPut>
void Write_List(TBlock_Writer& out, const TTable& table, TPut put) {
  for (std::uint32_t i = 0; i < table.Count; ++i) {
    char* at = out.Room();
    if (i % Per_Line == 0) at = Put(at, "    ");
    at = put(at, table.Amplitudes[i]);
    if (i + 1 == table.Count) {
      at = Put(at, "\n");
    } else {
      at = i % Per_Line == Per_Line - 1 ? Put(at, ",\n") : Put(at, ", ");
    }
    out.Advance(at);
  }
}

std::string Upper_Case(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string_view C_Type(const TTable& table) {
  if (table.Bits <= 8) return table.Signed ? "int8_t" : "uint8_t";
  return table.Signed ? "int16_t" : "uint16_t";
}

void Write_C(TBlock_Writer& out, const TTable& table) {
  const auto texts = Word_Texts(table.Bits, table.Signed, TRadix::Decimal);
  const std::string guard = Upper_Case(table.Name) + "_H";
  out.Append("#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\nstatic const " +
             std::string(C_Type(table)) + " " + std::string(table.Name) + "[" + Decimal(table.Count) + "] = {\n");
  Write_List<16>(out, table, [&texts](char* at, std::uint16_t a) { return Put(at, texts[a]); });
  out.Append("};\n\n#endif /* " + guard + " */\n");
}

void Write_Csv(TBlock_Writer& out, const TTable& table) {
  const auto texts = Word_Texts(table.Bits, table.Signed, TRadix::Decimal);
  out.Append("index,value\n");
  TDecimal_Counter index;
  for (std::uint32_t i = 0; i < table.Count; ++i, index.Increment())
    out.Advance(Put(Put(Put(index.Put(out.Room()), ","), texts[table.Amplitudes[i]]), "\n"));
}

void Write_Bin(TBlock_Writer& out, const TTable& table) {
  for (std::uint32_t i = 0; i < table.Count; ++i) {
    // The 16-bit two's complement of v: a negative value wraps modulo 2^16.
    const auto word = static_cast<std::uint16_t>(Word_Value(table.Amplitudes[i], table.Bits, table.Signed));
    char* at = out.Room();
    at[0] = static_cast<char>(word & 0xFFu);
    at[1] = static_cast<char>(word >> 8);
    out.Advance(at + 2);
  }
}

constexpr std::uint32_t Hdl_Words_A_Line = 8;

void Write_Vhdl(TBlock_Writer& out, const TTable& table) {
  const auto texts = Bit_Texts(table.Bits, table.Signed);
  const std::string package = std::string(table.Name) + "_pkg", constant = Upper_Case(table.Name);
  const std::string type = std::string(table.Name) + "_type";
  out.Append("library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\n\npackage " + package +
             " is\n  constant " + constant + "_WORDS : natural := " + Decimal(table.Count) + ";\n  constant " +
             constant + "_BITS : natural := " + Decimal(table.Bits) + ";\n  type " + type + " is array (0 to " +
             constant + "_WORDS - 1) of " + (table.Signed ? "signed" : "unsigned") + "(" + constant +
             "_BITS - 1 downto 0);\n  constant " + constant + " : " + type + " := (\n");
  // One word in parentheses is an expression, not an aggregate: it is named.
  if (table.Count == 1) out.Append("    0 =>");
  const auto bits = static_cast<std::size_t>(table.Bits);
  Write_List<Hdl_Words_A_Line>(out, table, [&texts, bits](char* at, std::uint16_t a) {
    *at = '"';
    std::memcpy(at + 1, texts[a].data(), texts[a].size());
    at[bits + 1] = '"';
    return at + bits + 2;
  });
  out.Append("  );\nend package " + package + ";\n");
}

void Write_Sv(TBlock_Writer& out, const TTable& table) {
  const auto texts = Word_Texts(table.Bits, table.Signed, TRadix::Hex);
  const std::string package = std::string(table.Name) + "_pkg", constant = Upper_Case(table.Name);
  out.Append("package " + package + ";\n  localparam int " + constant + "_WORDS = " + Decimal(table.Count) +
             ";\n  localparam int " + constant + "_BITS = " + Decimal(table.Bits) + ";\n  localparam logic " +
             (table.Signed ? "signed " : "") + "[" + constant + "_BITS-1:0] " + constant + " [" + constant +
             "_WORDS] = '{\n");
  // A signed word's literal is signed too, so that no tool sees a sign change.
  const std::string prefix = Decimal(table.Bits) + (table.Signed ? "'sh" : "'h");
  Write_List<Hdl_Words_A_Line>(out, table, [&texts, &prefix](char* at, std::uint16_t a) {
    return Put(std::copy(prefix.begin(), prefix.end(), at), texts[a]);
  });
  out.Append("  };\nendpackage : " + package + "\n");
}

constexpr std::uint32_t Lattice_Max_Words = 65536;

void Write_Lmem(TBlock_Writer& out, const TTable& table) {
  // Radix 3 is hexadecimal for the addresses (there are none) and the words.
  out.Append("#Format=Hex\n#Depth=" + Decimal(table.Count) + "\n#Width=" + Decimal(table.Bits) +
             "\n#AddrRadix=3\n#DataRadix=3\n#Data\n");
  Write_Lines(out, table, TRadix::Hex, "\n");
}

// numpy.save's header of version 1.0: the magic, the version, the header's
// length (2 bytes, little-endian), then the dict, padded with spaces and ended
// by '\n' where the data starts 64-byte aligned. The room numpy keeps for the
// count to grow to 21 digits lies within that padding for one dimension: the
// header is 128 bytes for every count.
std::string Npy_Header(const TTable& table) {
  constexpr std::size_t Align = 64, Prefix = 10;
  std::string dict = std::string("{'descr': '") + (table.Bits <= 8 ? "|" : "<") + (table.Signed ? "i" : "u") +
                     (table.Bits <= 8 ? "1" : "2") + "', 'fortran_order': False, 'shape': (" + Decimal(table.Count) +
                     ",), }";
  dict.append(Align - (Prefix + dict.size() + 1) % Align, ' ');
  dict += '\n';
  std::string header = "\x93NUMPY";
  header += {'\x01', '\x00', static_cast<char>(dict.size() & 0xFFu), static_cast<char>(dict.size() >> 8)};
  return header + dict;
}

void Write_Npy(TBlock_Writer& out, const TTable& table) {
  out.Append(Npy_Header(table));
  if (table.Bits > 8) return Write_Bin(out, table);
  for (std::uint32_t i = 0; i < table.Count; ++i) {
    // The 8-bit two's complement of v.
    char* at = out.Room();
    *at = static_cast<char>(static_cast<std::uint8_t>(Word_Value(table.Amplitudes[i], table.Bits, table.Signed)));
    out.Advance(at + 1);
  }
}

void Write_Format(TBlock_Writer& out, TFormat format, const TTable& table) {
  switch (format) {
    case TFormat::Text:
      return Write_Lines(out, table, TRadix::Decimal, "\r\n");
    case TFormat::Coe:
      return Write_Coe(out, table);
    case TFormat::Mif:
      return Write_Mif(out, table);
    case TFormat::Hex:
      return Write_Hex(out, table);
    case TFormat::Mem:
      return Write_Lines(out, table, TRadix::Hex, "\n");
    case TFormat::C:
      return Write_C(out, table);
    case TFormat::Csv:
      return Write_Csv(out, table);
    case TFormat::Bin:
      return Write_Bin(out, table);
    case TFormat::Vhdl:
      return Write_Vhdl(out, table);
    case TFormat::Sv:
      return Write_Sv(out, table);
    case TFormat::Lmem:
      return Write_Lmem(out, table);
    case TFormat::Npy:
      return Write_Npy(out, table);
  }
}

// The window's file, streamed as the window writes it, whatever its phase and amplitude.
bool Is_Window_File(const TTable_Format& format) {
  return format.Format == TFormat::Text && format.Bits == planning::Default_Bits && !format.Signed;
}

void Write_Command(planning::TField_Access& fields, const TTable_Format& format, const planning::TProgress& progress) {
  // Only validated: the clock rate takes no part in the table.
  static_cast<void>(number_text::Text_To_Float(fields.Read_Text(TField::Clock_Rate_Edit)));
  const double D = number_text::Text_To_Float(fields.Read_Text(TField::Divisor_Edit));
  const std::int32_t N = number_text::Text_To_Integer(fields.Read_Text(TField::Min_Memory_Size_Edit));
  if (N <= 0 && format.Format != TFormat::Text) throw platform::EEmptyTable();
  const std::uint32_t count = N > 0 ? static_cast<std::uint32_t>(N) : 0;
  // Only the Lattice memory file holds a limited number of words.
  if (const auto limit = Word_Limit(format.Format); limit && count > *limit)
    throw platform::ETable_Too_Long("a Lattice memory file", *limit);

  // The file is created before the long work: a name that cannot be written fails at once.
  const auto table = planning::Reserve_Table(count, D, format.Sine());
  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  planning::Fill_Table(table.get(), count, D, format.Sine(), progress);
  Write_Values(file, format, table.get(), count);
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

std::string Lower_Case(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::optional<TFormat> Format_Named(std::string_view name) {
  const auto* found = std::find_if(Format_Names.begin(), Format_Names.end(),
                                   [name](const TFormat_Name& row) { return row.Name == name; });
  if (found == Format_Names.end()) return std::nullopt;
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
  if (Is_Among(Lower_Case(name), Vhdl_Reserved_Words)) return TName_Fault::Reserved;
  return TName_Fault::None;
}

void Write_Values(platform::TReplace_File& file, const TTable_Format& format, const std::uint16_t* amplitudes,
                  std::uint32_t count) {
  assert(format.Bits >= 1 && format.Bits <= 16);
  assert(count > 0 || format.Format == TFormat::Text);
  assert(!Word_Limit(format.Format) || count <= *Word_Limit(format.Format));
  assert(Name_Fault(format.Format, format.Name) == TName_Fault::None);
  TBlock_Writer out(file);
  Write_Format(out, format.Format, {amplitudes, count, format.Bits, format.Signed, format.Name});
  out.Finish();
}

void Write_Sinewave_As(planning::TField_Access& fields, const TTable_Format& format,
                       const planning::TProgress& progress) {
  if (Is_Window_File(format)) return planning::Write_Sinewave(fields, progress, format.Sine());
  try {
    Write_Command(fields, format, progress);
  } catch (const std::bad_alloc&) {
    // Any temporary file is gone by now; a former file is untouched.
    throw platform::EOutOfMemory();
  }
}

}  // namespace table_formats
