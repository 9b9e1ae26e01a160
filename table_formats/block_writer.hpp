#pragma once
// The bytes of a table file go through one buffer of fixed size and reach the
// file a block at a time, so that a table of any length takes the same memory
// (8,323,072 words of MIF are about 130 MB).

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/replace_file.hpp"

namespace table_formats {

class TBlock_Writer {
public:
  static constexpr std::size_t Block_Size = std::size_t{1} << 18;  // bytes handed to the system at once
  // The most a format puts at Room() before it calls Advance: a word's longest
  // piece is a pair of hex records (32 bytes) or a MIF line (10 + 3 + 6 + 2 =
  // 21 bytes), and a fixed-length copy runs at most 15 bytes beyond its text.
  static constexpr std::size_t Max_Piece = 64;

  // Takes the block's memory; the bytes go nowhere until Write_To.
  TBlock_Writer();
  void Write_To(platform::TReplace_File& file) { File = &file; }

  // Where the next bytes go; Max_Piece bytes are free there.
  char* Room() const { return Next; }
  // The bytes free at Room(), at least Max_Piece: a format may fill them all
  // before it calls Advance.
  std::size_t Free() const { return static_cast<std::size_t>(Limit - Next) + Max_Piece; }
  // The bytes up to end are the format's; a full block goes to the file.
  void Advance(char* end) {
    Next = end;
    if (Next >= Limit) Flush();
  }
  // Text of any length, e.g. a header.
  void Append(std::string_view text);
  // Hands the last bytes to the file; nothing may follow.
  void Finish() { Flush(); }

private:
  void Flush();

  platform::TReplace_File* File = nullptr;
  std::unique_ptr<char[]> Buffer;
  char* Next;
  char* Limit;
};

}  // namespace table_formats
