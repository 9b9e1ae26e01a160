#pragma once
// The field access: the only two operations that the commands use on the window,
// reading the current text of a named text box and replacing it. The window,
// the command line and the tests each provide them.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace planning {

// The seven text boxes, by their control names.
enum class TField : std::size_t {
  Clock_Rate_Edit,
  Sine_Freq_Edit,
  Divisor_Edit,
  Min_Memory_Size_Edit,
  Error_Psec_Edit,
  PPM_Edit,
  File_Name_Edit,
};
inline constexpr std::size_t Field_Count = 7;

// The control name of a field, e.g. "Clock_Rate_Edit".
std::string_view Field_Name(TField field) noexcept;

// The text a field shows when the window opens.
std::string_view Initial_Text(TField field) noexcept;

class TField_Access {
public:
  virtual ~TField_Access() = default;
  virtual std::string Read_Text(TField field) const = 0;
  virtual void Replace_Text(TField field, std::string_view text) = 0;

protected:
  TField_Access() = default;
  TField_Access(const TField_Access&) = default;
  TField_Access& operator=(const TField_Access&) = default;
};

// Fields held in memory, starting with the window's initial texts.
class TMemory_Fields final : public TField_Access {
public:
  TMemory_Fields();
  std::string Read_Text(TField field) const override;
  void Replace_Text(TField field, std::string_view text) override;

private:
  std::array<std::string, Field_Count> Texts;
};

}  // namespace planning
