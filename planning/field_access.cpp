/*
 * Serves each text box's control name and opening text from one constant table, and keeps an
 * in-memory set of texts that starts as a copy of it. Both arrays are indexed by the TField value,
 * so the enum and the rows must change together.
 */
#include "planning/field_access.hpp"

namespace planning {

namespace {

// Both views refer to string literals, so what Field_Name and Initial_Text return stays valid for
// the whole run.
struct TField_Row {
  std::string_view Name;
  std::string_view Initial_Text;
};

// In the order of TField.
constexpr std::array<TField_Row, Field_Count> Fields = {{
    {"Clock_Rate_Edit", "1.500e9"},
    {"Sine_Freq_Edit", "200.0e6"},
    {"Divisor_Edit", "TBD"},
    {"Min_Memory_Size_Edit", "TBD"},
    {"Error_Psec_Edit", "TBD"},
    {"PPM_Edit", "TBD"},
    {"File_Name_Edit", "File_Name.txt"},
}};

constexpr std::size_t Index(TField field) noexcept { return static_cast<std::size_t>(field); }

}  // namespace

std::string_view Field_Name(TField field) noexcept { return Fields[Index(field)].Name; }

std::string_view Initial_Text(TField field) noexcept { return Fields[Index(field)].Initial_Text; }

TMemory_Fields::TMemory_Fields() {
  for (std::size_t i = 0; i < Field_Count; ++i) Texts[i] = Fields[i].Initial_Text;
}

std::string TMemory_Fields::Read_Text(TField field) const { return Texts[Index(field)]; }

void TMemory_Fields::Replace_Text(TField field, std::string_view text) { Texts[Index(field)] = text; }

}  // namespace planning
