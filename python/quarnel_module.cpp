// The Python module `quarnel`: the plan, the table as a numpy array, the
// files and the purity report, each a thin call of the core. Every number
// argument becomes a field text ("." as the decimal separator): a str as it
// is, an int in decimal, a float as its exact decimal value; the core then
// reads it as the fields are read.

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/json_output.hpp"
#include "memory_plan/plan_command.hpp"
#include "number_text/conversions.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine_table.hpp"
#include "platform/errors.hpp"
#include "spectrum/analyse.hpp"
#include "table_formats/table_formats.hpp"
#include "table_formats/word_texts.hpp"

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

// Runs work without the GIL; a pending Python error (an interrupt) is raised.
template <class TWork>
auto Without_Gil(TWork&& work) {
  try {
    const py::gil_scoped_release release;
    return work();
  } catch (const TInterrupted&) {
    throw py::error_already_set();
  }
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

// A number argument as a field text.
std::string Number_Text(const py::handle& value, const char* name) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::bool_>(value) || !(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)))
    throw py::type_error(std::string(name) + " takes a str, an int or a float");
  if (py::isinstance<py::int_>(value)) return py::str(value).cast<std::string>();
  const double number = value.cast<double>();
  if (std::isnan(number)) return "nan";
  if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
  std::string exact = Exact_Text(number);
  // Beyond what a field reads (subnormal values): the shortest text of the double.
  if (exact.size() > Max_Field_Text) return py::repr(value).cast<std::string>();
  return exact;
}

// An integer argument (an int, or anything with __index__ but a float) in
// least .. most: any other value is out of range, a ValueError however large.
std::int64_t Integer_Value(const py::handle& value, const char* name, std::int64_t least, std::int64_t most) {
  if (py::isinstance<py::float_>(value) || PyIndex_Check(value.ptr()) == 0)
    throw py::type_error(std::string(name) + " takes an int");
  const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!integer) throw py::error_already_set();
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  if (overflow != 0 || number < least || number > most)
    throw py::value_error(std::string(name) + " takes " + std::to_string(least) + " to " + std::to_string(most) +
                          ", not " + py::repr(integer).cast<std::string>());
  return number;
}

std::uint32_t Size_Value(const py::handle& size) {
  return static_cast<std::uint32_t>(Integer_Value(size, "size", 0, planning::Max_Memory_Size));
}

// The step and the largest size of a search: 1 <= step <= max_size <= the largest memory.
planning::TMemory_Growth Growth_Value(const py::handle& step, const py::handle& max_size) {
  const auto largest = Integer_Value(max_size, "max_size", 1, planning::Max_Memory_Size);
  const auto each = Integer_Value(step, "step", 1, largest);
  return {static_cast<std::uint32_t>(each), static_cast<std::uint32_t>(largest)};
}

int Bits_Value(const py::handle& bits) {
  return static_cast<int>(Integer_Value(bits, "bits", planning::Min_Bits, planning::Max_Bits));
}

// The table's word, sine and file format, each checked as quarnel-cli checks it.
table_formats::TTable_Format Table_Shape(const py::handle& bits, bool is_signed, const py::handle& phase,
                                         const py::handle& amplitude, const std::string& format = "text") {
  const int width = Bits_Value(bits);
  const auto named = table_formats::Format_Named(format);
  if (!named) throw py::value_error("unknown format \"" + format + "\"");
  const double degrees = number_text::Text_To_Float(Number_Text(phase, "phase"));
  if (!planning::Phase_Allowed(degrees))
    throw py::value_error("phase takes a finite number of degrees, at most about 5.72e307 either way");
  const double swing = number_text::Text_To_Float(Number_Text(amplitude, "amplitude"));
  if (!planning::Amplitude_Allowed(swing)) throw py::value_error("amplitude takes a number above 0 and at most 1");
  table_formats::TTable_Format shape;
  shape.Format = *named;
  shape.Bits = width;
  shape.Signed = is_signed;
  shape.Phase_Degrees = degrees;
  shape.Amplitude = swing;
  return shape;
}

// Fields for a table command: the clock rate, the divisor and the size.
planning::TMemory_Fields Table_Fields(const std::string& clock_rate, const py::handle& divisor, std::uint32_t size) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, clock_rate);
  fields.Replace_Text(TField::Divisor_Edit, Number_Text(divisor, "divisor"));
  fields.Replace_Text(TField::Min_Memory_Size_Edit, number_text::Integer_To_Text(std::uint64_t{size}));
  return fields;
}

py::object To_Python(const app::TJson& value) {
  switch (value.type()) {
    case app::TJson::value_t::object: {
      py::dict dict;
      for (const auto& [key, item] : value.items()) dict[py::str(key)] = To_Python(item);
      return dict;
    }
    case app::TJson::value_t::array: {
      py::list list;
      for (const auto& item : value) list.append(To_Python(item));
      return list;
    }
    case app::TJson::value_t::string:
      return py::str(value.get<std::string>());
    case app::TJson::value_t::number_unsigned:
      return py::int_(value.get<std::uint64_t>());
    case app::TJson::value_t::number_integer:
      return py::int_(value.get<std::int64_t>());
    case app::TJson::value_t::number_float:
      return py::float_(value.get<double>());
    case app::TJson::value_t::boolean:
      return py::bool_(value.get<bool>());
    default:
      return py::none();
  }
}

py::dict Calculate(const py::handle& clock_rate, const py::handle& sine_freq, const py::handle& step,
                   const py::handle& max_size) {
  const planning::TMemory_Growth growth = Growth_Value(step, max_size);
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, Number_Text(clock_rate, "clock_rate"));
  fields.Replace_Text(TField::Sine_Freq_Edit, Number_Text(sine_freq, "sine_freq"));
  Without_Gil([&] { return planning::Calculate_Min_Memory(fields, growth, Check_Signals); });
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
    out[i] = static_cast<TWord>(table_formats::Word_Value(amplitudes[i], shape.Bits, shape.Signed));
  return words;
}

py::array Table(const py::handle& divisor, const py::handle& size, const py::handle& bits, bool is_signed,
                const py::handle& phase, const py::handle& amplitude) {
  const auto shape = Table_Shape(bits, is_signed, phase, amplitude);
  const std::uint32_t count = Size_Value(size);
  const double D = number_text::Text_To_Float(Number_Text(divisor, "divisor"));
  if (shape.Bits <= 8) {
    std::vector<std::uint16_t> amplitudes(count);
    Without_Gil([&] { Fill_Words(amplitudes.data(), count, D, shape.Sine()); });
    return is_signed ? Byte_Words<std::int8_t>(amplitudes.data(), count, shape)
                     : Byte_Words<std::uint8_t>(amplitudes.data(), count, shape);
  }
  // Wider words are computed into the array itself; a signed one is then
  // moved down by 2^(bits-1) in place.
  py::array_t<std::uint16_t> words(count);
  std::uint16_t* data = words.mutable_data();
  Without_Gil([&] {
    Fill_Words(data, count, D, shape.Sine());
    if (is_signed)
      for (std::uint32_t i = 0; i < count; ++i)
        data[i] = static_cast<std::uint16_t>(table_formats::Word_Value(data[i], shape.Bits, true));
  });
  if (!is_signed) return words;
  return words.view("int16");
}

void Write(const py::handle& path, const py::handle& divisor, const py::handle& size, const std::string& format,
           const py::handle& bits, bool is_signed, const py::handle& phase, const py::handle& amplitude) {
  const auto shape = Table_Shape(bits, is_signed, phase, amplitude, format);
  auto fields = Table_Fields(std::string(planning::Initial_Text(TField::Clock_Rate_Edit)), divisor, Size_Value(size));
  // The name's bytes as the system takes them, also where they are not UTF-8.
  const py::bytes name = py::module_::import("os").attr("fsencode")(path);
  fields.Replace_Text(TField::File_Name_Edit, std::string(name));
  Without_Gil([&] { table_formats::Write_Sinewave_As(fields, shape, Progress); });
}

py::object Analyse(const py::handle& divisor, const py::handle& size, const py::handle& clock_rate,
                   const py::handle& bits, bool is_signed, const py::handle& phase, const py::handle& amplitude) {
  const auto shape = Table_Shape(bits, is_signed, phase, amplitude);
  const auto fields = Table_Fields(Number_Text(clock_rate, "clock_rate"), divisor, Size_Value(size));
  const auto items =
      Without_Gil([&] { return spectrum::Analyse_Sinewave(fields, shape.Word(), std::nullopt, Progress); });
  return To_Python(app::Report_Json(items));
}

py::object Plan(const py::handle& clock_rate, const py::iterable& tones, const py::handle& step,
                const py::object& min_size, const py::handle& max_size, const py::object& tolerance_ppm,
                const py::handle& bits, bool is_signed, const py::handle& candidates, const py::handle& table_tone) {
  const planning::TMemory_Growth growth = Growth_Value(step, max_size);
  memory_plan::TPlan_Options options;
  options.Step = growth.Step;
  options.Max_Size = growth.Max_Size;
  if (!min_size.is_none())
    options.Min_Size = static_cast<std::uint32_t>(Integer_Value(min_size, "min_size", 1, growth.Max_Size));
  options.Word = Table_Shape(bits, is_signed, py::int_(0), py::int_(1)).Word();
  // A text is iterable too, but its characters are no tones.
  if (py::isinstance<py::str>(tones) || py::isinstance<py::bytes>(tones) || py::isinstance<py::bytearray>(tones))
    throw py::type_error("tones takes an iterable of numbers, not a str or bytes");
  for (const auto tone : tones) options.Tones.push_back(Number_Text(tone, "tone"));
  if (options.Tones.empty()) throw py::value_error("tones takes at least one tone");
  options.Candidates =
      static_cast<std::uint32_t>(Integer_Value(candidates, "candidates", 1, planning::Max_Memory_Size));
  options.Table_Tone = static_cast<std::uint32_t>(
      Integer_Value(table_tone, "table_tone", 1, static_cast<std::int64_t>(options.Tones.size())));
  if (!tolerance_ppm.is_none()) {
    // A threshold: a float's shortest text serves, and reads in the messages.
    options.Tolerance_PPM = py::isinstance<py::float_>(tolerance_ppm) ? py::repr(tolerance_ppm).cast<std::string>()
                                                                      : Number_Text(tolerance_ppm, "tolerance_ppm");
    if (!memory_plan::Tolerance_Value(*options.Tolerance_PPM))
      throw py::value_error("tolerance_ppm takes a decimal number of at least 0, not " + *options.Tolerance_PPM);
  }
  planning::TMemory_Fields fields;
  fields.Replace_Text(TField::Clock_Rate_Edit, Number_Text(clock_rate, "clock_rate"));
  const auto plan = Without_Gil([&] { return memory_plan::Make_Plan(fields, options, Progress); });
  const py::object warn = py::module_::import("warnings").attr("warn");
  for (const auto& note : plan.Notes) warn(note);
  memory_plan::Apply_Plan(fields, plan);  // a missed tolerance raises here
  return To_Python(app::Plan_Json(plan));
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
)";

void Raise(const py::object& cls, const std::exception& error) { PyErr_SetString(cls.ptr(), error.what()); }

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

void Register_Errors(py::module_& module) {
  py::exec(Exception_Classes, module.attr("__dict__"));
  static const py::object error = module.attr("Error");
  static const py::object convert = module.attr("ConvertError");
  static const py::object file = module.attr("FileError");
  static const py::object math = module.attr("MathError");
  static const py::object plan = module.attr("PlanError");
  static const py::object analyse = module.attr("AnalyseError");
  static const py::object table = module.attr("TableError");
  // pybind11 fixes the translator's signature, a pointer by value.
  py::register_exception_translator([](std::exception_ptr pointer) {  // NOLINT(performance-unnecessary-value-param)
    try {
      if (pointer) std::rethrow_exception(pointer);
    } catch (const platform::EConvertError& e) {
      Raise(convert, e);
    } catch (const platform::EStreamError& e) {
      Raise_File_Error(file, e);
    } catch (const platform::EMathError& e) {
      Raise(math, e);
    } catch (const platform::EOutOfMemory& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const platform::EPlanError& e) {
      Raise(plan, e);
    } catch (const platform::EAnalyseError& e) {
      Raise(analyse, e);
    } catch (const platform::EEmptyTable& e) {
      Raise(table, e);
    } catch (const platform::ETable_Too_Long& e) {
      Raise(table, e);
    } catch (const platform::Exception& e) {
      Raise(error, e);
    }
  });
}

}  // namespace

PYBIND11_MODULE(quarnel, module) {
  module.doc() = "Plans sine tables for waveform memories: the plan, the table, the files and the purity report.";
  module.attr("__version__") = QUARNEL_VERSION;
  // The numbers' texts use '.', whatever the process locale says.
  number_text::Set_Number_Format({'.', ','});
  Register_Errors(module);
  using namespace pybind11::literals;
  module.def("calculate", &Calculate, "clock_rate"_a, "sine_freq"_a, py::kw_only(), "step"_a = 128,
             "max_size"_a = 8'323'072, "The smallest memory size and its error, as the field texts.");
  module.def("table", &Table, "divisor"_a, "size"_a, py::kw_only(), "bits"_a = planning::Default_Bits,
             "signed"_a = false, "phase"_a = 0.0, "amplitude"_a = 1.0,
             "The words that write writes, as a numpy array.");
  module.def("write", &Write, "path"_a, "divisor"_a, "size"_a, py::kw_only(), "format"_a = "text",
             "bits"_a = planning::Default_Bits, "signed"_a = false, "phase"_a = 0.0, "amplitude"_a = 1.0,
             "Writes the table file as quarnel-cli write does.");
  module.def("analyse", &Analyse, "divisor"_a, "size"_a, "clock_rate"_a, py::kw_only(),
             "bits"_a = planning::Default_Bits, "signed"_a = false, "phase"_a = 0.0, "amplitude"_a = 1.0,
             "The spectral purity report of the table.");
  module.def("plan", &Plan, "clock_rate"_a, "tones"_a, py::kw_only(), "step"_a = 128, "min_size"_a = py::none(),
             "max_size"_a = 8'323'072, "tolerance_ppm"_a = py::none(), "bits"_a = planning::Default_Bits,
             "signed"_a = false, "candidates"_a = 12, "table_tone"_a = 1,
             "The memory plan for the clock rate and the tones, exactly.");
}
