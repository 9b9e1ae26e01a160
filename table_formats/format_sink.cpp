#include "table_formats/format_sink.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "number_text/conversions.hpp"
#include "platform/text.hpp"
#include "table_formats/word_texts.hpp"

namespace table_formats {

namespace {

template <std::size_t N>
char* Put(char* at, const char (&literal)[N]) {
  std::memcpy(at, literal, N - 1);
  return at + (N - 1);
}

std::string Decimal(std::int64_t value) { return number_text::Integer_To_Text(value); }

// The line texts of words[0 .. count - 1], in runs that fill the room: the
// loop keeps its place in a register, not in the writer, whose memory every
// byte stored might change.
void Put_Lines(TBlock_Writer& out, const TLine_Text* lines, const std::uint16_t* words, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count;) {
    const auto run = static_cast<std::uint32_t>(std::min<std::size_t>(count - k, out.Free() / Line_Text_Bytes));
    char* at = out.Room();
    for (const std::uint32_t end = k + run; k < end; ++k) at = Put(at, lines[words[k]]);
    out.Advance(at);
  }
}

// One word a line, each followed by a line end of one or two bytes: text,
// mem and lmem (after its header).
class TLines final : public TRenderer {
public:
  TLines(const TTable_Header& table, TRadix radix, bool crlf, std::string header = {})
      : Lines(Line_Texts(Word_Texts(table.Bits, table.Signed, radix), crlf ? "\r\n" : "\n")),
        Header_Text(std::move(header)) {}
  void Header(TBlock_Writer& out) override { out.Append(Header_Text); }
  void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t, std::uint32_t count) override {
    Put_Lines(out, Lines.data(), words, count);
  }

private:
  std::vector<TLine_Text> Lines;
  std::string Header_Text;
};

class TCoe final : public TRenderer {
public:
  explicit TCoe(const TTable_Header& table)
      : Lines(Line_Texts(Word_Texts(table.Bits, table.Signed, TRadix::Hex), ",\n")), Last(table.Count - 1) {}
  void Header(TBlock_Writer& out) override {
    out.Append("memory_initialization_radix=16;\nmemory_initialization_vector=\n");
  }
  void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t first, std::uint32_t count) override {
    const std::uint32_t plain = std::min(count, Last - first);
    Put_Lines(out, Lines.data(), words, plain);
    if (plain == count) return;
    // The last word ends the vector: ";" in place of its ",".
    char* end = Put(out.Room(), Lines[words[plain]]);
    end[-2] = ';';
    out.Advance(end);
  }

private:
  std::vector<TLine_Text> Lines;
  std::uint32_t Last;
};

class TMif final : public TRenderer {
public:
  explicit TMif(const TTable_Header& table)
      : Table(table), Texts(Word_Texts(table.Bits, table.Signed, TRadix::Decimal)) {}
  void Header(TBlock_Writer& out) override {
    out.Append("WIDTH=" + Decimal(Table.Bits) + ";\nDEPTH=" + Decimal(Table.Count) +
               ";\nADDRESS_RADIX=UNS;\nDATA_RADIX=" + (Table.Signed ? "DEC" : "UNS") + ";\nCONTENT BEGIN\n");
  }
  void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t, std::uint32_t count) override {
    for (std::uint32_t k = 0; k < count; ++k, Address.Increment())
      out.Advance(Put(Put(Put(Address.Put(out.Room()), " : "), Texts[words[k]]), ";\n"));
  }
  void Trailer(TBlock_Writer& out) override { out.Append("END;\n"); }

private:
  TTable_Header Table;
  std::vector<TWord_Text> Texts;
  TDecimal_Counter Address;
};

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

std::vector<THex_Data> Hex_Data(const TTable_Header& table, unsigned bytes) {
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
class THex final : public TRenderer {
public:
  explicit THex(const TTable_Header& table) : Data(Hex_Data(table, Bytes)) {}
  void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t first, std::uint32_t count) override {
    constexpr std::array<char, 3> Start = {':', '0', static_cast<char>('0' + Bytes)};
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t i = first + k;
      char* at = out.Room();
      if (i != 0 && i % Segment_Words == 0) at = Put_Segment_Record(at, i);
      const unsigned high = (i >> 8) & 0xFFu, low = i & 0xFFu;
      const THex_Data& word = Data[words[k]];
      std::memcpy(at, Start.data(), Start.size());
      at = Put(Put_Hex_Byte(Put_Hex_Byte(at + Start.size(), high), low), "00");
      std::memcpy(at, word.Digits.data(), word.Digits.size());
      at = Put_Hex_Byte(at + std::size_t{2} * Bytes, Checksum(Bytes + high + low + word.Sum));
      *at = '\n';
      out.Advance(at + 1);
    }
  }
  void Trailer(TBlock_Writer& out) override { out.Append(":00000001FF\n"); }

private:
  std::vector<THex_Data> Data;
};

// The words as a list in braces or parentheses: Per_Line a line, each line
// indented by 4, ", " between words, "," at a line's end and none after the
// last. TPut_Word::Put(at, amplitude) puts a word's text at at and returns its end.
template <std::uint32_t Per_Line, typename TPut_Word>
class TList : public TRenderer {
public:
  TList(const TTable_Header& table, TPut_Word put_word) : Count(table.Count), Put_Word(std::move(put_word)) {}
  void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t first, std::uint32_t count) override {
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t i = first + k;
      char* at = out.Room();
      if (i % Per_Line == 0) at = Put(at, "    ");
      at = Put_Word.Put(at, words[k]);
      if (i + 1 == Count) {
        at = Put(at, "\n");
      } else {
        at = i % Per_Line == Per_Line - 1 ? Put(at, ",\n") : Put(at, ", ");
      }
      out.Advance(at);
    }
  }

private:
  std::uint32_t Count;
  TPut_Word Put_Word;
};

// A list with a fixed text before and after it.
template <std::uint32_t Per_Line, typename TPut_Word>
class TFramed_List final : public TList<Per_Line, TPut_Word> {
public:
  TFramed_List(const TTable_Header& table, TPut_Word put_word, std::string header, std::string trailer)
      : TList<Per_Line, TPut_Word>(table, std::move(put_word)),
        Header_Text(std::move(header)),
        Trailer_Text(std::move(trailer)) {}
  void Header(TBlock_Writer& out) override { out.Append(Header_Text); }
  void Trailer(TBlock_Writer& out) override { out.Append(Trailer_Text); }

private:
  std::string Header_Text;
  std::string Trailer_Text;
};

template <std::uint32_t Per_Line, typename TPut_Word>
std::unique_ptr<TRenderer> Framed_List(const TTable_Header& table, TPut_Word put_word, std::string header,
                                       std::string trailer) {
  return std::make_unique<TFramed_List<Per_Line, TPut_Word>>(table, std::move(put_word), std::move(header),
                                                             std::move(trailer));
}

// A word's text from a table of them, after a fixed prefix (none, or SystemVerilog's "9'h").
struct TPut_Text {
  std::vector<TWord_Text> Texts;
  std::string Prefix;
  char* Put(char* at, std::uint16_t a) const {
    return table_formats::Put(std::copy(Prefix.begin(), Prefix.end(), at), Texts[a]);
  }
};

// A word as a VHDL string of its bits.
struct TPut_Bits {
  std::vector<TBit_Text> Texts;
  std::size_t Bits;
  char* Put(char* at, std::uint16_t a) const {
    *at = '"';
    std::memcpy(at + 1, Texts[a].data(), Texts[a].size());
    at[Bits + 1] = '"';
    return at + Bits + 2;
  }
};

// A setting's text as a comment line holds it: printable ASCII alone (a
// field's text may hold anything), and neither the "*/" that would end a C
// comment nor the "/*" that compilers warn of within one.
std::string Comment_Text(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const char before = shown.empty() ? ' ' : shown.back();
    const bool printable = c >= ' ' && c <= '~';
    const bool pairs = (c == '/' && before == '*') || (c == '*' && before == '/');
    shown += printable && !pairs ? c : '?';
  }
  return shown;
}

// The origin comment, each line after lead and ended by LF, between first
// and last: none without an origin.
std::string Origin_Comment(const TTable_Header& table, std::string_view first, std::string_view lead,
                           std::string_view last) {
  if (table.Origin == nullptr) return {};
  std::string comment = std::string(first) + std::string(lead) + std::string(Program_Version()) + "\n";
  for (const auto& line : *table.Origin)
    comment.append(lead).append(line.Name).append(": ").append(Comment_Text(line.Value)).append("\n");
  return comment.append(last);
}

// The bits below a word in its container of container_bits: 0 for Lsb.
int Align_Shift(const TTable_Header& table, int container_bits) {
  return table.Align == TAlign::Msb ? container_bits - table.Bits : 0;
}

std::string_view C_Type(const TTable_Header& table) {
  if (table.Bits <= 8) return table.Signed ? "int8_t" : "uint8_t";
  return table.Signed ? "int16_t" : "uint16_t";
}

std::unique_ptr<TRenderer> C_Renderer(const TTable_Header& table) {
  const std::string guard = platform::Upper_Case(table.Name) + "_H";
  const int shift = Align_Shift(table, table.Bits <= 8 ? 8 : 16);
  return Framed_List<16>(table, TPut_Text{Word_Texts(table.Bits, table.Signed, TRadix::Decimal, shift), {}},
                         Origin_Comment(table, "/*\n", " * ", " */\n\n") + "#ifndef " + guard + "\n#define " + guard +
                             "\n\n#include <stdint.h>\n\nstatic const " + std::string(C_Type(table)) + " " +
                             std::string(table.Name) + "[" + Decimal(table.Count) + "] = {\n",
                         "};\n\n#endif /* " + guard + " */\n");
}

constexpr std::uint32_t Hdl_Words_A_Line = 8;

std::unique_ptr<TRenderer> Vhdl_Renderer(const TTable_Header& table) {
  const std::string package = std::string(table.Name) + "_pkg", constant = platform::Upper_Case(table.Name);
  const std::string type = std::string(table.Name) + "_type";
  std::string header = Origin_Comment(table, "", "-- ", "\n") +
                       "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\n\npackage " + package +
                       " is\n  constant " + constant + "_WORDS : natural := " + Decimal(table.Count) +
                       ";\n  constant " + constant + "_BITS : natural := " + Decimal(table.Bits) + ";\n  type " + type +
                       " is array (0 to " + constant + "_WORDS - 1) of " + (table.Signed ? "signed" : "unsigned") +
                       "(" + constant + "_BITS - 1 downto 0);\n  constant " + constant + " : " + type + " := (\n";
  // One word in parentheses is an expression, not an aggregate: it is named.
  if (table.Count == 1) header += "    0 =>";
  return Framed_List<Hdl_Words_A_Line>(
      table, TPut_Bits{Bit_Texts(table.Bits, table.Signed), static_cast<std::size_t>(table.Bits)}, std::move(header),
      "  );\nend package " + package + ";\n");
}

std::unique_ptr<TRenderer> Sv_Renderer(const TTable_Header& table) {
  const std::string package = std::string(table.Name) + "_pkg", constant = platform::Upper_Case(table.Name);
  // A signed word's literal is signed too, so that no tool sees a sign change.
  const std::string prefix = Decimal(table.Bits) + (table.Signed ? "'sh" : "'h");
  return Framed_List<Hdl_Words_A_Line>(table, TPut_Text{Word_Texts(table.Bits, table.Signed, TRadix::Hex), prefix},
                                       Origin_Comment(table, "", "// ", "\n") + "package " + package +
                                           ";\n  localparam int " + constant + "_WORDS = " + Decimal(table.Count) +
                                           ";\n  localparam int " + constant + "_BITS = " + Decimal(table.Bits) +
                                           ";\n  localparam logic " + (table.Signed ? "signed " : "") + "[" + constant +
                                           "_BITS-1:0] " + constant + " [" + constant + "_WORDS] = '{\n",
                                       "  };\nendpackage : " + package + "\n");
}

class TCsv final : public TRenderer {
public:
  explicit TCsv(const TTable_Header& table) : Texts(Word_Texts(table.Bits, table.Signed, TRadix::Decimal)) {}
  void Header(TBlock_Writer& out) override { out.Append("index,value\n"); }
  void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t, std::uint32_t count) override {
    for (std::uint32_t k = 0; k < count; ++k, Index.Increment())
      out.Advance(Put(Put(Put(Index.Put(out.Room()), ","), Texts[words[k]]), "\n"));
  }

private:
  std::vector<TWord_Text> Texts;
  TDecimal_Counter Index;
};

// A word's normalised value as its shortest round-trip text, padded so that
// it is copied whole; the longest is "-1.5259021896696422e-05".
struct TFloat_Text {
  std::array<char, 31> Bytes{};
  std::uint8_t Length = 0;
};

// The float text of every word, indexed by amplitude a: (a - h) / h, two
// rounded operations of which the subtraction is exact.
std::vector<TFloat_Text> Float_Texts(int bits) {
  const double h = planning::Half_Range(bits);
  std::vector<TFloat_Text> texts(std::size_t{1} << bits);
  for (std::size_t a = 0; a < texts.size(); ++a) {
    auto& text = texts[a];
    const auto end =
        std::to_chars(text.Bytes.data(), text.Bytes.data() + text.Bytes.size(), (static_cast<double>(a) - h) / h);
    text.Length = static_cast<std::uint8_t>(end.ptr - text.Bytes.data());
  }
  return texts;
}

class TFloat final : public TRenderer {
public:
  explicit TFloat(const TTable_Header& table) : Texts(Float_Texts(table.Bits)) {}
  void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t, std::uint32_t count) override {
    for (std::uint32_t k = 0; k < count; ++k) {
      const TFloat_Text& text = Texts[words[k]];
      char* at = out.Room();
      std::memcpy(at, text.Bytes.data(), text.Bytes.size());
      at[text.Length] = '\n';
      out.Advance(at + text.Length + 1);
    }
  }

private:
  std::vector<TFloat_Text> Texts;
};

// numpy.save's header of version 1.0: the magic, the version, the header's
// length (2 bytes, little-endian), then the dict, padded with spaces and ended
// by '\n' where the data starts 64-byte aligned. The room numpy keeps for the
// count to grow to 21 digits lies within that padding for one dimension: the
// header is 128 bytes for every count.
std::string Npy_Header(const TTable_Header& table) {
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

// How a file of units of Bytes bytes holds the word of amplitude a: the unit
// (a - Offset) * Scale modulo 2^(8 Bytes), in the machine's byte order, its
// two bytes swapped where Keep is 0 (and kept where it is 0xFFFF). The value
// (Scale 1) is a, or a - 2^(bits-1) wrapped modulo the unit for a signed word;
// the pattern in the upper bits (Scale 2^(8 Bytes - bits)) takes the same
// form, since flipping the top bit of a bits-bit pattern is subtracting it
// modulo 2^bits, and the scale makes that modulo 2^(8 Bytes). Every step is
// one of 16 bits, so that a vector step takes 8 words or more.
struct TUnit_Form {
  std::uint16_t Offset;
  std::uint16_t Scale;
  std::uint16_t Keep;
};

TUnit_Form Unit_Form(const TTable_Header& table, unsigned bytes) {
  const bool swapped = bytes == 2 && table.Big_Endian != (std::endian::native == std::endian::big);
  return {static_cast<std::uint16_t>(table.Signed ? 1u << (table.Bits - 1) : 0u),
          static_cast<std::uint16_t>(1u << Align_Shift(table, static_cast<int>(8 * bytes))),
          static_cast<std::uint16_t>(swapped ? 0u : 0xFFFFu)};
}

// The units of Count words at at: a loop of fixed length into a local array,
// which the compiler turns into vector steps for every target.
template <typename TUnit, std::size_t Count>
[[gnu::always_inline]] inline void Put_Units(const std::uint16_t* words, const TUnit_Form& form, char* at) {
  const std::uint16_t offset = form.Offset, scale = form.Scale, keep = form.Keep;
  std::array<TUnit, Count> units;
  for (std::size_t k = 0; k < Count; ++k) {
    const auto unit = static_cast<std::uint16_t>(static_cast<std::uint16_t>(words[k] - offset) * scale);
    const auto swapped = static_cast<std::uint16_t>((unit << 8) | (unit >> 8));
    units[k] = static_cast<TUnit>((unit & keep) | (swapped & ~keep));
  }
  std::memcpy(at, units.data(), sizeof units);
}

// Words of Bytes bytes, little-endian unless Big_Endian, each the two's
// complement of v in that many bytes, or the word's pattern in the upper bits
// when aligned there: bin, and npy after its header.
template <unsigned Bytes>
class TBinary final : public TRenderer {
public:
  TBinary(const TTable_Header& table, std::string header)
      : Form(Unit_Form(table, Bytes)), Header_Text(std::move(header)) {}
  void Header(TBlock_Writer& out) override { out.Append(Header_Text); }
  void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t, std::uint32_t count) override {
    const TUnit_Form form = Form;  // a local: no byte stored can change it
    std::uint32_t k = 0;
    while (count - k >= Chunk) {
      // As many chunks as the room holds.
      const auto chunks = std::min<std::size_t>((count - k) / Chunk, out.Free() / Chunk_Bytes);
      char* at = out.Room();
      for (std::size_t c = 0; c < chunks; ++c, k += Chunk, at += Chunk_Bytes)
        Put_Units<TUnit, Chunk>(words + k, form, at);
      out.Advance(at);
    }
    if (k == count) return;
    // The last words padded to a chunk, whose units the room holds.
    std::array<std::uint16_t, Chunk> rest{};
    std::copy(words + k, words + count, rest.begin());
    Put_Units<TUnit, Chunk>(rest.data(), form, out.Room());
    out.Advance(out.Room() + std::size_t{Bytes} * (count - k));
  }

private:
  using TUnit = std::conditional_t<Bytes == 2, std::uint16_t, std::uint8_t>;
  static constexpr std::size_t Chunk_Bytes = TBlock_Writer::Max_Piece;
  static constexpr std::uint32_t Chunk = Chunk_Bytes / Bytes;

  TUnit_Form Form;
  std::string Header_Text;
};

std::unique_ptr<TRenderer> Npy_Renderer(const TTable_Header& table) {
  if (table.Bits > 8) return std::make_unique<TBinary<2>>(table, Npy_Header(table));
  return std::make_unique<TBinary<1>>(table, Npy_Header(table));
}

std::unique_ptr<TRenderer> Make_Renderer(TFormat format, const TTable_Header& table) {
  switch (format) {
    case TFormat::Text:
      return std::make_unique<TLines>(table, TRadix::Decimal, true);
    case TFormat::Coe:
      return std::make_unique<TCoe>(table);
    case TFormat::Mif:
      return std::make_unique<TMif>(table);
    case TFormat::Hex:
      if (table.Bits > 8) return std::make_unique<THex<2>>(table);
      return std::make_unique<THex<1>>(table);
    case TFormat::Mem:
      return std::make_unique<TLines>(table, TRadix::Hex, false);
    case TFormat::C:
      return C_Renderer(table);
    case TFormat::Csv:
      if (!table.Csv_Header) return std::make_unique<TLines>(table, TRadix::Decimal, false);
      return std::make_unique<TCsv>(table);
    case TFormat::Float:
      return std::make_unique<TFloat>(table);
    case TFormat::Bin:
      return std::make_unique<TBinary<2>>(table, std::string());
    case TFormat::Vhdl:
      return Vhdl_Renderer(table);
    case TFormat::Sv:
      return Sv_Renderer(table);
    case TFormat::Lmem:
      // Radix 3 is hexadecimal for the addresses (there are none) and the words.
      return std::make_unique<TLines>(table, TRadix::Hex, false,
                                      "#Format=Hex\n#Depth=" + Decimal(table.Count) +
                                          "\n#Width=" + Decimal(table.Bits) + "\n#AddrRadix=3\n#DataRadix=3\n#Data\n");
    case TFormat::Npy:
      return Npy_Renderer(table);
  }
  return nullptr;
}

}  // namespace

TTable_Header Table_Header(const TTable_Format& format, std::uint32_t count, const std::vector<TOrigin_Line>* origin) {
  return {count,        format.Bits,       format.Signed,     format.Name,
          format.Align, format.Big_Endian, format.Csv_Header, format.Comment ? origin : nullptr};
}

void TRenderer::Header(TBlock_Writer&) {}
void TRenderer::Trailer(TBlock_Writer&) {}

TFormat_Sink::TFormat_Sink(TFormat format, const TTable_Header& table) : Renderer(Make_Renderer(format, table)) {}

void TFormat_Sink::Write_To(platform::TReplace_File& file) {
  Out.Write_To(file);
  Renderer->Header(Out);
}

void TFormat_Sink::Take(const std::uint16_t* words, std::uint32_t first, std::uint32_t count) {
  Renderer->Words(Out, words, first, count);
}

void TFormat_Sink::Finish() {
  Renderer->Trailer(Out);
  Out.Finish();
}

}  // namespace table_formats
