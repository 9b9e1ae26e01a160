#pragma once
// A sum of tones written to a file in any of the table formats.

#include "planning/field_access.hpp"
#include "planning/sine_table.hpp"
#include "table_formats/table_formats.hpp"
#include "tone_sum/tone_sum.hpp"

namespace tone_sum {

// A sum of tones in format's word and file format: reads the request from
// the fields (Clock_Rate_Edit, Min_Memory_Size_Edit, Sine_Freq_Edit when sum
// names no tone), checks the table against the format, plans the sum and
// finds its peak, so that every error comes before File_Name_Edit is read and
// its file created; then streams the words as Write_Sinewave_As does.
// format.Phase_Degrees is unused (the tones have theirs); format.Amplitude
// scales a sum without levels.
void Write_Tone_Sum_As(planning::TField_Access& fields, const TSum_Tones& sum,
                       const table_formats::TTable_Format& format, const planning::TProgress& progress = {});

}  // namespace tone_sum
