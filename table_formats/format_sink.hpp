#pragma once
// A file format as a sink of the table stream: each finished step of words is
// rendered into the block buffer as it comes, so that every format writes
// while the table is computed. A format's state (the next index, the records'
// segment, the list's line) carries from one step to the next.

#include <cstdint>
#include <memory>
#include <string_view>

#include "planning/table_stream.hpp"
#include "platform/replace_file.hpp"
#include "table_formats/block_writer.hpp"
#include "table_formats/table_formats.hpp"

namespace table_formats {

// What a format states about the table besides its words: the facts of its
// header and frame.
struct TTable_Header {
  std::uint32_t Count;  // >= 1 for every format but text
  int Bits;             // 1..16
  bool Signed;
  std::string_view Name;  // kept by the caller while the sink lives
  TAlign Align = TAlign::Lsb;
  bool Big_Endian = false;
  bool Csv_Header = true;
  const std::vector<TOrigin_Line>* Origin = nullptr;  // the comment of c, vhdl and sv; none without
};

// The header of format for a table of count words.
TTable_Header Table_Header(const TTable_Format& format, std::uint32_t count, const std::vector<TOrigin_Line>* origin);

// Turns words into a format's bytes; each step's words follow the last.
class TRenderer {
public:
  virtual ~TRenderer() = default;
  virtual void Header(TBlock_Writer& out);
  // words[0 .. count - 1] are the amplitudes of words first .. first + count - 1.
  virtual void Words(TBlock_Writer& out, const std::uint16_t* words, std::uint32_t first, std::uint32_t count) = 0;
  virtual void Trailer(TBlock_Writer& out);
};

class TFormat_Sink final : public planning::TTable_Sink {
public:
  // Takes the memory of the format's word texts and of the block; raises
  // std::bad_alloc. Nothing is written until Write_To.
  TFormat_Sink(TFormat format, const TTable_Header& table);
  // The bytes go to file from now on, the format's header first.
  void Write_To(platform::TReplace_File& file);
  void Take(const std::uint16_t* words, std::uint32_t first, std::uint32_t count) override;
  void Finish() override;

private:
  std::unique_ptr<TRenderer> Renderer;
  TBlock_Writer Out;
};

}  // namespace table_formats
