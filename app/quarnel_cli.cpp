// quarnel-cli: the window's two commands on fields held in memory, and the
// spectral purity report of the table.
//
//   quarnel-cli [OPTIONS] COMMAND...     COMMAND: calculate | plan | write | analyse | nco
//
// Options before the first command and after the last set a field's text or a
// setting before the commands run; options between two commands take effect
// from the next command on. The commands run in order on the same fields and
// stop at the first error. The reports of the
// plans and analyses that succeeded are printed first, then the fields, one
// "Label: text" line each, whether the commands failed or not; with --json,
// one JSON object instead. A large table shows its progress on stderr when
// that is a terminal.
//
// The command line is read in settings/command_line.cpp; this file runs what it asks.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_output.hpp"
#include "app/progress_line.hpp"
#include "crest_factor/sum_phases.hpp"
#include "instruments/instruments.hpp"
#include "memory_plan/calculate_notes.hpp"
#include "memory_plan/plan_command.hpp"
#include "nco/nco_command.hpp"
#include "number_text/number_format.hpp"
#include "planning/field_access.hpp"
#include "planning/min_memory.hpp"
#include "planning/sine.hpp"
#include "platform/errors.hpp"
#include "platform/replace_file.hpp"
#include "settings/command_line.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/analyse_sum.hpp"
#include "table_formats/table_formats.hpp"
#include "tone_sum/sum_file.hpp"

namespace {

using planning::TField;
using settings::TCommand;
using settings::TInvocation;
using settings::TSettings;
using settings::TStep;
using settings::TUsage_Error;

constexpr std::string_view Usage =
    "usage: quarnel-cli [OPTIONS] COMMAND...\n"
    "\n"
    "Commands, run in order on the same fields; the first error stops them:\n"
    "  calculate    find the smallest memory size for the clock rate and sine frequency\n"
    "  plan         rank the memory sizes for the clock rate and the tones, exactly\n"
    "  write        write the sine table for the divisor and memory size to the file\n"
    "  analyse      report the spectral purity of that table (also: analyze)\n"
    "  nco          the tuning word of a phase accumulator for the sine frequency (or each\n"
    "               --tone) and the exact spectrum of its output; write then writes its ROM\n"
    "\n"
    "Options before the first command or after the last apply to every command;\n"
    "options between two commands, from the next command on. An option that no\n"
    "command it applies to reads is a usage error (defaults are the window's):\n"
    "  --clock-rate TEXT           Clock_Rate (1.500e9)\n"
    "  --sine-freq TEXT            Sine_Freq (200.0e6)\n"
    "  --divisor TEXT              Divisor (TBD)\n"
    "  --memory-size TEXT          Min_Memory_Size (TBD)\n"
    "  --file-name TEXT            File_Name (File_Name.txt)\n"
    "  --plot FILE                 with analyse: draw the spectrum to FILE (.svg or .png); after\n"
    "                              nco, of its output\n"
    "  --best-phase                with analyse: report the phase of 0.00 .. 359.99 degrees with\n"
    "                              the highest SFDR (tables of at most 65536 words)\n"
    "  --decimal-separator C       one ASCII character (default: from the locale)\n"
    "  --thousands-separator C     one ASCII character (default: from the locale)\n"
    "\n"
    "The memory that calculate and plan search:\n"
    "  --step S                    the memory grows in steps of S words (128)\n"
    "  --max-size M                up to M words, S <= M <= 2147483647 (8323072)\n"
    "  --min-size M                from the least multiple of S at or above M words (S)\n"
    "  --tone TEXT                 plan, or a sum: a tone in Hz; repeat for several (Sine_Freq)\n"
    "  --tolerance-ppm T           plan: stop at the first size within T ppm of every tone\n"
    "  --candidates K              plan: list the last K candidates, the choice among them (12)\n"
    "  --table-tone K              plan: the fields get tone K's whole-period table (1)\n"
    "  --instrument NAME           an instrument's step, sizes, bits, signedness and word\n"
    "                              layout (options after it override them); list: the names\n"
    "\n"
    "The phase accumulator of nco (its ROM takes --bits, --signed, --phase, --amplitude\n"
    "and --quarter-wave):\n"
    "  --accumulator-bits A        the accumulator's width, 1 to 64 bits (32)\n"
    "  --rom-address-bits P        its top P bits address a ROM of 2^P words, 2 to 26, P <= A (12)\n"
    "  --spurs K                   list the K strongest spurs, 0 to 1000 (5)\n"
    "  --nco-map LOW,HIGH,STEP     one row a frequency of the band in place of the report: the\n"
    "                              frequency, W, the played frequency, the worst spur within the\n"
    "                              band and the worst of all (HZ DBC each); ; between the values\n"
    "                              where the decimal separator is ,\n"
    "\n"
    "The table that write writes (analyse and plan take the same words and sine):\n"
    "  --bits B                    word width, 2 to 16 bits (9): amplitudes 0 .. 2^B-1\n"
    "  --signed                    two's complement -2^(B-1) .. 2^(B-1)-1 (default: 0 .. 2^B-1)\n"
    "  --phase DEG                 the sine's phase at word 0 in degrees, |DEG| <= 5.72e307 (0);\n"
    "                              90 gives the cosine, the Q table beside an I table of 0\n"
    "  --amplitude A               the swing as a fraction of full scale, 0 < A <= 1 (1)\n"
    "  --sum                       the table is the sum of the tones, each a whole number of\n"
    "                              periods in the memory, scaled to A of full scale at its peak;\n"
    "                              plan lists the sizes where the tones' periods differ\n"
    "  --tone-level DBFS           with --sum: a tone's level, once per tone, in place of the\n"
    "                              peak's scaling (a full-scale sine is 0 dBFS)\n"
    "  --tone-phase DEG            with --sum: a tone's phase in degrees, once per tone\n"
    "  --phase-law LAW             with --sum: the tones' phases: zero, newman, schroeder,\n"
    "                              lowest-crest (searched for the lowest played peak) or\n"
    "                              random:SEED, SEED 0 .. 18446744073709551615 (newman)\n"
    "  --crest-time SECONDS        with --sum: lowest-crest's search stops after SECONDS, or\n"
    "                              at its cap of steps, keeping the best phases (10)\n"
    "  --comb START,SPACING,COUNT  with --sum: COUNT tones START + (k - 1) SPACING after the\n"
    "                              --tone ones, exact decimals; ';' between the values where\n"
    "                              the decimal separator is ','\n"
    "  --per-tone                  with --sum plan: a candidate line for every tone of a size\n"
    "                              (SIZE TONE ... as without --sum), not one line a size\n"
    "  --notch LOW,HIGH            with --sum: leaves out the tones at LOW <= f <= HIGH Hz; the\n"
    "                              analysis reports NPR_dB, one line a notch (repeatable)\n"
    "  --format NAME               the file format (text):\n"
    "      text   decimal, one word a line, CR LF (the window's file)\n"
    "      coe    FPGA block memory coefficient file, radix 16\n"
    "      mif    memory initialisation file, decimal\n"
    "      hex    Intel HEX, one word a record at word addresses\n"
    "      mem    Verilog $readmemh, one hex word a line\n"
    "      c      C header: static const NAME[N] of (u)int8_t or (u)int16_t\n"
    "      csv    index,value\n"
    "      bin    2 bytes a word, little-endian\n"
    "      vhdl   VHDL package NAME_pkg with the constant NAME (upper case)\n"
    "      sv     SystemVerilog package NAME_pkg with the localparam NAME (upper case)\n"
    "      lmem   Lattice memory file, hex, at most 65536 words\n"
    "      npy    NumPy array: uint8 or int8 up to 8 bits, else uint16 or int16\n"
    "      float  the normalised value -1 .. 1, one a line\n"
    "  --name NAME                 the table's name in c, vhdl and sv, a C identifier (sine_table)\n"
    "  --align lsb|msb             bin, npy and c: the word in the low bits of its 8- or 16-bit\n"
    "                              container, sign-extended, or in the high bits, the rest 0 (lsb)\n"
    "  --endian little|big         bin: the byte order (little)\n"
    "  --no-header                 csv: the values alone, one a line\n"
    "  --no-comment                c, vhdl and sv: leave out the comment of the table's origin\n"
    "  --quarter-wave              the first quarter of one period, half a word late; the divisor\n"
    "                              is the memory size N, a multiple of 4 (see the README);\n"
    "                              analyse: the period rebuilt from it\n"
    "  --json                      print one JSON object instead of the lines\n"
    "  --help                      print this text\n"
    "  --version                   print the program's name and version\n"
    "\n"
    "Environment: QUARNEL_SINE=avx512|avx2|scalar forces that sine (default: the\n"
    "fastest this processor runs); the table is the same under every one.\n"
    "\n"
    "Prints every field as 'Label: text'. Exit 0 on success, 1 on an error (its\n"
    "message on stderr), 2 on a usage error or a sine this program cannot use.\n"
    "--phase and --amplitude are numbers as the fields read them, with their\n"
    "separators, checked before the first command: a text that does not read as\n"
    "a number is an error (1), a number out of range a usage error (2).\n";

// The window's label of each field, in the order printed.
struct TField_Label {
  TField Field;
  std::string_view Label;
};
constexpr std::array<TField_Label, planning::Field_Count> Labels = {{
    {TField::Clock_Rate_Edit, "Clock_Rate"},
    {TField::Sine_Freq_Edit, "Sine_Freq"},
    {TField::Divisor_Edit, "Divisor"},
    {TField::Min_Memory_Size_Edit, "Min_Memory_Size"},
    {TField::Error_Psec_Edit, "Error_Picoseconds"},
    {TField::PPM_Edit, "PPM"},
    {TField::File_Name_Edit, "File_Name"},
}};

void Set_Separators(const TInvocation& invocation) {
  auto format = number_text::Read_System_Number_Format();
  if (invocation.Decimal_Separator) format.Decimal_Separator = *invocation.Decimal_Separator;
  if (invocation.Thousands_Separator) format.Thousands_Separator = *invocation.Thousands_Separator;
  number_text::Set_Number_Format(format);
}

// What the commands print before the fields: the text lines, or the objects
// of --json.
struct TOutput {
  std::string Reports;
  std::optional<app::TJson> Plan;
  std::optional<app::TJson> Analyse;
  std::optional<app::TJson> Nco;
  std::vector<table_formats::TOrigin_Line> Nco_Origin;  // what the last nco gives a write's origin comment
  // What the origin comment names: the clock rate where the user set it or
  // a command derived the divisor from it, the tone where a command derived it.
  bool Clock_Rate_Given = false;
  bool Divisor_Derived = false;
  // The last nco, whose output an analyse after it plots.
  std::optional<nco::TNco_Request> Nco_Request;
  std::optional<nco::TNco_Result> Nco_Result;
  // The lowest-crest law's phases, searched by the first command that needs them.
  std::optional<crest_factor::TFound_Phases> Lowest_Crest;
};

void Print_Notes(const std::vector<std::string>& notes) {
  for (const auto& note : notes) std::fprintf(stderr, "quarnel-cli: note: %s\n", note.c_str());
}

void Run_Plan(const TSettings& settings, TInvocation& invocation, const planning::TProgress& progress,
              TOutput& output) {
  memory_plan::TPlan_Options options = settings.Plan;
  options.Step = settings.Growth.Step;
  options.Max_Size = settings.Growth.Max_Size;
  options.Word = settings.Table.Word();
  if (settings.Sum.On) options.Sum = settings::Sum_Tones(settings);
  const memory_plan::TPlan plan = memory_plan::Make_Plan(invocation.Fields, options, progress);
  Print_Notes(plan.Notes);
  if (invocation.Json)
    output.Plan = app::Plan_Json(plan);
  else
    output.Reports += memory_plan::Plan_Text(plan);
  memory_plan::Apply_Plan(invocation.Fields, plan);
}

void Run_Nco(const TSettings& settings, TInvocation& invocation, TOutput& output) {
  nco::TNco_Request request;
  request.Accumulator_Bits = settings.Nco.Accumulator_Bits;
  request.ROM_Address_Bits = settings.Nco.ROM_Address_Bits;
  request.Word = settings.Table.Word();
  request.Quarter_Wave = settings.Table.Quarter_Wave;
  request.Spurs = settings.Nco.Spurs;
  request.Tones = settings.Plan.Tones;
  request.Map_Text = settings.Nco.Map_Text;
  try {
    const auto result = nco::Run_Nco(invocation.Fields, request, {"--tone", "--sine-freq", "--nco-map"});
    if (invocation.Json)
      output.Nco = app::Nco_Json(result);
    else
      output.Reports += nco::Nco_Text(result);
    output.Nco_Origin = result.Origin;
    nco::Apply_Nco(invocation.Fields, result);
    output.Nco_Request = request;
    output.Nco_Result = result;
  } catch (const nco::TNco_Fault& fault) {
    throw TUsage_Error{fault.Message};
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

// The step's sum; the lowest-crest law's phases searched once a command line.
tone_sum::TSum_Tones Sum_Of(const TSettings& settings, TInvocation& invocation, const planning::TProgress& progress,
                            TOutput& output) {
  return crest_factor::With_Lowest_Crest(invocation.Fields, settings::Sum_Tones(settings), settings.Table.Word(),
                                         settings::Crest_Seconds(settings), output.Lowest_Crest, progress);
}

// Runs one command; a plan or an analysis adds its report to output.
void Run(const TStep& step, TInvocation& invocation, const planning::TProgress& progress, TOutput& output) {
  for (const auto& text : step.Field_Texts) {
    const TField field = settings::Field_Option(text.Option)->Field;
    invocation.Fields.Replace_Text(field, text.Value);
    output.Clock_Rate_Given = output.Clock_Rate_Given || field == TField::Clock_Rate_Edit;
    output.Divisor_Derived = output.Divisor_Derived && field != TField::Divisor_Edit;
  }
  const TSettings& settings = step.Settings;
  switch (step.Command) {
    case TCommand::Calculate: {
      planning::TMemory_Growth growth = settings.Growth;
      growth.Min_Size = settings.Plan.Min_Size.value_or(1);
      const auto found = planning::Calculate_Min_Memory(invocation.Fields, growth);
      Print_Notes(memory_plan::Calculate_Notes(invocation.Fields, found, growth));
      output.Divisor_Derived = true;
      break;
    }
    case TCommand::Plan:
      Run_Plan(settings, invocation, progress, output);
      output.Divisor_Derived = true;
      break;
    case TCommand::Nco:
      // The tuning word, in the comment, comes from the clock rate and the tone.
      Run_Nco(settings, invocation, output);
      output.Divisor_Derived = true;
      break;
    case TCommand::Write:
      if (settings.Sum.On) {
        tone_sum::Write_Tone_Sum_As(invocation.Fields, Sum_Of(settings, invocation, progress, output), settings.Table,
                                    progress);
      } else {
        auto table = settings.Table;
        table.Origin_After_Words = output.Nco_Origin;
        table.Origin_Clock_Rate = output.Clock_Rate_Given || output.Divisor_Derived;
        table.Origin_Tone = output.Divisor_Derived;
        table_formats::Write_Sinewave_As(invocation.Fields, table, progress);
      }
      break;
    case TCommand::Analyse: {
      if (output.Nco_Result) {
        // nco has reported the output: analyse draws it.
        if (settings.Plot_File) nco::Plot_Nco(*output.Nco_Request, *output.Nco_Result, *settings.Plot_File);
        break;
      }
      spectrum::TSum_Report sum;
      if (settings.Sum.On)
        sum = spectrum::Analyse_Tone_Sum(invocation.Fields, Sum_Of(settings, invocation, progress, output),
                                         settings.Table.Word(), settings.Plot_File, progress, settings.Sum.Notches);
      Print_Notes(sum.Notes);
      const auto items =
          settings.Sum.On ? std::move(sum.Items)
          : settings.Table.Quarter_Wave
              ? spectrum::Analyse_Quarter_Wave(invocation.Fields, settings.Table.Word(), settings.Plot_File)
              : spectrum::Analyse_Sinewave(invocation.Fields, settings.Table.Word(), settings.Plot_File, progress,
                                           settings.Best_Phase);
      if (invocation.Json)
        output.Analyse = app::Report_Json(items);
      else
        output.Reports += spectrum::Report_Text(items);
      break;
    }
  }
}

void Print_Fields(const std::string& reports, const planning::TField_Access& fields) {
  std::fputs(reports.c_str(), stdout);
  for (const auto& row : Labels) {
    const auto text = fields.Read_Text(row.Field);
    std::printf("%.*s: %.*s\n", static_cast<int>(row.Label.size()), row.Label.data(), static_cast<int>(text.size()),
                text.data());
  }
}

// {"fields": {label: text}, "plan": ..., "analyse": ..., "error": message}.
void Print_Json(const TOutput& output, const planning::TField_Access& fields, const char* error) {
  app::TJson object;
  app::TJson& texts = object["fields"] = app::TJson::object();
  for (const auto& row : Labels) texts[std::string(row.Label)] = fields.Read_Text(row.Field);
  if (output.Plan) object["plan"] = *output.Plan;
  if (output.Analyse) object["analyse"] = *output.Analyse;
  if (output.Nco) object["nco"] = *output.Nco;
  if (error != nullptr) object["error"] = error;
  // A text that is not UTF-8 (a file name) is kept with U+FFFD, not refused.
  std::puts(object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

void Print_Output(const TInvocation& invocation, const TOutput& output, const char* error) {
  if (invocation.Json)
    Print_Json(output, invocation.Fields, error);
  else
    Print_Fields(output.Reports, invocation.Fields);
}

// Runs the commands; returns the exit code.
int Run_Commands(TInvocation& invocation) {
  Set_Separators(invocation);
  app::TProgress_Line line(stderr, number_text::Number_Format().Decimal_Separator);
  planning::TProgress progress;
  if (isatty(STDERR_FILENO) == 1)
    progress = [&line](planning::TTable_Step step, std::uint32_t done, std::uint32_t total) {
      line.Update(step, done, total);
    };
  TOutput output;
  output.Clock_Rate_Given = invocation.Clock_Rate_Given;
  platform::TLeftover_Notes leftovers;  // the new files that the writes could not remove
  std::optional<std::string> failure;
  std::vector<std::string> failure_notes;  // why a write failed, after its line
  try {
    for (auto& step : invocation.Steps) settings::Read_Numbers(step.Settings);
    for (const auto& step : invocation.Steps) Run(step, invocation, progress, output);
  } catch (const platform::EWriteError& error) {
    failure = error.what();
    if (!error.Note().empty()) failure_notes.push_back(error.Note());
  } catch (const std::exception& error) {
    failure = error.what();
  }
  line.Erase();
  Print_Output(invocation, output, failure ? failure->c_str() : nullptr);
  if (failure) {
    std::fflush(stdout);  // the fields before the message, where both go to one terminal
    std::fprintf(stderr, "quarnel-cli: %s\n", failure->c_str());
  }
  Print_Notes(failure_notes);
  Print_Notes(leftovers.Take());
  return failure ? 1 : 0;
}

// The error of a write to stdout that failed before the last flush, which
// then fails without setting errno: a help text longer than stdout's buffer.
int Output_Error = 0;

void Put_Output(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Output_Error = errno;
}

int Run_Invocation(int argc, char** argv) {
  try {
    auto invocation = settings::Parse(std::vector<std::string_view>(argv + 1, argv + argc));
    if (invocation.Help) {
      Put_Output(Usage);
      return 0;
    }
    if (invocation.List_Instruments) {
      if (invocation.Json)
        Put_Output(app::TJson::parse(instruments::Instruments_Json()).dump(2) + "\n");
      else
        for (const auto& instrument : instruments::Instruments())
          Put_Output(instruments::Instrument_Line(instrument) + "\n");
      return 0;
    }
    if (invocation.Version) {
      std::fputs("quarnel-cli " QUARNEL_VERSION "\n", stdout);
      return 0;
    }
    static_cast<void>(planning::Table_Sine());
    return Run_Commands(invocation);
  } catch (const platform::ESine_Variant& error) {
    std::fprintf(stderr, "quarnel-cli: %s\n", error.what());
    return 2;
  } catch (const TUsage_Error& error) {
    std::fprintf(stderr, "quarnel-cli: %s\nTry 'quarnel-cli --help' for more information.\n", error.Message.c_str());
    return 2;
  }
}

// A full disk or a closed pipe behind stdout shows only when the buffered
// output is flushed; a status of 0 would then claim output that never arrived.
int Close_Output(int status) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno != 0 ? errno : Output_Error != 0 ? Output_Error : EIO;
    std::fprintf(stderr, "quarnel-cli: cannot write the output: %s\n", std::strerror(error));
    status = 1;
  }
  if ((std::fflush(stderr) != 0 || std::ferror(stderr) != 0) && status == 0) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone then fails the write with EPIPE, which
  // Close_Output reports, instead of ending the process without a word.
  std::signal(SIGPIPE, SIG_IGN);
  return Close_Output(Run_Invocation(argc, argv));
}
