// The minimum memory command through the field access, with fuzzed clock rate
// and sine frequency texts. The first byte picks the separator pair; the rest
// is the clock rate text, a '|', and the sine frequency text.
//
// A reference run of the same steps decides the outcome: it reads the texts
// with the slow exact reader and takes its floating-point errors from the
// IEEE exception flags. The command must read and write exactly the fields
// that the reference does, in the same order and with the same texts, and
// succeed or raise the same error class and message: so no field is written
// after the failing step.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "fuzz/recording_fields.hpp"
#include "fuzz/reference_reader.hpp"
#include "fuzz/reference_steps.hpp"
#include "number_text/conversions.hpp"
#include "planning/min_memory.hpp"

namespace {

using number_text::TFixed_Pattern;
using planning::TField;

struct TOutcome {
  std::vector<TField> Reads;
  fuzz::TWrites Writes;
  std::optional<std::type_index> Error;  // empty on success
  std::string Message;
};

// The command's steps on plain doubles; Values collects the results written,
// to be made texts once the outcome is known.
class TReference {
public:
  TReference(double clock_rate, double sine_freq) : Clock_Rate(clock_rate), Sine_Freq(sine_freq) {}

  void operator()(const fuzz::TSteps& steps) {
    Values.clear();
    const double sine_period = steps.Op(steps.Op(1.0 / Sine_Freq) * 1e12);
    const double divisor = steps.Op(Clock_Rate / Sine_Freq);
    Write(steps, TField::Divisor_Edit, divisor);
    const double clock_period = steps.Op(steps.Op(1.0 / Clock_Rate) * 1e12);
    double error = 1000.0;
    double min_error = 1000.0;
    std::uint32_t min_size = 0;
    for (std::uint32_t step = 1;; ++step) {
      const std::uint32_t size = step * 128;
      const double duration = steps.Op(static_cast<double>(size) * clock_period);
      if (!steps.Less(duration, sine_period)) {
        error = Wrap_Error(steps, duration, sine_period);
        if (steps.Less(error, min_error)) {
          min_error = error;
          min_size = size;
        }
      }
      if (steps.Less(error, 5e-8) || step == 0xFE00) break;
    }
    Values.emplace_back(TField::Min_Memory_Size_Edit, min_size);
    Write(steps, TField::Error_Psec_Edit, min_error);
    Write(steps, TField::PPM_Edit, steps.Op(steps.Op(min_error / clock_period) * 1e6));
  }

  std::vector<std::pair<TField, double>> Values;

private:
  // Formatting compares with zero first.
  void Write(const fuzz::TSteps& steps, TField field, double value) {
    steps.Less(value, 0.0);
    Values.emplace_back(field, value);
  }

  static double Wrap_Error(const fuzz::TSteps& steps, double duration, double period) {
    const double q = steps.Op(duration / period);
    // llrint raises the invalid flag itself for a NaN, an infinity or a value
    // outside int64; it rounds half to even in the default rounding mode.
    const double n = steps.Op(static_cast<double>(std::llrint(q)));
    const double m = steps.Op(n * period);
    return std::fabs(steps.Op(duration - m));
  }

  double Clock_Rate;
  double Sine_Freq;
};

fuzz::TWrites Texts(const std::vector<std::pair<TField, double>>& values) {
  fuzz::TWrites writes;
  for (const auto& [field, value] : values) {
    switch (field) {
      case TField::Divisor_Edit:
        writes.emplace_back(field, number_text::Format_Fixed(TFixed_Pattern::Decimals_6, value));
        break;
      case TField::Min_Memory_Size_Edit:
        writes.emplace_back(field, number_text::Integer_To_Text(static_cast<std::uint64_t>(value)));
        break;
      case TField::Error_Psec_Edit:
        writes.emplace_back(field, number_text::Format_Fixed(TFixed_Pattern::Decimals_4, value));
        break;
      default:
        writes.emplace_back(field, number_text::Format_Fixed(TFixed_Pattern::Decimals_2, value));
    }
  }
  return writes;
}

// The value of a field text, or the conversion error in outcome.
std::optional<double> Read_Float(std::string_view text, const number_text::TNumber_Format& format, TOutcome& outcome) {
  const auto value = fuzz::Reference_Text_To_Float(text, format);
  if (!value) {
    outcome.Error = typeid(platform::EConvertError);
    outcome.Message = "\"" + std::string(text) + "\" is an invalid float";
  }
  return value;
}

TOutcome Expected(std::string_view clock_text, std::string_view sine_text, const number_text::TNumber_Format& format) {
  TOutcome outcome;
  outcome.Reads.push_back(TField::Clock_Rate_Edit);
  const auto clock_rate = Read_Float(clock_text, format, outcome);
  if (!clock_rate) return outcome;
  outcome.Reads.push_back(TField::Sine_Freq_Edit);
  const auto sine_freq = Read_Float(sine_text, format, outcome);
  if (!sine_freq) return outcome;
  TReference reference(*clock_rate, *sine_freq);
  const int flags = fuzz::Run_Reference(reference);
  if (flags < 0) fuzz::Fail("the reference raised its flags only when run through", clock_text, sine_text);
  if (flags != 0) {
    outcome.Error = fuzz::Error_Class(flags);
    outcome.Message = fuzz::Error_Message(flags);
  }
  outcome.Writes = Texts(reference.Values);
  return outcome;
}

std::string Describe(const TOutcome& outcome) {
  std::string text = outcome.Error ? std::string(outcome.Error->name()) + " \"" + outcome.Message + "\"" : "success";
  text += "; reads " + std::to_string(outcome.Reads.size()) + "; writes";
  for (const auto& [field, value] : outcome.Writes)
    text += " " + std::string(planning::Field_Name(field)) + "=" + value;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const number_text::TNumber_Format format = fuzz::Pick_Format(data[0]);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t bar = input.find('|');
  const std::string_view clock_text = input.substr(0, bar);
  const std::string_view sine_text = bar == std::string_view::npos ? std::string_view() : input.substr(bar + 1);

  number_text::Set_Number_Format(format);
  const TOutcome want = Expected(clock_text, sine_text, format);
  fuzz::TRecording_Fields fields;
  fields.Preset(TField::Clock_Rate_Edit, clock_text);
  fields.Preset(TField::Sine_Freq_Edit, sine_text);
  TOutcome got;
  try {
    planning::Calculate_Min_Memory(fields);
  } catch (const platform::Exception& error) {
    got.Error = typeid(error);
    got.Message = error.Message();
  }
  got.Reads = fields.Reads;
  got.Writes = fields.Writes;
  if (got.Error != want.Error || got.Message != want.Message || got.Reads != want.Reads || got.Writes != want.Writes)
    fuzz::Fail("Calculate_Min_Memory outcome", input, "got " + Describe(got) + "\n  want " + Describe(want));
  return 0;
}
