#include "memory_plan/plan_command.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "number_text/conversions.hpp"
#include "planning/sine.hpp"
#include "platform/errors.hpp"
#include "platform/signal_guard.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/analyse_sum.hpp"
#include "spectrum/purity.hpp"
#include "spectrum/sum_report.hpp"

namespace memory_plan {

namespace {

using number_text::TFixed_Pattern;
using planning::TField;

constexpr int Played_Decimals = 3;

using number_text::Exact_Value;
using TRate = number_text::TExact_Rate;

// value >= 0 to the given decimals, half away from zero, with '.'.
std::string Exact_Fixed_Text(const mpq_class& value, int decimals) {
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(decimals));
  const mpq_class scaled = value * scale + mpq_class(1, 2);
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  std::string digits = whole.get_str();
  const auto width = static_cast<std::size_t>(decimals) + 1;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  return digits;
}

// A text written with '.' as it shows with the settings' decimal separator.
std::string With_Separator(std::string text) {
  std::replace(text.begin(), text.end(), '.', number_text::Number_Format().Decimal_Separator);
  return text;
}

// 10^k as an exact value, for any whole k.
mpq_class Power_Of_Ten(long k) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(k < 0 ? -k : k));
  return k < 0 ? mpq_class(mpz_class(1), power) : mpq_class(power);
}

// A positive value rounded to digits significant digits, ties to even (as
// printf rounds a double's exact value): Digits has exactly digits digits and
// the value is about Digits * 10^(Exponent - digits + 1).
struct TSignificant {
  mpz_class Digits;
  long Exponent = 0;
};

TSignificant Round_Significant(const mpq_class& magnitude, int digits) {
  // The digit counts put the decimal exponent within one of its value.
  long exponent = static_cast<long>(mpz_sizeinbase(magnitude.get_num_mpz_t(), 10)) -
                  static_cast<long>(mpz_sizeinbase(magnitude.get_den_mpz_t(), 10));
  while (magnitude >= Power_Of_Ten(exponent + 1)) ++exponent;
  while (magnitude < Power_Of_Ten(exponent)) --exponent;
  const mpq_class scaled = magnitude * Power_Of_Ten(digits - 1 - exponent);
  mpz_class whole, rest;
  mpz_fdiv_qr(whole.get_mpz_t(), rest.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  const int half = cmp(mpz_class(rest * 2), scaled.get_den());
  if (half > 0 || (half == 0 && mpz_odd_p(whole.get_mpz_t()))) ++whole;
  // 999999.5 rounds up to a seventh digit.
  if (whole == Power_Of_Ten(digits).get_num()) {
    whole /= 10;
    ++exponent;
  }
  return {whole, exponent};
}

// The value that a rounding stands for.
mpq_class Value_Of(const TSignificant& rounded, int digits) {
  mpq_class value = mpq_class(rounded.Digits) * Power_Of_Ten(rounded.Exponent - digits + 1);
  value.canonicalize();
  return value;
}

// Drops the zeros that end a text's decimals, and a point left last.
std::string Without_Trailing_Zeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// C's %.<digits>g of a value rounded to digits significant digits.
std::string G_Text(const TSignificant& rounded, int digits, bool negative) {
  const std::string d = rounded.Digits.get_str();
  const long e = rounded.Exponent;
  std::string text;
  if (e < -4 || e >= digits) {
    const std::string exponent = std::to_string(e < 0 ? -e : e);
    text = Without_Trailing_Zeros(d.substr(0, 1) + "." + d.substr(1)) + (e < 0 ? "e-" : "e+") +
           (exponent.size() < 2 ? "0" : "") + exponent;
  } else if (e >= 0) {
    const auto point = static_cast<std::size_t>(e + 1);
    text = Without_Trailing_Zeros(d.substr(0, point) + "." + d.substr(point));
  } else {
    text = Without_Trailing_Zeros("0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d);
  }
  return negative ? "-" + text : text;
}

std::string G_Text(const mpq_class& value, int digits) {
  if (value == 0) return "0";
  return G_Text(Round_Significant(abs(value), digits), digits, value < 0);
}

// An exact value as %.6g, with the settings' decimal separator.
std::string Six_Digits(const mpq_class& value) { return With_Separator(Six_Digits_Text(value)); }

// The best error of a plan that missed its tolerance: six digits or as many
// more as it takes for the text to read above the tolerance.
std::string Best_Error_Text(const mpq_class& best, const mpq_class& tolerance) {
  int digits = 6;
  TSignificant rounded = Round_Significant(best, digits);
  while (Value_Of(rounded, digits) <= tolerance) rounded = Round_Significant(best, ++digits);
  return With_Separator(G_Text(rounded, digits, false));
}

// A field's fixed-point text of an exact value as Format_Fixed writes its
// double; beyond the largest double, in Format_Fixed's exponent form with 15
// significant digits ("1E322"), not an infinity.
std::string Field_Text(TFixed_Pattern pattern, const mpq_class& value) {
  const double nearest = Nearest_Double(value);
  if (std::isfinite(nearest)) return number_text::Format_Fixed(pattern, nearest);
  constexpr int Digits = 15;
  const TSignificant rounded = Round_Significant(abs(value), Digits);
  const std::string d = rounded.Digits.get_str();
  return With_Separator((value < 0 ? "-" : "") + Without_Trailing_Zeros(d.substr(0, 1) + "." + d.substr(1)) + "E" +
                        std::to_string(rounded.Exponent));
}

TTone_Row Tone_Row(std::uint32_t size, const TRate& clock, const TRate& tone) {
  const mpq_class ratio = tone.Exact / clock.Exact;
  TTone_Row row;
  row.Tone_Hz = tone.Value;
  row.Periods = Periods(size, ratio);
  const mpq_class played = row.Periods * clock.Exact / size;
  row.Played_Hz = Nearest_Double(played);
  row.Played_Text = Exact_Fixed_Text(played, Played_Decimals);
  row.Error_PPM = (played - tone.Exact) / tone.Exact * 1'000'000;
  const mpq_class wrap = size / clock.Exact - row.Periods / tone.Exact;
  row.Wrap_Error_PS = abs(wrap) * mpz_class("1000000000000");
  // gcd(size, n) is gcd(size, n mod size), which fits in 32 bits.
  row.Pattern_Words = planning::Pattern_Words(size, mpz_fdiv_ui(row.Periods.get_mpz_t(), size));
  row.Divisor = Nearest_Double(mpq_class(mpz_class(size), row.Periods));
  return row;
}

std::string Figure(const std::optional<double>& value) {
  return value ? spectrum::Figure_Text(TFixed_Pattern::Decimals_2, *value) : "-";
}

// The largest error over the tones of a candidate, in ppm.
mpq_class Worst_PPM(const TCandidate& candidate) {
  mpq_class worst;
  for (const auto& row : candidate.Tones) worst = std::max(worst, mpq_class(abs(row.Error_PPM)));
  return worst;
}

// One listed table to measure: a tone's whole-period table, or with a sum
// the sum table of the candidate, whose figures every row of it shows.
struct TPurity_Job {
  TCandidate* Candidate = nullptr;
  TTone_Row* Row = nullptr;  // none: the sum's
  bool Out_Of_Memory = false;
};

// What the measuring needs besides the jobs.
struct TPurity_Inputs {
  double Clock_Rate = 0.0;
  planning::TWord_Shape Word;
  std::string Clock_Text;                   // a sum's
  std::optional<tone_sum::TSum_Tones> Sum;  // with the plan's tones
};

// SINAD and SFDR of the table that write gives for the job; a table that
// does not fit is marked, not raised.
void Measure_Job(TPurity_Job& job, const TPurity_Inputs& inputs) {
  job.Out_Of_Memory = job.Row ? !Measure_Row(*job.Row, job.Candidate->Size, inputs.Clock_Rate, inputs.Word)
                              : !Measure_Sum(*job.Candidate, inputs.Clock_Text, *inputs.Sum, inputs.Word);
}

// The jobs measured by two threads while the calling one reports their words
// done to progress; the first error (progress's included) stops them all.
class TPurity_Run {
public:
  TPurity_Run(std::vector<TPurity_Job>& jobs, const TPurity_Inputs& inputs) : Jobs(jobs), Inputs(inputs) {}

  void Run(const planning::TProgress& progress) {
    std::vector<std::thread> threads;
    {
      // Ctrl-C reaches the calling thread, which reports the progress.
      const platform::TEnding_Signals_Blocked blocked;
      try {
        // A sum's tables take MPFR's sines, whose constants each thread frees as it ends.
        for (int t = 0; t < Thread_Count; ++t)
          threads.emplace_back([this] {
            Work();
            planning::Free_Sine_Caches();
          });
      } catch (const std::system_error&) {
        // No room for another thread's stack: the threads started do the work.
      }
    }
    try {
      if (threads.empty()) Work_Here(progress);
      Report(progress);
    } catch (...) {
      Stop = true;
      for (auto& thread : threads) thread.join();
      throw;
    }
    for (auto& thread : threads) thread.join();
    if (Failure) std::rethrow_exception(Failure);
  }

private:
  static constexpr int Thread_Count = 2;
  static constexpr auto Report_Interval = std::chrono::milliseconds(100);

  void Work() {
    while (!Stop) {
      const std::size_t next = Next++;
      if (next >= Jobs.size()) return;
      try {
        Measure_Job(Jobs[next], Inputs);
      } catch (...) {
        const std::lock_guard hold(Lock);
        if (!Failure) Failure = std::current_exception();
        Stop = true;
      }
      {
        const std::lock_guard hold(Lock);
        ++Finished;
        Words_Done += Jobs[next].Candidate->Size;
      }
      Changed.notify_one();
    }
  }

  // The jobs on the calling thread alone, progress told between them.
  void Work_Here(const planning::TProgress& progress) {
    std::uint64_t done = 0;
    for (auto& job : Jobs) {
      if (progress) progress(planning::TTable_Step::Measuring, Scaled(done), Scaled(Total_Words()));
      Measure_Job(job, Inputs);
      done += job.Candidate->Size;
    }
    Finished = Jobs.size();
  }

  std::uint64_t Total_Words() const {
    std::uint64_t total = 0;
    for (const auto& job : Jobs) total += job.Candidate->Size;
    return total;
  }

  // A count of words scaled down, as every count is, so that the total fits in 32 bits.
  std::uint32_t Scaled(std::uint64_t words) const {
    int shift = 0;
    while ((Total_Words() >> shift) > UINT32_MAX) ++shift;
    return static_cast<std::uint32_t>(words >> shift);
  }

  // Waits for the jobs, telling progress the words done now and then.
  void Report(const planning::TProgress& progress) {
    std::unique_lock hold(Lock);
    while (Finished < Jobs.size() && !Stop) {
      Changed.wait_for(hold, Report_Interval);
      if (!progress) continue;
      const std::uint64_t done = Words_Done;
      hold.unlock();
      progress(planning::TTable_Step::Measuring, Scaled(done), Scaled(Total_Words()));
      hold.lock();
    }
  }

  std::vector<TPurity_Job>& Jobs;
  const TPurity_Inputs& Inputs;
  std::atomic<std::size_t> Next{0};
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::condition_variable Changed;
  std::size_t Finished = 0;      // under Lock
  std::uint64_t Words_Done = 0;  // under Lock
  std::exception_ptr Failure;    // under Lock
};

// Measures every listed table up to Max_Measured_Words; a note for those left
// out.
void Measure_Listed(TPlan& plan, const TPurity_Inputs& inputs, const planning::TProgress& progress) {
  std::vector<TPurity_Job> jobs;
  bool too_large = false;
  for (auto& candidate : plan.Candidates) {
    if (candidate.Size > Max_Measured_Words) {
      too_large = true;
      continue;
    }
    if (inputs.Sum)
      jobs.push_back({&candidate, nullptr});
    else
      for (auto& row : candidate.Tones) jobs.push_back({&candidate, &row});
  }
  if (too_large) plan.Notes.push_back("purity not measured above " + std::to_string(Max_Measured_Words) + " words");
  if (!jobs.empty()) TPurity_Run(jobs, inputs).Run(progress);
  std::set<std::uint32_t> unmeasured;
  for (const auto& job : jobs)
    if (job.Out_Of_Memory) unmeasured.insert(job.Candidate->Size);
  for (const std::uint32_t size : unmeasured)
    plan.Notes.push_back("purity not measured for the table of " + std::to_string(size) +
                         " words: its transform does not fit in memory");
}

// Why no size was listed. For a sum whose tones all have a period in the
// largest size, that size's own fault tells: a tone at half the words or
// beyond, or two tones of the same periods.
[[noreturn]] void No_Size_Fault(const TPlan_Request& request, const std::vector<std::string>& texts) {
  const std::uint32_t largest = request.Max_Size - request.Max_Size % request.Step;
  std::vector<mpq_class> ratios;
  for (const auto& tone : request.Tones) ratios.emplace_back(tone / request.Clock_Rate);
  const bool periods = std::all_of(ratios.begin(), ratios.end(),
                                   [largest](const mpq_class& ratio) { return Periods(largest, ratio) >= 1; });
  if (request.Sum && largest >= request.Min_Size && periods) {
    try {
      tone_sum::Check_Tones_Fit(largest, ratios, texts);
    } catch (const platform::ETone_Sum_Error& fault) {
      throw platform::EPlanError::No_Sum_Size(request.Max_Size, largest, fault.what());
    }
  }
  throw platform::EPlanError::No_Size(request.Max_Size);
}

TPlan Plan_Of(const planning::TField_Access& fields, const TPlan_Options& options,
              const planning::TProgress& progress) {
  const std::string clock_text = fields.Read_Text(TField::Clock_Rate_Edit);
  const TRate clock = number_text::Read_Exact_Rate("the clock rate", clock_text);
  std::vector<std::string> texts = options.Tones;
  if (texts.empty()) texts.push_back(fields.Read_Text(TField::Sine_Freq_Edit));
  std::vector<TRate> tones;
  TPlan plan;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    tones.push_back(number_text::Read_Exact_Rate("tone " + std::to_string(t + 1), texts[t]));
    if (tones.back().Exact * 2 >= clock.Exact)
      plan.Notes.push_back("tone " + std::to_string(t + 1) + " (" + texts[t] +
                           " Hz) is at or above half the clock rate: it plays as its alias");
  }
  if (options.Table_Tone < 1 || options.Table_Tone > tones.size())
    throw platform::EPlanError::No_Such_Tone(options.Table_Tone, tones.size());
  TPlan_Request request{clock.Exact,      {}, options.Step,       options.Min_Size.value_or(options.Step),
                        options.Max_Size, {}, options.Candidates, options.Sum.has_value()};
  for (const auto& tone : tones) request.Tones.push_back(tone.Exact);
  if (options.Tolerance_PPM) request.Tolerance_PPM = Tolerance_Value(*options.Tolerance_PPM);
  const TPlan_Search search = Search_Plan(request, progress);
  if (search.Candidates.empty()) No_Size_Fault(request, texts);

  plan.Exact_Size = search.Exact_Size;
  plan.End = search.End;
  plan.Clock_Rate = clock.Exact;
  plan.Table_Tone = options.Table_Tone - 1;
  plan.Table_Tone_Text = texts[plan.Table_Tone];
  plan.Max_Size = options.Max_Size;
  plan.Size_Lines = options.Sum && !options.Per_Tone;
  if (options.Tolerance_PPM)
    plan.Tolerance = TTolerance{request.Tolerance_PPM.value_or(mpq_class(0)), *options.Tolerance_PPM};
  for (const std::uint32_t size : search.Candidates) {
    TCandidate candidate{size, {}, {}};
    for (const auto& tone : tones) candidate.Tones.push_back(Tone_Row(size, clock, tone));
    plan.Candidates.push_back(std::move(candidate));
  }
  if (options.Measure) {
    TPurity_Inputs inputs{clock.Value, options.Word, clock_text, options.Sum};
    if (inputs.Sum) inputs.Sum->Tones = texts;
    Measure_Listed(plan, inputs, progress);
  }
  // A missed tolerance raises in Apply_Plan with the best error instead.
  const bool missed = options.Tolerance_PPM && plan.End == TPlan_End::Largest_Size;
  if (plan.End != TPlan_End::Exact && !missed && plan.Exact_Size > options.Max_Size)
    plan.Notes.push_back("the exact size " + plan.Exact_Size.get_str() + " is beyond " + options.Max_Size_Name + " " +
                         std::to_string(options.Max_Size) + "; the choice has an error of " +
                         Six_Digits(Worst_PPM(plan.Candidates.back())) + " ppm");
  return plan;
}

}  // namespace

std::optional<mpq_class> Tolerance_Value(std::string_view text) {
  try {
    const auto decimal = number_text::Text_To_Exact_Decimal(text, number_text::Number_Format());
    if (decimal.Kind != number_text::TNumber_Kind::Finite || (decimal.Negative && !decimal.Digits.empty()))
      return std::nullopt;
    return Exact_Value(decimal);
  } catch (const platform::EConvertError&) {
    return std::nullopt;
  }
}

std::string Six_Digits_Text(const mpq_class& value) { return G_Text(value, 6); }

std::string Shortest_Text(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

TPlan Make_Plan(const planning::TField_Access& fields, const TPlan_Options& options,
                const planning::TProgress& progress) {
  try {
    return Plan_Of(fields, options, progress);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

bool Measure_Sum(TCandidate& candidate, const std::string& clock_rate, const tone_sum::TSum_Tones& sum,
                 const planning::TWord_Shape& word) {
  try {
    const auto analysis =
        spectrum::Analyse_Sum_Table(tone_sum::Prepare_Tone_Sum({clock_rate, candidate.Size, sum, word}));
    for (auto& row : candidate.Tones) {
      row.SINAD_dB = analysis.Purity.SINAD_dB;
      row.SFDR_dBc = analysis.Purity.SFDR_dBc;
    }
    candidate.Crest_Factor_dB = analysis.Analog_Crest_Factor_dB;
  } catch (const platform::EAnalyseError&) {
    // As for one tone: a table too short for a spectrum, or one whose levels
    // round every word alike, has no figures.
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool Measure_Row(TTone_Row& row, std::uint32_t size, double clock_rate, const planning::TWord_Shape& word) {
  try {
    const spectrum::TAnalysis analysis = spectrum::Analyse_Table({clock_rate, row.Divisor, size, word});
    row.SINAD_dB = analysis.Purity.SINAD_dB;
    row.SFDR_dBc = analysis.Purity.SFDR_dBc;
  } catch (const platform::EAnalyseError&) {
    // Too short, or every word the same: no figures.
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::array<std::string, Candidate_Column_Count> Candidate_Columns(const TCandidate& candidate, std::size_t t) {
  const TTone_Row& row = candidate.Tones.at(t);
  return {std::to_string(candidate.Size),
          std::to_string(t + 1),
          row.Periods.get_str(),
          With_Separator(row.Played_Text),
          Six_Digits(row.Error_PPM),
          Six_Digits(row.Wrap_Error_PS),
          std::to_string(row.Pattern_Words),
          Figure(row.SINAD_dB),
          Figure(row.SFDR_dBc),
          With_Separator(Shortest_Text(row.Divisor))};
}

// A sum's size: its size, its largest tone error in ppm, the sum's SINAD,
// SFDR and played crest factor.
std::string Size_Line(const TCandidate& candidate) {
  const TTone_Row& row = candidate.Tones.front();
  return "Candidate: " + std::to_string(candidate.Size) + " " + Six_Digits(Worst_PPM(candidate)) + " " +
         Figure(row.SINAD_dB) + " " + Figure(row.SFDR_dBc) + " " + Figure(candidate.Crest_Factor_dB) + "\n";
}

std::string Plan_Text(const TPlan& plan) {
  std::string text = "Exact_Size: " + plan.Exact_Size.get_str() + "\n";
  for (const auto& candidate : plan.Candidates) {
    if (plan.Size_Lines) {
      text += Size_Line(candidate);
      continue;
    }
    for (std::size_t t = 0; t < candidate.Tones.size(); ++t) {
      text += "Candidate:";
      for (const auto& column : Candidate_Columns(candidate, t)) text.append(" ").append(column);
      text += "\n";
    }
  }
  return text;
}

void Apply_Plan(planning::TField_Access& fields, const TPlan& plan) {
  const TCandidate& choice = plan.Candidates.back();
  if (plan.Tolerance && plan.End == TPlan_End::Largest_Size) {
    throw platform::EPlanError::Beyond_Tolerance(plan.Max_Size, plan.Tolerance->Text,
                                                 Best_Error_Text(Worst_PPM(choice), plan.Tolerance->PPM), choice.Size);
  }
  const TTone_Row& row = choice.Tones.at(plan.Table_Tone);
  // error / (10^12 / F) * 10^6
  const mpq_class ppm = row.Wrap_Error_PS * plan.Clock_Rate / 1'000'000;
  const std::string error_text = Field_Text(TFixed_Pattern::Decimals_4, row.Wrap_Error_PS);
  const std::string ppm_text = Field_Text(TFixed_Pattern::Decimals_2, ppm);
  fields.Replace_Text(TField::Sine_Freq_Edit, plan.Table_Tone_Text);
  fields.Replace_Text(TField::Divisor_Edit, With_Separator(Shortest_Text(row.Divisor)));
  fields.Replace_Text(TField::Min_Memory_Size_Edit, number_text::Integer_To_Text(std::uint64_t{choice.Size}));
  fields.Replace_Text(TField::Error_Psec_Edit, error_text);
  fields.Replace_Text(TField::PPM_Edit, ppm_text);
}

}  // namespace memory_plan
