/*
 * Fills one fixed buffer and writes it to the file a block at a time; Write_To must precede the
 * first flush.
 */
#include "table_formats/block_writer.hpp"

#include <algorithm>
#include <cstring>

namespace table_formats {

TBlock_Writer::TBlock_Writer()
    : Buffer(std::make_unique_for_overwrite<char[]>(Block_Size + Max_Piece)),
      Next(Buffer.get()),
      Limit(Buffer.get() + Block_Size) {}

void TBlock_Writer::Append(std::string_view text) {
  while (!text.empty()) {
    // Room() promises just Max_Piece bytes, so 150 bytes go in as 64, 64 and 22.
    const std::size_t length = std::min(text.size(), Max_Piece);
    std::memcpy(Next, text.data(), length);
    Advance(Next + length);
    text.remove_prefix(length);
  }
}

void TBlock_Writer::Flush() {
  File->Write(Buffer.get(), static_cast<std::size_t>(Next - Buffer.get()));
  Next = Buffer.get();
}

}  // namespace table_formats
