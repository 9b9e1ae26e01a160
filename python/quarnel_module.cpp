// The Python module `quarnel`: the plan, the table as a numpy array, the
// files and the purity report, each a thin call of the core, its results
// built from the core's plan and report. Every number argument becomes a
// field text ("." as the decimal separator): a str as it is, an int in
// decimal, a float as its exact decimal value; the core then reads it as the
// fields are read. A float shows as its repr in every message.

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crest_factor/sum_phases.hpp"
#include "instruments/instruments.hpp"
#include "memory_plan/plan_command.hpp"
#include "nco/nco_command.hpp"
#include "nco/tuning.hpp"
#include "number_text/conversions.hpp"
#include "number_text/exact_decimal.hpp"
#include "planning/min_memory.hpp"
#include "planning/quarter_wave.hpp"
#include "planning/sine_table.hpp"
#include "planning/table_request.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"
#include "settings/setting_table.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/analyse_sum.hpp"
#include "table_formats/table_formats.hpp"
#include "tone_sum/sum_file.hpp"
#include "tone_sum/tone_sum.hpp"

namespace py = pybind11;

namespace {

using planning::TField;

constexpr std::size_t Max_Field_Text = 255;  // what Text_To_Float reads

// Raised by the progress check when Python has a KeyboardInterrupt (or any
// other signal handler's error) waiting: the core unwinds as on an error,
// leaving no temporary file, and the Python error is raised.
struct TInterrupted {};

// Between steps of long work: runs Python's signal handlers.
void Check_Signals() {
  bool interrupted = false;
  {
    const py::gil_scoped_acquire acquire;
    interrupted = PyErr_CheckSignals() != 0;
  }
  if (interrupted) throw TInterrupted{};
}

const planning::TProgress Progress = [](planning::TTable_Step, std::uint32_t, std::uint32_t) { Check_Signals(); };

// The Python type's name of value, as Python's own messages give it.
std::string Type_Name(const py::handle& value) { return Py_TYPE(value.ptr())->tp_name; }

// "size must be an int, not float": the argument and what it takes.
py::type_error Wrong_Type(const std::string& name, const char* takes, const py::handle& value) {
  return py::type_error(name + " must be " + takes + ", not " + Type_Name(value));
}

// The exact decimal value of a finite double: m 2^e as digits and a power of ten.
std::string Exact_Text(double value) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  mpz_class mantissa;
  mpz_set_d(mantissa.get_mpz_t(), std::ldexp(fraction, 53));
  exponent -= 53;
  if (exponent >= 0) {
    mantissa <<= static_cast<mp_bitcnt_t>(exponent);
    return mantissa.get_str();
  }
  mpz_class five;
  mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(-exponent));
  mantissa *= five;
  return mantissa.get_str() + "e" + std::to_string(exponent);
}

// An integer argument (an int, or anything with __index__ but a float) as a
// Python int.
py::int_ Index_Value(const py::handle& value, const std::string& name) {
  if (py::isinstance<py::float_>(value) || py::isinstance<py::bool_>(value) || PyIndex_Check(value.ptr()) == 0)
    throw Wrong_Type(name, "an int", value);
  py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!integer) throw py::error_already_set();
  return integer;
}

class TArguments;

// A note of the core as Python's warning.
void Warn(const std::string& note) { py::module_::import("warnings").attr("warn")(note); }

// Sets the Python error of a core error, its message as arguments show it.
void Raise_Core_Error(const std::exception_ptr& pointer, const TArguments& arguments);

// The number arguments of one call as field texts, and the messages of the
// core about them as the caller wrote them. A float whose repr is its exact
// value is passed as its repr; another float (0.1) is passed as its exact
// value, and each message of the core shows its repr in its place.
class TArguments {
public:
  std::string Number(const py::handle& value, const std::string& name) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (py::isinstance<py::float_>(value)) return Float_Text(value);
    if (py::isinstance<py::bool_>(value) || PyIndex_Check(value.ptr()) == 0)
      throw Wrong_Type(name, "a str, an int or a float", value);
    const py::int_ integer = Index_Value(value, name);
    // An int beyond the doubles would read as an infinity or not at all.
    if (PyLong_AsDouble(integer.ptr()) == -1.0 && PyErr_Occurred() != nullptr) {
      PyErr_Clear();
      throw py::value_error(name + " takes a finite number, not " + py::repr(integer).cast<std::string>());
    }
    return py::str(py::handle(integer)).cast<std::string>();
  }

  // A number that no NaN or infinity stands for: one given as a float, as an
  // int beyond the doubles or as a text is refused here with its repr, where
  // the core would take it for a rate or fail on it; a text that does not
  // read is left for the core to name.
  std::string Finite_Number(const py::handle& value, const std::string& name) {
    std::string text = Number(value, name);
    double number = 0.0;
    try {
      number = number_text::Text_To_Float(text);
    } catch (const platform::Exception&) {
      return text;
    }
    if (!std::isfinite(number))
      throw py::value_error(name + " takes a finite number, not " + py::repr(value).cast<std::string>());
    return text;
  }

  // The text with each exact value passed for a float replaced by its repr.
  std::string Shown(std::string text) const {
    for (const auto& [exact, repr] : Reprs_)
      for (auto at = text.find(exact); at != std::string::npos; at = text.find(exact, at + repr.size()))
        text.replace(at, exact.size(), repr);
    return text;
  }

  // Runs work without the GIL; a pending Python error (an interrupt) is
  // raised, and an error of the core with the arguments as shown.
  template <class TWork>
  auto Run(TWork&& work) const {
    try {
      const py::gil_scoped_release release;
      return work();
    } catch (const TInterrupted&) {
      throw py::error_already_set();
    } catch (const platform::Exception&) {
      Raise_Core_Error(std::current_exception(), *this);
      throw py::error_already_set();
    }
  }

private:
  std::string Float_Text(const py::handle& value) {
    const double number = value.cast<double>();
    std::string repr = py::repr(py::float_(number)).cast<std::string>();
    if (!std::isfinite(number)) return repr;  // "inf", "-inf", "nan": read as they read
    const py::object fraction = py::module_::import("fractions").attr("Fraction");
    if (fraction(value).equal(fraction(repr))) return repr;
    std::string exact = Exact_Text(number);
    // Beyond what a field reads (subnormal values): the repr, the same double.
    if (exact.size() > Max_Field_Text) return repr;
    Reprs_.emplace_back(exact, repr);
    return exact;
  }

  std::vector<std::pair<std::string, std::string>> Reprs_;  // a float's exact text, its repr
};

// Runs a write as TArguments::Run does, and warns of each new file that it
// could not remove, the write done or failed.
template <class TWork>
void Run_Write(const TArguments& arguments, TWork&& work) {
  platform::TLeftover_Notes leftovers;
  try {
    arguments.Run(std::forward<TWork>(work));
  } catch (...) {
    for (const auto& note : leftovers.Take()) Warn(note);
    throw;
  }
  for (const auto& note : leftovers.Take()) Warn(note);
}

// An integer argument in range: any other value is out of range, a
// ValueError however large.
std::uint32_t Integer_Value(const py::handle& value, const char* name, planning::TWhole_Range range) {
  const py::int_ integer = Index_Value(value, name);
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  if (overflow != 0 || number < range.Lowest || number > range.Highest)
    throw py::value_error(planning::Whole_Number_Fault(name, range, py::repr(integer).cast<std::string>()));
  return static_cast<std::uint32_t>(number);
}

// A bool, or numpy's bool, which pybind11's own bool takes too.
bool Bool_Value(const py::handle& value, const char* name) {
  const std::string type = Type_Name(value);
  if (!py::isinstance<py::bool_>(value) && type != "numpy.bool_" && type != "numpy.bool")
    throw Wrong_Type(name, "a bool", value);
  return PyObject_IsTrue(value.ptr()) == 1;
}

std::string Str_Value(const py::handle& value, const char* name) {
  if (!py::isinstance<py::str>(value)) throw Wrong_Type(name, "a str", value);
  return value.cast<std::string>();
}

std::uint32_t Size_Value(const py::handle& size) {
  // A table may be empty.
  return Integer_Value(size, "size", {0, planning::Max_Memory_Size});
}

// The preset that instrument names; none for None.
const instruments::TInstrument* Instrument_Value(const py::handle& instrument) {
  if (instrument.is_none()) return nullptr;
  const std::string name = Str_Value(instrument, "instrument");
  const auto* found = instruments::Instrument_Named(name);
  if (found == nullptr) throw py::value_error(instruments::Unknown_Instrument_Text("instrument", name));
  return found;
}

// A size of the search: the one given, else the instrument's, else none.
std::optional<std::uint32_t> Size_Or_Preset(const py::handle& size, const char* name,
                                            std::optional<std::uint32_t> instrument_size) {
  if (!size.is_none()) return Integer_Value(size, name, planning::Size_Range);
  return instrument_size;
}

// The memory that the search takes: each size given, else the instrument's,
// else the default; the least size none when neither gives it.
planning::TMemory_Growth Growth_Value(const py::handle& step, const py::handle& min_size, const py::handle& max_size,
                                      const instruments::TInstrument* instrument, std::optional<std::uint32_t>& least) {
  const planning::TMemory_Growth defaults;
  const auto preset = [instrument](std::optional<std::uint32_t> instruments::TInstrument::*size) {
    return instrument != nullptr ? instrument->*size : std::nullopt;
  };
  planning::TMemory_Growth growth{
      Size_Or_Preset(step, "step", preset(&instruments::TInstrument::Step)).value_or(defaults.Step),
      Size_Or_Preset(max_size, "max_size", preset(&instruments::TInstrument::Max_Size)).value_or(defaults.Max_Size)};
  least = Size_Or_Preset(min_size, "min_size", preset(&instruments::TInstrument::Min_Size));
  if (auto fault = planning::Sizes_Fault({"step", "min_size", "max_size"}, growth.Step, least, growth.Max_Size))
    throw py::value_error(*fault);
  growth.Min_Size = least.value_or(1);
  return growth;
}

int Bits_Value(const py::handle& bits) { return static_cast<int>(Integer_Value(bits, "bits", planning::Bits_Range)); }

// The table's name as quarnel-cli's --name takes it for the format.
void Check_Name(const table_formats::TTable_Format& shape) {
  if (auto fault = table_formats::Name_Fault_Text("name", shape.Format, shape.Name)) throw py::value_error(*fault);
}

// The table's word and sine, each checked as quarnel-cli checks it; bits and
// signed left at None take the instrument's (9 bits unsigned without one).
table_formats::TTable_Format Table_Shape(TArguments& arguments, const py::handle& bits, const py::handle& is_signed,
                                         const py::handle& phase, const py::handle& amplitude,
                                         const instruments::TInstrument* instrument = nullptr) {
  table_formats::TTable_Format shape;
  if (bits.is_none())
    shape.Bits = instrument != nullptr ? instrument->Bits : planning::Default_Bits;
  else
    shape.Bits = Bits_Value(bits);
  if (is_signed.is_none())
    shape.Signed = instrument != nullptr && instrument->Signed;
  else
    shape.Signed = Bool_Value(is_signed, "signed");
  const std::string phase_text = arguments.Number(phase, "phase");
  shape.Phase_Degrees = number_text::Text_To_Float(phase_text);
  if (auto fault = planning::Phase_Fault("phase", arguments.Shown(phase_text), shape.Phase_Degrees))
    throw py::value_error(*fault);
  const std::string amplitude_text = arguments.Number(amplitude, "amplitude");
  shape.Amplitude = number_text::Text_To_Float(amplitude_text);
  if (auto fault = planning::Amplitude_Fault("amplitude", arguments.Shown(amplitude_text), shape.Amplitude))
    throw py::value_error(*fault);
  return shape;
}

// The file format: the one named, else the one the file's extension names,
// else text.
table_formats::TFormat Format_Value(const py::handle& format, const std::string& file_name) {
  if (format.is_none()) return table_formats::Format_Of_Extension(file_name).value_or(table_formats::TFormat::Text);
  const std::string text = Str_Value(format, "format");
  const auto named = table_formats::Format_Named(text);
  if (!named) throw py::value_error(table_formats::Unknown_Format_Text("format", text));
  return *named;
}

// Fields for a table command: the clock rate, the divisor and the size.
planning::TMemory_Fields Table_Fields(const std::string& clock_rate, const std::string& divisor, std::uint32_t size) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, clock_rate);
  fields.Replace_Text(TField::Divisor_Edit, divisor);
  fields.Replace_Text(TField::Min_Memory_Size_Edit, number_text::Integer_To_Text(std::uint64_t{size}));
  return fields;
}

// An exact integer as a Python int of any size; by its hex digits, which
// Python's limit on decimal digits does not bound.
py::int_ Python_Int(const mpz_class& value) {
  const std::string digits = value.get_str(16);
  auto integer = py::reinterpret_steal<py::int_>(PyLong_FromString(digits.c_str(), nullptr, 16));
  if (!integer) throw py::error_already_set();
  return integer;
}

py::object Figure(const std::optional<double>& value) { return value ? py::object(py::float_(*value)) : py::none(); }

// A plan's tone row: its exact errors as the nearest doubles, an infinity
// beyond them.
py::dict Tone_Dict(const memory_plan::TTone_Row& row) {
  py::dict tone;
  tone["tone_hz"] = row.Tone_Hz;
  tone["periods"] = Python_Int(row.Periods);
  tone["played_hz"] = row.Played_Hz;
  tone["error_ppm"] = memory_plan::Nearest_Double(row.Error_PPM);
  tone["wrap_error_ps"] = memory_plan::Nearest_Double(row.Wrap_Error_PS);
  tone["pattern_words"] = row.Pattern_Words;
  tone["sinad_db"] = Figure(row.SINAD_dB);
  tone["sfdr_dbc"] = Figure(row.SFDR_dBc);
  tone["divisor"] = row.Divisor;
  return tone;
}

// The keys of quarnel-cli --json's "plan" object.
py::dict Plan_Dict(const memory_plan::TPlan& plan) {
  py::list candidates;
  for (const auto& candidate : plan.Candidates) {
    py::list tones;
    for (const auto& row : candidate.Tones) tones.append(Tone_Dict(row));
    py::dict entry;
    entry["size"] = candidate.Size;
    entry["tones"] = tones;
    if (candidate.Crest_Factor_dB) entry["crest_factor_db"] = *candidate.Crest_Factor_dB;
    candidates.append(entry);
  }
  const memory_plan::TCandidate& choice = plan.Candidates.back();
  py::dict chosen;
  chosen["size"] = choice.Size;
  chosen["table_tone"] = plan.Table_Tone + 1;
  chosen["divisor"] = choice.Tones.at(plan.Table_Tone).Divisor;
  py::list divisors;
  for (const auto& row : choice.Tones) divisors.append(row.Divisor);
  chosen["divisors"] = divisors;
  py::dict result;
  result["exact_size"] = Python_Int(plan.Exact_Size);
  result["candidates"] = candidates;
  result["choice"] = chosen;
  return result;
}

// The keys of quarnel-cli --json's "analyse" object: a line's value a float,
// an int where the line has no pattern, None where nothing was measured; a
// frequency with its level {"hz", "dbc"} ("dbfs" for a sum's tones), "dbc"
// the line's word where it has one; a line of two products a list of two.
py::dict Level_Dict(py::object hz, const char* unit, const std::optional<double>& level, std::string_view word) {
  py::dict line;
  line["hz"] = std::move(hz);
  line[unit] = level ? py::object(py::float_(*level)) : py::object(py::str(word));
  return line;
}

py::dict Report_Dict(const std::vector<spectrum::TReport_Item>& items) {
  py::dict report;
  for (const auto& item : items) {
    py::object value = !item.Value    ? py::object(py::none())
                       : item.Pattern ? py::object(py::float_(*item.Value))
                                      : py::object(py::int_(static_cast<std::uint64_t>(*item.Value)));
    const char* unit = item.Level_In_dBFS ? "dbfs" : "dbc";
    if (item.Level_dBc || !item.Level_Word.empty()) value = Level_Dict(value, unit, item.Level_dBc, item.Level_Word);
    if (item.Phase_Degrees) value["deg"] = *item.Phase_Degrees;
    if (const auto& second = item.Second) {
      py::list pair;
      pair.append(value);
      pair.append(Level_Dict(py::float_(second->Value), "dbc", second->Level_dBc, second->Level_Word));
      value = pair;
    }
    // NPR_dB, one line a notch: a list of their values.
    if (item.Name == "NPR_dB") {
      if (!report.contains(item.Name)) report[py::str(item.Name)] = py::list();
      report[py::str(item.Name)].cast<py::list>().append(value);
      continue;
    }
    report[py::str(item.Name)] = value;
  }
  return report;
}

py::dict Calculate(const py::handle& clock_rate, const py::handle& sine_freq, const py::handle& step,
                   const py::handle& min_size, const py::handle& max_size, const py::handle& instrument) {
  std::optional<std::uint32_t> least;
  const planning::TMemory_Growth growth = Growth_Value(step, min_size, max_size, Instrument_Value(instrument), least);
  TArguments arguments;
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, arguments.Finite_Number(clock_rate, "clock_rate"));
  fields.Replace_Text(TField::Sine_Freq_Edit, arguments.Finite_Number(sine_freq, "sine_freq"));
  arguments.Run([&] { return planning::Calculate_Min_Memory(fields, growth, Check_Signals); });
  py::dict result;
  result["Divisor"] = fields.Read_Text(TField::Divisor_Edit);
  result["Min_Memory_Size"] = fields.Read_Text(TField::Min_Memory_Size_Edit);
  result["Error_Picoseconds"] = fields.Read_Text(TField::Error_Psec_Edit);
  result["PPM"] = fields.Read_Text(TField::PPM_Edit);
  return result;
}

// The amplitudes of the table into table, on two threads, checking for an
// interrupt between steps. Without the GIL.
void Fill_Words(std::uint16_t* table, std::uint32_t count, double D, const planning::TSine_Shape& shape) {
  planning::Check_Table(count, D, shape);
  planning::Fill_Table_On_Two_Threads(table, count, D, shape, Progress);
}

// Words of at most 8 bits: the amplitudes converted into a byte array.
template <class TWord>
py::array Byte_Words(const std::uint16_t* amplitudes, std::uint32_t count, const table_formats::TTable_Format& shape) {
  py::array_t<TWord> words(count);
  TWord* out = words.mutable_data();
  for (std::uint32_t i = 0; i < count; ++i)
    out[i] = static_cast<TWord>(planning::Word_Value(amplitudes[i], shape.Bits, shape.Signed));
  return words;
}

// The amplitudes as the words of the table's dtype.
py::array Amplitude_Words(const std::vector<std::uint16_t>& amplitudes, const table_formats::TTable_Format& shape) {
  const auto count = static_cast<std::uint32_t>(amplitudes.size());
  if (shape.Bits <= 8)
    return shape.Signed ? Byte_Words<std::int8_t>(amplitudes.data(), count, shape)
                        : Byte_Words<std::uint8_t>(amplitudes.data(), count, shape);
  return shape.Signed ? Byte_Words<std::int16_t>(amplitudes.data(), count, shape)
                      : Byte_Words<std::uint16_t>(amplitudes.data(), count, shape);
}

py::array Table(const py::handle& divisor, const py::handle& size, const py::handle& bits, const py::handle& is_signed,
                const py::handle& phase, const py::handle& amplitude, const py::handle& instrument,
                const py::handle& quarter_wave) {
  TArguments arguments;
  const auto shape = Table_Shape(arguments, bits, is_signed, phase, amplitude, Instrument_Value(instrument));
  const std::uint32_t count = Size_Value(size);
  const std::string divisor_text = arguments.Finite_Number(divisor, "divisor");
  const double D = arguments.Run([&] { return number_text::Text_To_Float(divisor_text); });
  if (Bool_Value(quarter_wave, "quarter_wave")) {
    if (shape.Phase_Degrees != 0.0) throw py::value_error("quarter_wave takes no phase");
    const auto quarter = arguments.Run([&] {
      planning::Check_Quarter_Wave(divisor_text, D, count);
      return planning::Quarter_Wave_Amplitudes(planning::Table_Sine(), count, shape.Bits, shape.Amplitude);
    });
    return Amplitude_Words(quarter, shape);
  }
  if (shape.Bits <= 8) {
    std::vector<std::uint16_t> amplitudes(count);
    arguments.Run([&] { Fill_Words(amplitudes.data(), count, D, shape.Sine()); });
    return Amplitude_Words(amplitudes, shape);
  }
  // Wider words are computed into the array itself; a signed one is then
  // moved down by 2^(bits-1) in place.
  py::array_t<std::uint16_t> words(count);
  std::uint16_t* data = words.mutable_data();
  arguments.Run([&] {
    Fill_Words(data, count, D, shape.Sine());
    if (shape.Signed)
      for (std::uint32_t i = 0; i < count; ++i)
        data[i] = static_cast<std::uint16_t>(planning::Word_Value(data[i], shape.Bits, true));
  });
  if (!shape.Signed) return words;
  return words.view("int16");
}

// The name's bytes as the system takes them, also where they are not UTF-8.
std::string Path_Bytes(const py::handle& path) {
  if (!py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path) &&
      !py::hasattr(py::type::handle_of(path), "__fspath__"))
    throw Wrong_Type("path", "a str, bytes or an os.PathLike", path);
  return std::string(py::bytes(py::module_::import("os").attr("fsencode")(path)));
}

// The word layout and the file's extras, checked as quarnel-cli checks them:
// align None takes the instrument's where the format holds it.
void Set_Layout(table_formats::TTable_Format& shape, const instruments::TInstrument* instrument,
                const py::handle& align, const py::handle& endian, const py::handle& header,
                const py::handle& comment) {
  if (!align.is_none()) {
    const std::string text = Str_Value(align, "align");
    if (text != "lsb" && text != "msb") throw py::value_error("align takes 'lsb' or 'msb', not '" + text + "'");
    shape.Align = text == "msb" ? table_formats::TAlign::Msb : table_formats::TAlign::Lsb;
  } else if (instrument != nullptr && table_formats::Takes_Align(shape.Format)) {
    shape.Align = instrument->Align;
  }
  if (!endian.is_none()) {
    const std::string order = Str_Value(endian, "endian");
    if (order != "little" && order != "big")
      throw py::value_error("endian takes 'little' or 'big', not '" + order + "'");
    shape.Big_Endian = order == "big";
  }
  shape.Csv_Header = Bool_Value(header, "header");
  shape.Comment = Bool_Value(comment, "comment");
  // align and endian given, whatever their values, only with a format that takes them.
  auto given = shape;
  if (!align.is_none()) given.Align = table_formats::TAlign::Msb;
  given.Big_Endian = given.Big_Endian || !endian.is_none();
  if (auto fault = table_formats::Layout_Fault_Text(given, {"align", "endian", "header=False"}))
    throw py::value_error(*fault);
}

// The presets' records as the data file holds them, read anew each call so
// that a caller may change them freely.
py::list Instruments_List() {
  const py::object data =
      py::module_::import("json").attr("loads")(py::str(std::string(instruments::Instruments_Json())));
  return data["instruments"].cast<py::list>();
}

void Write(const py::handle& path, const py::handle& divisor, const py::handle& size, const py::handle& format,
           const py::handle& name, const py::handle& bits, const py::handle& is_signed, const py::handle& phase,
           const py::handle& amplitude, const py::handle& instrument, const py::handle& align, const py::handle& endian,
           const py::handle& header, const py::handle& comment, const py::handle& quarter_wave) {
  TArguments arguments;
  const auto* preset = Instrument_Value(instrument);
  auto shape = Table_Shape(arguments, bits, is_signed, phase, amplitude, preset);
  const std::string file_name = Path_Bytes(path);
  shape.Format = Format_Value(format, file_name);
  shape.Name = Str_Value(name, "name");
  Check_Name(shape);
  shape.Quarter_Wave = Bool_Value(quarter_wave, "quarter_wave");
  Set_Layout(shape, preset, align, endian, header, comment);
  if (shape.Quarter_Wave && shape.Phase_Degrees != 0.0) throw py::value_error("quarter_wave takes no phase");
  auto fields = Table_Fields(std::string(planning::Initial_Text(TField::Clock_Rate_Edit)),
                             arguments.Finite_Number(divisor, "divisor"), Size_Value(size));
  fields.Replace_Text(TField::File_Name_Edit, file_name);
  Run_Write(arguments, [&] { table_formats::Write_Sinewave_As(fields, shape, Progress); });
}

py::dict Analyse(const py::handle& divisor, const py::handle& size, const py::handle& clock_rate,
                 const py::handle& bits, const py::handle& is_signed, const py::handle& phase,
                 const py::handle& amplitude, const py::handle& instrument, const py::handle& quarter_wave) {
  TArguments arguments;
  const auto shape = Table_Shape(arguments, bits, is_signed, phase, amplitude, Instrument_Value(instrument));
  const bool quarter = Bool_Value(quarter_wave, "quarter_wave");
  if (quarter && shape.Phase_Degrees != 0.0) throw py::value_error("quarter_wave takes no phase");
  const std::string divisor_text = arguments.Finite_Number(divisor, "divisor");
  const auto fields = Table_Fields(arguments.Finite_Number(clock_rate, "clock_rate"), divisor_text, Size_Value(size));
  const auto items = arguments.Run([&] {
    if (quarter) return spectrum::Analyse_Quarter_Wave(fields, shape.Word(), std::nullopt);
    return spectrum::Analyse_Sinewave(fields, shape.Word(), std::nullopt, Progress);
  });
  return Report_Dict(items);
}

// An exact frequency as Python's exact decimal.
py::object Decimal_Hz(const mpq_class& value) {
  return py::module_::import("decimal").attr("Decimal")(nco::Exact_Decimal_Text(value, '.'));
}

py::object Spur_Dict(const nco::TNco_Line& line) {
  py::dict spur;
  spur["hz"] = Decimal_Hz(line.Frequency_Hz);
  spur["dbc"] = line.Level_dBc;
  return spur;
}

// The keys of a channel of quarnel-cli --json's "nco" object; each exact
// frequency a decimal.Decimal where JSON has its decimal string.
py::dict Nco_Dict(const nco::TNco_Report& report) {
  py::dict channel;
  channel["Tuning_Word"] = Python_Int(report.Tuning_Word);
  channel["Tuning_Word_Hex"] = nco::Hex_Text(report.Tuning_Word, report.Accumulator_Bits);
  channel["Played_Frequency_Hz"] = Decimal_Hz(report.Played_Hz);
  channel["Frequency_Error_Hz"] = Decimal_Hz(report.Error_Hz);
  channel["Frequency_Error_PPM"] = memory_plan::Nearest_Double(report.Error_PPM);
  channel["Output_Period_Clocks"] = Python_Int(report.Period_Clocks);
  channel["Carrier_Frequency_Hz"] = Decimal_Hz(report.Carrier_Hz);
  channel["SINAD_dB"] = report.SINAD_dB;
  channel["SFDR_dBc"] = report.SFDR_dBc;
  channel["Worst_Spur_Frequency_Hz"] = report.Worst_Spur_Hz ? Decimal_Hz(*report.Worst_Spur_Hz) : py::none();
  channel["ENOB_bits"] = report.ENOB_bits;
  for (std::size_t s = 0; s < report.Spurs.size(); ++s)
    channel[py::str("Spur_" + std::to_string(s + 1))] = Spur_Dict(report.Spurs[s]);
  return channel;
}

py::dict Nco(const py::handle& clock_rate, const py::handle& frequency, const py::handle& accumulator_bits,
             const py::handle& rom_address_bits, const py::handle& bits, const py::handle& is_signed,
             const py::handle& phase, const py::handle& amplitude, const py::handle& quarter_wave,
             const py::handle& spurs) {
  TArguments arguments;
  const auto shape = Table_Shape(arguments, bits, is_signed, phase, amplitude);
  nco::TNco_Request request;
  request.Accumulator_Bits =
      Integer_Value(accumulator_bits, "accumulator_bits", {nco::Min_Accumulator_Bits, nco::Max_Accumulator_Bits});
  request.ROM_Address_Bits =
      Integer_Value(rom_address_bits, "rom_address_bits", {nco::Min_ROM_Address_Bits, nco::Max_ROM_Address_Bits});
  if (auto fault =
          nco::Widths_Fault("accumulator_bits", "rom_address_bits", request.Accumulator_Bits, request.ROM_Address_Bits))
    throw py::value_error(*fault);
  request.Word = shape.Word();
  request.Quarter_Wave = Bool_Value(quarter_wave, "quarter_wave");
  if (request.Quarter_Wave && shape.Phase_Degrees != 0.0) throw py::value_error("quarter_wave takes no phase");
  request.Spurs = Integer_Value(spurs, "spurs", {0, nco::Max_Spurs});
  request.Tones = {arguments.Finite_Number(frequency, "frequency")};
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, arguments.Finite_Number(clock_rate, "clock_rate"));
  std::optional<std::string> fault;
  const auto result = arguments.Run([&]() -> std::optional<nco::TNco_Result> {
    try {
      return nco::Run_Nco(fields, request, {"frequency", "frequency", "map"});
    } catch (const nco::TNco_Fault& refused) {
      fault = refused.Message;
    } catch (const std::bad_alloc&) {
      throw platform::EOutOfMemory();
    }
    return std::nullopt;
  });
  if (fault) throw py::value_error(arguments.Shown(*fault));
  return Nco_Dict(result->Channels.front());
}

// The tones' texts: an iterable of numbers, not a text, whose characters are no tones.
std::vector<std::string> Tone_Texts(TArguments& arguments, const py::handle& tones) {
  if (py::isinstance<py::str>(tones) || py::isinstance<py::bytes>(tones) || py::isinstance<py::bytearray>(tones) ||
      !py::isinstance<py::iterable>(tones))
    throw Wrong_Type("tones", "an iterable of numbers", tones);
  std::vector<std::string> texts;
  for (const auto tone : tones)
    texts.push_back(arguments.Finite_Number(tone, "tone " + std::to_string(texts.size() + 1)));
  if (texts.empty()) throw py::value_error("tones takes at least one tone");
  return texts;
}

// A list of numbers, one a tone: each read as a field reads it and refused
// with fault's message, which shows it as the caller wrote it. Neither a text
// nor bytes: their characters and bytes are no numbers.
template <class TFault>
std::vector<double> Per_Tone_Numbers(TArguments& arguments, const py::handle& values, const char* name,
                                     std::size_t tones, TFault fault) {
  if (py::isinstance<py::str>(values) || py::isinstance<py::bytes>(values) || py::isinstance<py::bytearray>(values) ||
      !py::isinstance<py::iterable>(values))
    throw Wrong_Type(name, "an iterable of numbers", values);
  std::vector<std::string> texts;
  for (const auto value : values) texts.push_back(arguments.Number(value, name));
  if (texts.size() != tones)
    throw py::value_error(std::string(name) + " takes one value a tone: " + std::to_string(texts.size()) + " for " +
                          std::to_string(tones));
  std::vector<double> numbers;
  numbers.reserve(texts.size());
  for (const auto& text : texts) {
    numbers.push_back(number_text::Text_To_Float(text));
    if (auto message = fault(arguments.Shown(text), numbers.back())) throw py::value_error(*message);
  }
  return numbers;
}

// A comb's tones, as quarnel-cli --comb gives them: comb is (start, spacing,
// count), start and spacing positive numbers kept exact.
std::vector<std::string> Comb_Texts(TArguments& arguments, const py::handle& comb) {
  if (!py::isinstance<py::tuple>(comb) || py::len(comb) != 3)
    throw Wrong_Type("comb", "a tuple (start, spacing, count)", comb);
  const auto terms = comb.cast<py::tuple>();
  std::array<number_text::TExact_Decimal, 2> decimals;
  for (std::size_t i = 0; i < decimals.size(); ++i) {
    const std::string what = i == 0 ? "comb's start" : "comb's spacing";
    const std::string text = arguments.Finite_Number(terms[i], what);
    try {
      decimals[i] = number_text::Text_To_Exact_Decimal(text, {});
    } catch (const platform::EConvertError&) {
    }
    if (!number_text::Is_Positive(decimals[i]))
      throw py::value_error(what + " takes a positive finite number, not " + arguments.Shown(text));
  }
  return tone_sum::Comb_Tones(decimals[0], decimals[1], Integer_Value(terms[2], "comb's count", planning::Size_Range));
}

// The sum's tones, levels and phases, each checked as quarnel-cli checks them;
// a comb's tones after the tones.
tone_sum::TSum_Tones Sum_Tones(TArguments& arguments, const py::handle& tones, const py::handle& comb,
                               const py::handle& levels_dbfs, const py::handle& phases) {
  tone_sum::TSum_Tones sum;
  if (comb.is_none()) {
    sum.Tones = Tone_Texts(arguments, tones);
  } else {
    // An empty list of tones: the comb's alone.
    if (!py::isinstance<py::sequence>(tones) || py::len(tones) > 0) sum.Tones = Tone_Texts(arguments, tones);
    for (auto& text : Comb_Texts(arguments, comb)) sum.Tones.push_back(std::move(text));
  }
  if (!levels_dbfs.is_none())
    sum.Levels_dBFS = Per_Tone_Numbers(arguments, levels_dbfs, "levels_dbfs", sum.Tones.size(),
                                       [](const std::string& shown, double level) -> std::optional<std::string> {
                                         if (tone_sum::Level_Allowed(level)) return std::nullopt;
                                         return "levels_dbfs takes finite levels of at most +3000 dBFS, not " + shown;
                                       });
  if (py::isinstance<py::str>(phases)) {
    const std::string law = phases.cast<std::string>();
    const auto named = tone_sum::Phase_Law_Named(law);
    if (!named)
      throw py::value_error(
          "phases takes \"zero\", \"newman\", \"schroeder\", \"lowest-crest\", \"random:SEED\" or a list of "
          "degrees, not \"" +
          law + "\"");
    sum.Phase_Law = *named;
  } else {
    sum.Phases_Degrees = Per_Tone_Numbers(
        arguments, phases, "phases", sum.Tones.size(),
        [](const std::string& shown, double degrees) { return planning::Phase_Fault("phases", shown, degrees); });
  }
  return sum;
}

// The word of a sum: bits, signed and amplitude, which levels exclude.
table_formats::TTable_Format Sum_Shape(TArguments& arguments, const tone_sum::TSum_Tones& sum, const py::handle& bits,
                                       const py::handle& is_signed, const py::handle& amplitude,
                                       const instruments::TInstrument* instrument = nullptr) {
  auto shape = Table_Shape(arguments, bits, is_signed, py::int_(0), amplitude, instrument);
  if (!sum.Levels_dBFS.empty() && shape.Amplitude != 1.0)
    throw py::value_error("amplitude and levels_dbfs exclude each other: the tones' levels are absolute");
  return shape;
}

// A sum's call: its tones, its word and the fields of its clock rate and size.
struct TSum_Call {
  tone_sum::TSum_Tones Sum;
  table_formats::TTable_Format Shape;
  planning::TMemory_Fields Fields;
};

// crest_time's seconds: a number above 0, as --crest-time takes it.
double Crest_Time_Value(const py::handle& value) {
  const double seconds = py::cast<double>(value);
  if (!std::isfinite(seconds) || !(seconds > 0.0))
    throw py::value_error("crest_time takes a number of seconds above 0, not " + py::repr(value).cast<std::string>());
  return seconds;
}

// The call's sum with the lowest-crest law's phases searched: once a call, as
// once a command line of quarnel-cli.
TSum_Call Sum_Call(TArguments& arguments, const py::handle& clock_rate, const py::handle& size, const py::handle& tones,
                   const py::handle& comb, const py::handle& levels_dbfs, const py::handle& phases,
                   const py::handle& crest_time, const py::handle& bits, const py::handle& is_signed,
                   const py::handle& amplitude, const instruments::TInstrument* instrument = nullptr) {
  TSum_Call call;
  call.Sum = Sum_Tones(arguments, tones, comb, levels_dbfs, phases);
  call.Shape = Sum_Shape(arguments, call.Sum, bits, is_signed, amplitude, instrument);
  call.Fields.Replace_Text(TField::Clock_Rate_Edit, arguments.Finite_Number(clock_rate, "clock_rate"));
  call.Fields.Replace_Text(TField::Min_Memory_Size_Edit, number_text::Integer_To_Text(std::uint64_t{Size_Value(size)}));
  const double seconds = Crest_Time_Value(crest_time);
  std::optional<crest_factor::TFound_Phases> found;
  call.Sum = arguments.Run([&] {
    return crest_factor::With_Lowest_Crest(call.Fields, call.Sum, call.Shape.Word(), seconds, found, Progress);
  });
  return call;
}

// The keywords of a sum's plan: given only with sum, which takes neither a
// table tone nor a phase, as quarnel-cli --sum plan refuses them.
void Check_Plan_Sum(bool sum, const py::handle& comb, const py::handle& levels_dbfs, const py::handle& phases,
                    const py::handle& table_tone, double phase) {
  if (!sum) {
    for (const auto& [value, name] : {std::pair{comb, "comb"}, {levels_dbfs, "levels_dbfs"}, {phases, "phases"}})
      if (!value.is_none()) throw py::value_error(std::string(name) + " needs sum=True");
    return;
  }
  if (!table_tone.is_none()) throw py::value_error("sum takes no table_tone: the table is the sum of every tone");
  if (phase != 0.0) throw py::value_error("sum takes no phase: the phases are the tones' (phases)");
}

py::dict Plan(const py::handle& clock_rate, const py::handle& tones, const py::handle& step, const py::handle& min_size,
              const py::handle& max_size, const py::handle& tolerance_ppm, const py::handle& bits,
              const py::handle& is_signed, const py::handle& phase, const py::handle& amplitude,
              const py::handle& candidates, const py::handle& table_tone, const py::handle& instrument,
              const py::handle& sum, const py::handle& comb, const py::handle& levels_dbfs, const py::handle& phases) {
  const auto* preset = Instrument_Value(instrument);
  std::optional<std::uint32_t> least;
  const planning::TMemory_Growth growth = Growth_Value(step, min_size, max_size, preset, least);
  TArguments arguments;
  memory_plan::TPlan_Options options;
  options.Step = growth.Step;
  options.Max_Size = growth.Max_Size;
  options.Min_Size = least;
  options.Max_Size_Name = settings::Shell_Name("--max-size", settings::TShell::Python);
  const auto shape = Table_Shape(arguments, bits, is_signed, phase, amplitude, preset);
  const bool is_sum = Bool_Value(sum, "sum");
  Check_Plan_Sum(is_sum, comb, levels_dbfs, phases, table_tone, shape.Phase_Degrees);
  if (is_sum) {
    options.Sum = Sum_Tones(arguments, tones, comb, levels_dbfs, phases.is_none() ? py::str("newman") : phases);
    options.Tones = options.Sum->Tones;
    options.Word = Sum_Shape(arguments, *options.Sum, bits, is_signed, amplitude, preset).Word();
  } else {
    options.Tones = Tone_Texts(arguments, tones);
    options.Word = shape.Word();
  }
  options.Candidates = Integer_Value(candidates, "candidates", planning::Size_Range);
  if (!table_tone.is_none())
    options.Table_Tone = Integer_Value(table_tone, "table_tone", {1, static_cast<std::uint32_t>(options.Tones.size())});
  if (!tolerance_ppm.is_none()) {
    // A threshold: a float's shortest text serves, and reads in the messages.
    options.Tolerance_PPM = py::isinstance<py::float_>(tolerance_ppm)
                                ? py::repr(tolerance_ppm).cast<std::string>()
                                : arguments.Number(tolerance_ppm, "tolerance_ppm");
    if (!memory_plan::Tolerance_Value(*options.Tolerance_PPM))
      throw py::value_error("tolerance_ppm takes a decimal number of at least 0, not " + *options.Tolerance_PPM);
  }
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, arguments.Finite_Number(clock_rate, "clock_rate"));
  const auto plan = arguments.Run([&] { return memory_plan::Make_Plan(fields, options, Progress); });
  for (const auto& note : plan.Notes) Warn(arguments.Shown(note));
  arguments.Run([&] { memory_plan::Apply_Plan(fields, plan); });  // a missed tolerance raises here
  return Plan_Dict(plan);
}

py::array Tones_Table(const py::handle& clock_rate, const py::handle& size, const py::handle& tones,
                      const py::handle& comb, const py::handle& levels_dbfs, const py::handle& phases,
                      const py::handle& crest_time, const py::handle& bits, const py::handle& is_signed,
                      const py::handle& amplitude) {
  TArguments arguments;
  const auto call =
      Sum_Call(arguments, clock_rate, size, tones, comb, levels_dbfs, phases, crest_time, bits, is_signed, amplitude);
  const auto& shape = call.Shape;
  const auto amplitudes = arguments.Run([&] {
    return tone_sum::Tone_Sum_Table(tone_sum::Read_Tone_Sum_Request(call.Fields, call.Sum, shape.Word()), Progress);
  });
  const auto count = static_cast<std::uint32_t>(amplitudes.size());
  if (shape.Bits <= 8)
    return shape.Signed ? Byte_Words<std::int8_t>(amplitudes.data(), count, shape)
                        : Byte_Words<std::uint8_t>(amplitudes.data(), count, shape);
  if (shape.Signed) return Byte_Words<std::int16_t>(amplitudes.data(), count, shape);
  return Byte_Words<std::uint16_t>(amplitudes.data(), count, shape);
}

void Write_Tones(const py::handle& path, const py::handle& clock_rate, const py::handle& size, const py::handle& tones,
                 const py::handle& comb, const py::handle& levels_dbfs, const py::handle& phases,
                 const py::handle& crest_time, const py::handle& format, const py::handle& name, const py::handle& bits,
                 const py::handle& is_signed, const py::handle& amplitude, const py::handle& instrument,
                 const py::handle& align, const py::handle& endian, const py::handle& header,
                 const py::handle& comment) {
  TArguments arguments;
  const auto* preset = Instrument_Value(instrument);
  auto call = Sum_Call(arguments, clock_rate, size, tones, comb, levels_dbfs, phases, crest_time, bits, is_signed,
                       amplitude, preset);
  const std::string file_name = Path_Bytes(path);
  call.Shape.Format = Format_Value(format, file_name);
  call.Shape.Name = Str_Value(name, "name");
  Check_Name(call.Shape);
  Set_Layout(call.Shape, preset, align, endian, header, comment);
  call.Fields.Replace_Text(TField::File_Name_Edit, file_name);
  Run_Write(arguments, [&] { tone_sum::Write_Tone_Sum_As(call.Fields, call.Sum, call.Shape, Progress); });
}

py::dict Analyse_Tones(const py::handle& clock_rate, const py::handle& size, const py::handle& tones,
                       const py::handle& comb, const py::handle& levels_dbfs, const py::handle& phases,
                       const py::handle& crest_time, const py::handle& bits, const py::handle& is_signed,
                       const py::handle& amplitude) {
  TArguments arguments;
  const auto call =
      Sum_Call(arguments, clock_rate, size, tones, comb, levels_dbfs, phases, crest_time, bits, is_signed, amplitude);
  const auto report = arguments.Run(
      [&] { return spectrum::Analyse_Tone_Sum(call.Fields, call.Sum, call.Shape.Word(), std::nullopt, Progress); });
  for (const auto& note : report.Notes) Warn(note);
  return Report_Dict(report.Items);
}

// The module's exceptions: one class for each kind of fault, each also the
// Python class a caller would catch. A FileError reads as its message; errno
// and filename are set where known.
constexpr const char* Exception_Classes = R"(
class Error(Exception):
    """Every error of the module; itself only for a fault of the installation."""

class ConvertError(Error, ValueError):
    """A number text that does not read, with the field conversion's message."""

class FileError(Error, OSError):
    """A file that cannot be created or written."""
    def __str__(self):
        return self.strerror if self.strerror is not None else super().__str__()

class MathError(Error, ArithmeticError):
    """A floating-point error: division by zero, overflow, an invalid operation."""

class PlanError(Error, ValueError):
    """Inputs that no memory plan can meet: a tone or clock rate that is no positive finite number, no size."""

class AnalyseError(Error, ValueError):
    """A table that cannot be analysed: too short, without a sine, a clock rate not above zero."""

class TableError(Error, ValueError):
    """A table that the file format cannot hold: empty, or longer than it addresses."""

class SumError(Error, ValueError):
    """A sum of tones that no table holds: a tone outside the memory, two tones alike, a peak above full scale."""
)";

void Raise(const py::object& cls, const std::string& message) { PyErr_SetString(cls.ptr(), message.c_str()); }

// A text that holds a file name, decoded as os.fsdecode does, so that bytes
// that are not UTF-8 come back as they went.
py::object File_Text(std::string_view text) {
  auto decoded = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  if (!decoded) throw py::error_already_set();
  return decoded;
}

// errno and filename where the core knows them.
void Raise_File_Error(const py::object& cls, const platform::EStreamError& error) {
  const int error_number = error.Error_Number();
  const py::object number = error_number != 0 ? py::object(py::int_(error_number)) : py::object(py::none());
  const py::object name = error.File_Name().empty() ? py::object(py::none()) : File_Text(error.File_Name());
  const py::object instance = cls(number, File_Text(error.Message()), name);
  PyErr_SetObject(cls.ptr(), instance.ptr());
}

struct TError_Classes {
  py::object Error, Convert, File, Math, Plan, Analyse, Table, Sum;
};

const TError_Classes* Error_Classes = nullptr;  // set once, at import

void Raise_Core_Error(const std::exception_ptr& pointer, const TArguments& arguments) {
  const TError_Classes& classes = *Error_Classes;
  try {
    if (pointer) std::rethrow_exception(pointer);
  } catch (const platform::EConvertError& e) {
    Raise(classes.Convert, arguments.Shown(e.what()));
  } catch (const platform::EStreamError& e) {
    Raise_File_Error(classes.File, e);
  } catch (const platform::EMathError& e) {
    Raise(classes.Math, e.what());
  } catch (const platform::EOutOfMemory& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  } catch (const platform::EPlanError& e) {
    Raise(classes.Plan, arguments.Shown(e.what()));
  } catch (const platform::EAnalyseError& e) {
    Raise(classes.Analyse, arguments.Shown(e.what()));
  } catch (const platform::EEmptyTable& e) {
    Raise(classes.Table, e.what());
  } catch (const platform::ETable_Too_Long& e) {
    Raise(classes.Table, e.what());
  } catch (const platform::ETone_Sum_Error& e) {
    Raise(classes.Sum, arguments.Shown(e.what()));
  } catch (const platform::EQuarter_Wave& e) {
    Raise(classes.Table, arguments.Shown(e.what()));
  } catch (const platform::Exception& e) {
    Raise(classes.Error, arguments.Shown(e.what()));
  }
}

void Register_Errors(py::module_& module) {
  py::exec(Exception_Classes, module.attr("__dict__"));
  static const TError_Classes classes{
      module.attr("Error"),     module.attr("ConvertError"), module.attr("FileError"),  module.attr("MathError"),
      module.attr("PlanError"), module.attr("AnalyseError"), module.attr("TableError"), module.attr("SumError")};
  Error_Classes = &classes;
  // pybind11 fixes the translator's signature, a pointer by value.
  py::register_exception_translator([](std::exception_ptr pointer) {  // NOLINT(performance-unnecessary-value-param)
    Raise_Core_Error(pointer, TArguments{});
  });
}

// A docstring that CPython reads the signature from: "name(...)\n--\n\n" first.
std::string Doc(const std::string& signature, std::string_view text) {
  return signature + "\n--\n\n" + std::string(text);
}

// A call that the function's signature does not take: Python's own TypeError
// in one line, from binding the arguments to its text signature
// ("table() got an unexpected keyword argument 'bitz'").
[[noreturn]] void Refuse_Call(py::handle module, const char* name, const py::args& args, const py::kwargs& kwargs) {
  const py::object signature = py::module_::import("inspect").attr("signature")(module.attr(name));
  try {
    signature.attr("bind")(*args, **kwargs);
  } catch (const py::error_already_set& error) {
    if (!error.matches(PyExc_TypeError)) throw;
    throw py::type_error(std::string(name) + "() " + py::str(error.value()).cast<std::string>());
  }
  throw py::type_error(std::string(name) + "() takes " + py::str(signature).cast<std::string>());
}

// Defines the function, and after it the overload that every call reaches
// which the function's arguments do not take (its arguments are handles, so
// only a call of the wrong count or keywords does).
template <class TFunction, class... TExtra>
void Define(py::module_& module, const char* name, TFunction function, const TExtra&... extra) {
  module.def(name, function, extra...);
  const py::handle held = module;  // the module outlives its functions
  module.def(name,
             [held, name](const py::args& args, const py::kwargs& kwargs) { Refuse_Call(held, name, args, kwargs); });
}

}  // namespace

PYBIND11_MODULE(quarnel, module) {
  module.doc() = "Plans sine tables for waveform memories: the plan, the table, the files and the purity report.";
  module.attr("__version__") = QUARNEL_VERSION;
  // The numbers' texts use '.', whatever the process locale says.
  number_text::Set_Number_Format({'.', ','});
  Register_Errors(module);
  // Each function's signature as Python text (its __text_signature__), so
  // that inspect.signature and the stub's check read it.
  py::options options;
  options.disable_function_signatures();
  const std::string bits = std::to_string(planning::Default_Bits);
  const std::string sizes = "step " + std::to_string(planning::Default_Step) + " up to max_size " +
                            std::to_string(planning::Default_Max_Size);
  const auto candidates = memory_plan::Default_Candidates;
  const std::string table_name = std::string(table_formats::Default_Table_Name);
  using namespace pybind11::literals;
  Define(module, "calculate", &Calculate, "clock_rate"_a, "sine_freq"_a, py::kw_only(), "step"_a = py::none(),
         "min_size"_a = py::none(), "max_size"_a = py::none(), "instrument"_a = py::none(),
         Doc("calculate(clock_rate, sine_freq, *, step=None, min_size=None, max_size=None, instrument=None)",
             "The smallest memory size and its error, as the field texts; a size left at None is the "
             "instrument's, else " +
                 sizes + ".")
             .c_str());
  Define(module, "table", &Table, "divisor"_a, "size"_a, py::kw_only(), "bits"_a = py::none(), "signed"_a = py::none(),
         "phase"_a = 0.0, "amplitude"_a = 1.0, "instrument"_a = py::none(), "quarter_wave"_a = false,
         Doc("table(divisor, size, *, bits=None, signed=None, phase=0.0, amplitude=1.0, instrument=None, "
             "quarter_wave=False)",
             "The words that write writes, as a numpy array; bits and signed None take the instrument's, else " + bits +
                 " bits unsigned; quarter_wave=True gives the quarter-wave table's N/4 words.")
             .c_str());
  Define(module, "write", &Write, "path"_a, "divisor"_a, "size"_a, py::kw_only(), "format"_a = py::none(),
         "name"_a = table_formats::Default_Table_Name, "bits"_a = py::none(), "signed"_a = py::none(), "phase"_a = 0.0,
         "amplitude"_a = 1.0, "instrument"_a = py::none(), "align"_a = py::none(), "endian"_a = py::none(),
         "header"_a = true, "comment"_a = true, "quarter_wave"_a = false,
         Doc("write(path, divisor, size, *, format=None, name='" + table_name +
                 "', bits=None, signed=None, phase=0.0, amplitude=1.0, instrument=None, align=None, "
                 "endian=None, header=True, comment=True, quarter_wave=False)",
             "Writes the table file as quarnel-cli write does; the format by default the one the file's "
             "extension names, else text.")
             .c_str());
  Define(module, "instruments", &Instruments_List,
         Doc("instruments()", "The instrument presets: one dict a preset, each value with its source.").c_str());
  Define(module, "analyse", &Analyse, "divisor"_a, "size"_a, "clock_rate"_a, py::kw_only(), "bits"_a = py::none(),
         "signed"_a = py::none(), "phase"_a = 0.0, "amplitude"_a = 1.0, "instrument"_a = py::none(),
         "quarter_wave"_a = false,
         Doc("analyse(divisor, size, clock_rate, *, bits=None, signed=None, phase=0.0, amplitude=1.0, "
             "instrument=None, quarter_wave=False)",
             "The spectral purity report of the table; bits and signed None take the instrument's, else " + bits +
                 " bits unsigned; with quarter_wave, of the period rebuilt from the quarter-wave table.")
             .c_str());
  Define(module, "nco", &Nco, "clock_rate"_a, "frequency"_a, py::kw_only(),
         "accumulator_bits"_a = nco::Default_Accumulator_Bits, "rom_address_bits"_a = nco::Default_ROM_Address_Bits,
         "bits"_a = planning::Default_Bits, "signed"_a = false, "phase"_a = 0.0, "amplitude"_a = 1.0,
         "quarter_wave"_a = false, "spurs"_a = nco::Default_Spurs,
         Doc("nco(clock_rate, frequency, *, accumulator_bits=" + std::to_string(nco::Default_Accumulator_Bits) +
                 ", rom_address_bits=" + std::to_string(nco::Default_ROM_Address_Bits) + ", bits=" + bits +
                 ", signed=False, phase=0.0, amplitude=1.0, quarter_wave=False, spurs=" +
                 std::to_string(nco::Default_Spurs) + ")",
             "The tuning word of a phase accumulator for the frequency and the exact spectrum of its output, "
             "as quarnel-cli nco reports them.")
             .c_str());
  Define(module, "plan", &Plan, "clock_rate"_a, "tones"_a, py::kw_only(), "step"_a = py::none(),
         "min_size"_a = py::none(), "max_size"_a = py::none(), "tolerance_ppm"_a = py::none(), "bits"_a = py::none(),
         "signed"_a = py::none(), "phase"_a = 0.0, "amplitude"_a = 1.0, "candidates"_a = candidates,
         "table_tone"_a = py::none(), "instrument"_a = py::none(), "sum"_a = false, "comb"_a = py::none(),
         "levels_dbfs"_a = py::none(), "phases"_a = py::none(),
         Doc("plan(clock_rate, tones, *, step=None, min_size=None, max_size=None, tolerance_ppm=None, "
             "bits=None, signed=None, phase=0.0, amplitude=1.0, candidates=" +
                 std::to_string(candidates) +
                 ", table_tone=None, instrument=None, sum=False, comb=None, levels_dbfs=None, phases=None)",
             "The memory plan for the clock rate and the tones, exactly; sizes, bits and signed left at None "
             "are the instrument's, else " +
                 sizes + ", " + bits +
                 " bits unsigned; table_tone None is the first; sum=True plans the sum of the tones as "
                 "quarnel-cli --sum plan, comb, levels_dbfs and phases (None: 'newman') as tones_table takes them.")
             .c_str());
  const std::string sum_options = "comb=None, levels_dbfs=None, phases='newman', crest_time=" +
                                  table_formats::Shortest_Text(tone_sum::Default_Crest_Seconds) + ", ";
  const std::string word_options = "bits=" + bits + ", signed=False, amplitude=1.0";
  Define(module, "tones_table", &Tones_Table, "clock_rate"_a, "size"_a, "tones"_a, py::kw_only(), "comb"_a = py::none(),
         "levels_dbfs"_a = py::none(), "phases"_a = "newman", "crest_time"_a = tone_sum::Default_Crest_Seconds,
         "bits"_a = planning::Default_Bits, "signed"_a = false, "amplitude"_a = 1.0,
         Doc("tones_table(clock_rate, size, tones, *, " + sum_options + word_options + ")",
             "The words of the sum of the tones, each whole in the memory, as a numpy array.")
             .c_str());
  Define(module, "write_tones", &Write_Tones, "path"_a, "clock_rate"_a, "size"_a, "tones"_a, py::kw_only(),
         "comb"_a = py::none(), "levels_dbfs"_a = py::none(), "phases"_a = "newman",
         "crest_time"_a = tone_sum::Default_Crest_Seconds, "format"_a = py::none(),
         "name"_a = table_formats::Default_Table_Name, "bits"_a = py::none(), "signed"_a = py::none(),
         "amplitude"_a = 1.0, "instrument"_a = py::none(), "align"_a = py::none(), "endian"_a = py::none(),
         "header"_a = true, "comment"_a = true,
         Doc("write_tones(path, clock_rate, size, tones, *, " + sum_options + "format=None, name='" + table_name +
                 "', bits=None, signed=None, amplitude=1.0, instrument=None, align=None, endian=None, "
                 "header=True, comment=True)",
             "Writes the file of the sum of the tones as quarnel-cli --sum write does; bits, signed and align "
             "None take the instrument's, else " +
                 bits + " bits unsigned; the layout as write takes it.")
             .c_str());
  Define(module, "analyse_tones", &Analyse_Tones, "clock_rate"_a, "size"_a, "tones"_a, py::kw_only(),
         "comb"_a = py::none(), "levels_dbfs"_a = py::none(), "phases"_a = "newman",
         "crest_time"_a = tone_sum::Default_Crest_Seconds, "bits"_a = planning::Default_Bits, "signed"_a = false,
         "amplitude"_a = 1.0,
         Doc("analyse_tones(clock_rate, size, tones, *, " + sum_options + word_options + ")",
             "The report of the sum of the tones, as quarnel-cli --sum analyse gives it.")
             .c_str());
}
