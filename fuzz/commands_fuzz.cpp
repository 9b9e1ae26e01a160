// The minimum memory command through the field access, with fuzzed clock rate
// and sine frequency texts. The first byte picks the separator pair; the rest
// is the clock rate text, a '|', and the sine frequency text.
//
// A reference run of the same steps decides the outcome: it reads the texts
// with the slow exact reader and takes its floating-point errors from the
// IEEE exception flags of each operation (not from the core's checks). The
// command must then read and write exactly the fields that the reference does,
// in the same order, and succeed or raise the same error class and message:
// no field written after the failing step.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "fuzz/reference_reader.hpp"
#include "number_text/conversions.hpp"
#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "platform/errors.hpp"

#pragma STDC FENV_ACCESS ON

namespace {

using number_text::TFixed_Pattern;
using planning::TField;

using TWrites = std::vector<std::pair<TField, std::string>>;

// Field access that logs every read and write.
class TRecorder final : public planning::TField_Access {
public:
  std::string Read_Text(TField field) const override {
    Reads.push_back(field);
    return Memory.Read_Text(field);
  }
  void Replace_Text(TField field, std::string_view text) override {
    Writes.emplace_back(field, text);
    Memory.Replace_Text(field, text);
  }

  mutable std::vector<TField> Reads;
  TWrites Writes;

private:
  planning::TMemory_Fields Memory;
};

struct TOutcome {
  std::vector<TField> Reads;
  TWrites Writes;
  std::optional<std::type_index> Error;  // empty on success
  std::string Message;
};

constexpr int Traps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

struct TTrap {
  int Flags;
};

// The command's steps on plain doubles. With Each set, every operation is
// followed by a look at the exception flags and the first one raised ends the
// run; without it the run goes through and the flags are looked at once.
class TReference {
public:
  explicit TReference(bool each) : Each(each) {}

  double Op(double result) {
    if (Each) Look();
    return result;
  }

  // An ordered comparison: a NaN operand is an invalid operation.
  bool Less(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) std::feraiseexcept(FE_INVALID);
    return Op(a < b ? 1.0 : 0.0) != 0.0;
  }

  // Formatting compares with zero first.
  void Write(TField field, double value) {
    Less(value, 0.0);
    Values.emplace_back(field, value);
  }

  void Look() const {
    if (const int raised = std::fetestexcept(Traps)) throw TTrap{raised};
  }

  double Wrap_Error(double duration, double period) {
    const double q = Op(duration / period);
    // llrint raises the invalid flag itself for a NaN, an infinity or a value
    // outside int64.
    const long long n = std::llrint(q);
    Op(0.0);
    const double m = Op(static_cast<double>(n) * period);
    return std::fabs(Op(duration - m));
  }

  void Run(double clock_rate, double sine_freq) {
    const double sine_period = Op(Op(1.0 / sine_freq) * 1e12);
    const double divisor = Op(clock_rate / sine_freq);
    Write(TField::Divisor_Edit, divisor);
    const double clock_period = Op(Op(1.0 / clock_rate) * 1e12);
    double error = 1000.0;
    double min_error = 1000.0;
    std::uint32_t min_size = 0;
    for (std::uint32_t step = 1;; ++step) {
      const std::uint32_t size = step * 128;
      const double duration = Op(static_cast<double>(size) * clock_period);
      if (!Less(duration, sine_period)) {
        error = Wrap_Error(duration, sine_period);
        if (Less(error, min_error)) {
          min_error = error;
          min_size = size;
        }
      }
      if (Less(error, 5e-8) || step == 0xFE00) break;
    }
    Values.emplace_back(TField::Min_Memory_Size_Edit, min_size);
    Write(TField::Error_Psec_Edit, min_error);
    Write(TField::PPM_Edit, Op(Op(min_error / clock_period) * 1e6));
  }

  std::vector<std::pair<TField, double>> Values;

private:
  bool Each;
};

std::type_index Error_Class(int flags) {
  if (flags & FE_INVALID) return typeid(platform::EInvalidOp);
  if (flags & FE_DIVBYZERO) return typeid(platform::EZeroDivide);
  return typeid(platform::EOverflow);
}

std::string Error_Message(int flags) {
  if (flags & FE_INVALID) return platform::EInvalidOp().Message();
  if (flags & FE_DIVBYZERO) return platform::EZeroDivide().Message();
  return platform::EOverflow().Message();
}

TWrites Texts(const std::vector<std::pair<TField, double>>& values) {
  TWrites writes;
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

TOutcome Expected(std::string_view clock_text, std::string_view sine_text,
                  const number_text::TNumber_Format& format) {
  TOutcome outcome;
  outcome.Reads.push_back(TField::Clock_Rate_Edit);
  const auto clock_rate = fuzz::Reference_Text_To_Float(clock_text, format);
  if (!clock_rate) {
    outcome.Error = typeid(platform::EConvertError);
    outcome.Message = "\"" + std::string(clock_text) + "\" is an invalid float";
    return outcome;
  }
  outcome.Reads.push_back(TField::Sine_Freq_Edit);
  const auto sine_freq = fuzz::Reference_Text_To_Float(sine_text, format);
  if (!sine_freq) {
    outcome.Error = typeid(platform::EConvertError);
    outcome.Message = "\"" + std::string(sine_text) + "\" is an invalid float";
    return outcome;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  TReference fast(false);
  fast.Run(*clock_rate, *sine_freq);
  if (std::fetestexcept(Traps) == 0) {
    outcome.Writes = Texts(fast.Values);
    return outcome;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  TReference each(true);
  try {
    each.Run(*clock_rate, *sine_freq);
    fuzz::Fail("reference run raised its flags only once", clock_text, sine_text);
  } catch (const TTrap& trap) {
    outcome.Error = Error_Class(trap.Flags);
    outcome.Message = Error_Message(trap.Flags);
  }
  outcome.Writes = Texts(each.Values);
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
  TRecorder fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, clock_text);
  fields.Replace_Text(TField::Sine_Freq_Edit, sine_text);
  fields.Writes.clear();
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
