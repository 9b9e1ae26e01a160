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

constexpr std::uint32_t C_Values_A_Line = 16;

std::string_view C_Type(const TTable& table) {
  if (table.Bits <= 8) return table.Signed ? "int8_t" : "uint8_t";
  return table.Signed ? "int16_t" : "uint16_t";
}

void Write_C(TBlock_Writer& out, const TTable& table) {
  const auto texts = Word_Texts(table.Bits, table.Signed, TRadix::Decimal);
  out.Append("#ifndef SINE_TABLE_H\n#define SINE_TABLE_H\n\n#include <stdint.h>\n\nstatic const " +
             std::string(C_Type(table)) + " sine_table[" + Decimal(table.Count) + "] = {\n");
  for (std::uint32_t i = 0; i < table.Count; ++i) {
    char* at = out.Room();
    if (i % C_Values_A_Line == 0) at = Put(at, "    ");
    at = Put(at, texts[table.Amplitudes[i]]);
    if (i + 1 == table.Count) {
      at = Put(at, "\n");
    } else {
      at = i % C_Values_A_Line == C_Values_A_Line - 1 ? Put(at, ",\n") : Put(at, ", ");
    }
    out.Advance(at);
  }
  out.Append("};\n\n#endif /* SINE_TABLE_H */\n");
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

  // The file is created before the long work: a name that cannot be written fails at once.
  const auto table = planning::Reserve_Table(count, D, format.Sine());
  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
  planning::Fill_Table(table.get(), count, D, format.Sine(), progress);
  Write_Values(file, format, table.get(), count);
  file.Commit();
}

}  // namespace

std::optional<TFormat> Format_Named(std::string_view name) {
  const auto* found = std::find_if(Format_Names.begin(), Format_Names.end(),
                                   [name](const TFormat_Name& row) { return row.Name == name; });
  if (found == Format_Names.end()) return std::nullopt;
  return found->Format;
}

void Write_Values(platform::TReplace_File& file, const TTable_Format& format, const std::uint16_t* amplitudes,
                  std::uint32_t count) {
  assert(format.Bits >= 1 && format.Bits <= 16);
  assert(count > 0 || format.Format == TFormat::Text);
  TBlock_Writer out(file);
  Write_Format(out, format.Format, {amplitudes, count, format.Bits, format.Signed});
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
