#include "table_formats/table_formats.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string>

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

constexpr std::array<char, 16> Hex_Digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

char* Put_Hex_Byte(char* at, unsigned byte) {
  at[0] = Hex_Digits[(byte >> 4) & 0xFu];
  at[1] = Hex_Digits[byte & 0xFu];
  return at + 2;
}

constexpr unsigned Data_Record = 0x00;
constexpr unsigned Extended_Linear_Address = 0x04;
constexpr std::uint32_t Segment_Words = 0x10000;  // words a 16-bit record address reaches

// One Intel HEX record: ':', byte count, 16-bit address, type, data, and the
// checksum that makes all its bytes sum to 0 modulo 256; then LF.
char* Put_Record(char* at, unsigned address, unsigned type, const unsigned* data, unsigned count) {
  unsigned sum = count + (address >> 8) + (address & 0xFFu) + type;
  *at++ = ':';
  at = Put_Hex_Byte(Put_Hex_Byte(Put_Hex_Byte(Put_Hex_Byte(at, count), address >> 8), address & 0xFFu), type);
  for (unsigned k = 0; k < count; ++k) {
    at = Put_Hex_Byte(at, data[k]);
    sum += data[k];
  }
  at = Put_Hex_Byte(at, (0x100u - (sum & 0xFFu)) & 0xFFu);
  *at++ = '\n';
  return at;
}

void Write_Hex(TBlock_Writer& out, const TTable& table) {
  const unsigned word_bytes = table.Bits > 8 ? 2 : 1;
  for (std::uint32_t i = 0; i < table.Count; ++i) {
    char* at = out.Room();
    // The words beyond 65,535 lie in further segments, each announced by the
    // upper 16 bits of its first word address.
    if (i != 0 && i % Segment_Words == 0) {
      const std::array<unsigned, 2> upper = {i >> 24, (i >> 16) & 0xFFu};
      at = Put_Record(at, 0, Extended_Linear_Address, upper.data(), 2);
    }
    const unsigned pattern = Word_Pattern(table.Amplitudes[i], table.Bits, table.Signed);
    const std::array<unsigned, 2> data = {word_bytes == 2 ? pattern >> 8 : pattern, pattern & 0xFFu};
    out.Advance(Put_Record(at, i & 0xFFFFu, Data_Record, data.data(), word_bytes));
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

bool Is_Window_File(const TTable_Format& format) {
  return format.Format == TFormat::Text && format.Bits == planning::Default_Bits && !format.Signed;
}

void Write_Command(planning::TField_Access& fields, const TTable_Format& format) {
  // Only validated: the clock rate takes no part in the table.
  static_cast<void>(number_text::Text_To_Float(fields.Read_Text(TField::Clock_Rate_Edit)));
  const double D = number_text::Text_To_Float(fields.Read_Text(TField::Divisor_Edit));
  const std::int32_t N = number_text::Text_To_Integer(fields.Read_Text(TField::Min_Memory_Size_Edit));
  if (N <= 0 && format.Format != TFormat::Text) throw platform::EEmptyTable();
  const std::uint32_t count = N > 0 ? static_cast<std::uint32_t>(N) : 0;

  const auto table = planning::Build_Table(count, D, format.Bits);

  platform::TReplace_File file(fields.Read_Text(TField::File_Name_Edit));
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

void Write_Sinewave_As(planning::TField_Access& fields, const TTable_Format& format) {
  if (Is_Window_File(format)) return planning::Write_Sinewave(fields);
  try {
    Write_Command(fields, format);
  } catch (const std::bad_alloc&) {
    // Any temporary file is gone by now; a former file is untouched.
    throw platform::EOutOfMemory();
  }
}

}  // namespace table_formats
