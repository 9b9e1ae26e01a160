// Text_To_Integer against a plain reference: the whole input is the field
// text. Both must agree on validity and value, and a rejected text must raise
// EConvertError naming the text exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/reference_reader.hpp"
#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> want = fuzz::Reference_Text_To_Integer(text);
  try {
    const std::int32_t got = number_text::Text_To_Integer(text);
    if (!want) fuzz::Fail("Text_To_Integer accepts a text that is no integer", text, std::to_string(got));
    if (got != *want)
      fuzz::Fail("Text_To_Integer value", text, "got " + std::to_string(got) + ", want " + std::to_string(*want));
  } catch (const platform::EConvertError& error) {
    if (want) fuzz::Fail("Text_To_Integer rejects an integer", text, "want " + std::to_string(*want));
    if (error.Message() != "\"" + std::string(text) + "\" is an invalid integer")
      fuzz::Fail("Text_To_Integer message", text, error.Message());
  }
  return 0;
}
