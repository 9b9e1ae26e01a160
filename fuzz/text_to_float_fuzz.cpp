// Text_To_Float against the slow exact reader: the first byte picks the
// separator pair, the rest is the field text. Both must agree on whether the
// text is a number and, if so, on every bit of its value (any NaN for a NaN);
// a rejected text must raise EConvertError naming the text exactly.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/reference_reader.hpp"
#include "number_text/conversions.hpp"
#include "platform/errors.hpp"

namespace {

std::string Hex_Pair(double got, double want) {
  char detail[128];
  std::snprintf(detail, sizeof detail, "got %a, the exact reader gives %a", got, want);
  return detail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const number_text::TNumber_Format format = fuzz::Pick_Format(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::optional<double> want = fuzz::Reference_Text_To_Float(text, format);
  try {
    const double got = number_text::Text_To_Float(text, format);
    if (!want) fuzz::Fail("Text_To_Float accepts a text that is no number", text);
    if (!fuzz::Same_Double(got, *want)) fuzz::Fail("Text_To_Float value", text, Hex_Pair(got, *want));
  } catch (const platform::EConvertError& error) {
    if (want) fuzz::Fail("Text_To_Float rejects a number", text, Hex_Pair(0.0, *want));
    if (error.Message() != "\"" + std::string(text) + "\" is an invalid float")
      fuzz::Fail("Text_To_Float message", text, error.Message());
  }
  return 0;
}
