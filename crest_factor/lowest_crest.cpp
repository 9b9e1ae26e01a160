#include "crest_factor/lowest_crest.hpp"

#include <mpfr.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cmath>

#include "crest_factor/fftw_planner.hpp"
#include "planning/sine.hpp"
#include "planning/sine_shape.hpp"

namespace crest_factor {

namespace {

// 500 clippings take the peak to where clipping settles; the L-BFGS stages
// then take up to 250 steps for each p = 2^e.
constexpr std::uint32_t Clip_Steps = 500;
constexpr std::uint32_t Lp_Steps = 250;
constexpr std::array<unsigned, 9> Lp_Squarings = {2, 3, 4, 5, 6, 7, 8, 9, 10};
// Clipping at 0.9 of the peak moves the phases fast without undoing them.
constexpr double Clip_Fraction = 0.9;
// Pairs of steps and gradient changes L-BFGS remembers.
constexpr std::size_t Memory = 8;
// The first step of a stage turns no phase by more than this, in radians.
constexpr double First_Turn = 0.05;
// Halvings of a step before the stage gives up on its direction.
constexpr int Halvings = 30;

// A tone's phase as e^(i theta), the sum being sum_k a_k cos(2 pi n_k t + theta_k).
struct TUnit {
  double Re = 1.0, Im = 0.0;
};
using TUnits = std::vector<TUnit>;
using TVector = std::vector<double>;

TUnit Normalised(double re, double im) {
  const double norm = std::sqrt(re * re + im * im);
  return {re / norm, im / norm};
}

// sin x = cos(x - pi / 2): theta = phi - pi / 2 gives (sin phi, -cos phi).
TUnit Unit_Of_Degrees(double degrees) {
  const double phi = planning::Phase_Radians(degrees);
  return {planning::Rounded_Sine(phi), -planning::Rounded_Sine(phi + planning::Pi / 2.0)};
}

// The sine phase of a unit in degrees, 0 <= P < 360, rounded once from 128 bits.
double Degrees_Of_Unit(const TUnit& unit) {
  mpfr_t angle, y, x, pi;
  mpfr_inits2(128, angle, y, x, pi, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(y, unit.Im, MPFR_RNDN);
  mpfr_set_d(x, unit.Re, MPFR_RNDN);
  mpfr_atan2(angle, y, x, MPFR_RNDN);
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_mul_ui(angle, angle, 180, MPFR_RNDN);
  mpfr_div(angle, angle, pi, MPFR_RNDN);
  mpfr_add_ui(angle, angle, 90, MPFR_RNDN);
  if (mpfr_sgn(angle) < 0) mpfr_add_ui(angle, angle, 360, MPFR_RNDN);
  double degrees = mpfr_get_d(angle, MPFR_RNDN);
  mpfr_clears(angle, y, x, pi, static_cast<mpfr_ptr>(nullptr));
  return degrees >= 360.0 ? 0.0 : degrees;
}

// e^(i theta) turned by 2 atan(d / 2), about d: Cayley's rotation
// (1 + i d / 2) / (1 - i d / 2), rational, then brought back to the circle.
TUnit Turned(const TUnit& unit, double d) {
  const double q = (d * d) / 4.0;
  const double c = (1.0 - q) / (1.0 + q), s = d / (1.0 + q);
  return Normalised(unit.Re * c - unit.Im * s, unit.Re * s + unit.Im * c);
}

std::uint32_t Grid_Size(const std::vector<std::uint32_t>& periods) {
  const std::uint64_t highest = *std::max_element(periods.begin(), periods.end());
  std::uint64_t size = 64;
  while (size < 32 * highest) size *= 2;
  if (size > (std::uint64_t{1} << 30)) throw std::bad_alloc();
  return static_cast<std::uint32_t>(size);
}

// The tones' sum on the grid, and the transform of a grid's values back to
// the tones' bins. FFTW's planning heuristics without SIMD codelets, so that
// every processor runs the same operations.
class TGrid {
public:
  explicit TGrid(const TCrest_Tones& tones)
      : Tones(tones),
        Size(Grid_Size(tones.Periods)),
        Bins(Size / 2 + 1),
        Spectrum(Fftw_Array<fftw_complex>(Bins)),
        Values(Fftw_Array<double>(Size)) {
    const std::lock_guard lock(Fftw_Planner_Mutex());
    const int n = static_cast<int>(Size);
    const unsigned flags = FFTW_ESTIMATE | FFTW_NO_SIMD;
    Inverse = Planned(fftw_plan_dft_c2r_1d(n, Spectrum.get(), Values.get(), flags | FFTW_DESTROY_INPUT));
    Forward = Planned(fftw_plan_dft_r2c_1d(n, Values.get(), Spectrum.get(), flags));
  }

  // Fills the grid with the sum at units; returns its peak.
  double Synthesise(const TUnits& units) {
    for (std::uint32_t k = 0; k < Bins; ++k) Spectrum[k][0] = Spectrum[k][1] = 0.0;
    // The unnormalised inverse doubles every bin but DC and Nyquist's.
    for (std::size_t k = 0; k < units.size(); ++k) {
      const double half = Tones.Amplitudes[k] / 2.0;
      Spectrum[Tones.Periods[k]][0] = half * units[k].Re;
      Spectrum[Tones.Periods[k]][1] = half * units[k].Im;
    }
    fftw_execute(Inverse.get());
    double peak = 0.0;
    for (std::uint32_t j = 0; j < Size; ++j) peak = std::max(peak, std::fabs(Values[j]));
    return peak;
  }

  // sum_j v_j e^(-2 pi i n_k j / G) of the grid's values v, at tone k.
  TUnit Analysed(std::size_t k) const {
    const auto& bin = Spectrum[Tones.Periods[k]];
    return {bin[0], bin[1]};
  }
  void Analyse() { fftw_execute(Forward.get()); }

  const TCrest_Tones& Tones;
  const std::uint32_t Size;
  const std::uint32_t Bins;
  TFftw_Array<fftw_complex> Spectrum;
  TFftw_Array<double> Values;

private:
  TFftw_Plan Inverse, Forward;
};

// seconds as the clock counts, a year at most (the clock's range ends near 292).
std::chrono::steady_clock::duration Duration(double seconds) {
  const double bounded = std::clamp(seconds, 0.0, 3.2e7);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(bounded));
}

// The search's state: its grid, the best phases seen, its clock and count.
class TSearch {
public:
  TSearch(const TCrest_Tones& tones, double seconds, const planning::TProgress& progress)
      : Grid(tones), Deadline(std::chrono::steady_clock::now() + Duration(seconds)), Progress(progress) {}

  TCrest_Result Run(TUnits units) {
    Best = units;
    Best_Peak = Grid.Synthesise(units);
    for (std::uint32_t step = 0; step < Clip_Steps && Go_On(); ++step) units = Clipped(units);
    for (const unsigned squarings : Lp_Squarings) units = Lp_Stage(units, squarings);
    TCrest_Result result;
    for (const TUnit& unit : Best) result.Degrees.push_back(Degrees_Of_Unit(unit));
    result.Peak = Best_Peak;
    result.Iterations = Steps;
    return result;
  }

private:
  // Whether another step may start: counts it and tells the progress.
  bool Go_On() {
    if (Steps > 0 && std::chrono::steady_clock::now() >= Deadline) return false;
    if (Progress) Progress(planning::TTable_Step::Phasing, Steps, Crest_Iteration_Cap());
    ++Steps;
    return true;
  }

  double Synthesised(const TUnits& units) {
    const double peak = Grid.Synthesise(units);
    if (peak < Best_Peak) {
      Best_Peak = peak;
      Best = units;
    }
    return peak;
  }

  TUnits Clipped(const TUnits& units) {
    const double level = Clip_Fraction * Synthesised(units);
    for (std::uint32_t j = 0; j < Grid.Size; ++j) Grid.Values[j] = std::clamp(Grid.Values[j], -level, level);
    Grid.Analyse();
    TUnits next = units;
    for (std::size_t k = 0; k < units.size(); ++k) {
      const TUnit bin = Grid.Analysed(k);
      if (bin.Re != 0.0 || bin.Im != 0.0) next[k] = Normalised(bin.Re, bin.Im);
    }
    return next;
  }

  // The Lp norm of the grid as m S^(1/p): m the peak, S = sum (|v_j| / m)^p.
  struct TNorm {
    double Peak = 0.0, Sum = 0.0;
  };

  // Whether a is below b, p = 2^squarings: (a.m / b.m)^p a.S < b.S.
  static bool Below(const TNorm& a, const TNorm& b, unsigned squarings) {
    double ratio = a.Peak / b.Peak;
    for (unsigned i = 0; i < squarings; ++i) ratio = ratio * ratio;
    return ratio * a.Sum < b.Sum;
  }

  // The norm at units and the gradient of its logarithm in the phases:
  // d/d theta_k of (1/p) log sum |x_j|^p is sum_j w_j dx_j/d theta_k with
  // w_j = sgn(x_j) |x_j|^(p-1) / sum |x|^p, and dx_j/d theta_k =
  // -a_k Im(u_k e^(i w_k j)), so the gradient is -a_k Im(u_k conj(W_k)),
  // W the forward transform of w.
  TNorm Norm(const TUnits& units, unsigned squarings, TVector& gradient) {
    TNorm norm{Synthesised(units), 0.0};
    auto& values = Grid.Values;
    for (std::uint32_t j = 0; j < Grid.Size; ++j) {
      const double y = std::fabs(values[j]) / norm.Peak;
      double power = y;
      for (unsigned i = 0; i < squarings; ++i) power = power * power;
      norm.Sum = norm.Sum + power;
      values[j] = y == 0.0 ? 0.0 : std::copysign(power / y, values[j]);
    }
    const double scale = norm.Sum * norm.Peak;
    Grid.Analyse();
    for (std::size_t k = 0; k < units.size(); ++k) {
      const TUnit w = Grid.Analysed(k);
      const double im = units[k].Im * w.Re - units[k].Re * w.Im;
      gradient[k] = -(Grid.Tones.Amplitudes[k] * im) / scale;
    }
    return norm;
  }

  // One stage of L-BFGS on the Lp norm, p = 2^squarings.
  TUnits Lp_Stage(TUnits units, unsigned squarings) {
    const std::size_t count = units.size();
    TVector gradient(count), next_gradient(count), direction(count);
    std::vector<TVector> steps, changes;  // the memory, oldest first
    TNorm norm = Norm(units, squarings, gradient);
    for (std::uint32_t step = 0; step < Lp_Steps && Go_On(); ++step) {
      direction = Direction(gradient, steps, changes);
      TUnits trial(count);
      TNorm trial_norm;
      bool lower = false;
      double length = 1.0;
      for (int halving = 0; halving < Halvings && !lower; ++halving) {
        if (halving > 0) length /= 2.0;
        for (std::size_t k = 0; k < count; ++k) trial[k] = Turned(units[k], length * direction[k]);
        trial_norm = Norm(trial, squarings, next_gradient);
        lower = Below(trial_norm, norm, squarings);
      }
      if (!lower) {
        if (steps.empty()) break;
        steps.clear();  // the memory misled: start again from the gradient
        changes.clear();
        continue;
      }
      Remember(steps, changes, direction, length, gradient, next_gradient);
      units = std::move(trial);
      norm = trial_norm;
      gradient.swap(next_gradient);
    }
    return units;
  }

  // L-BFGS's two loops: -H g, H the memory's estimate of the inverse
  // Hessian; without memory, -g scaled to a first turn of First_Turn.
  static TVector Direction(const TVector& gradient, const std::vector<TVector>& steps,
                           const std::vector<TVector>& changes) {
    TVector d = gradient;
    if (steps.empty()) {
      double largest = 0.0;
      for (const double g : gradient) largest = std::max(largest, std::fabs(g));
      const double scale = largest == 0.0 ? 0.0 : First_Turn / largest;
      for (double& value : d) value = -(value * scale);
      return d;
    }
    std::vector<double> alphas(steps.size());
    for (std::size_t m = steps.size(); m-- > 0;) {
      alphas[m] = Dot(steps[m], d) / Dot(changes[m], steps[m]);
      for (std::size_t k = 0; k < d.size(); ++k) d[k] = d[k] - alphas[m] * changes[m][k];
    }
    const double gamma = Dot(steps.back(), changes.back()) / Dot(changes.back(), changes.back());
    for (double& value : d) value = value * gamma;
    for (std::size_t m = 0; m < steps.size(); ++m) {
      const double beta = Dot(changes[m], d) / Dot(changes[m], steps[m]);
      for (std::size_t k = 0; k < d.size(); ++k) d[k] = d[k] + steps[m][k] * (alphas[m] - beta);
    }
    for (double& value : d) value = -value;
    return d;
  }

  // Keeps the step taken (length times the direction) and the gradient's
  // change, when their product is positive, as L-BFGS needs.
  static void Remember(std::vector<TVector>& steps, std::vector<TVector>& changes, const TVector& direction,
                       double length, const TVector& gradient, const TVector& next_gradient) {
    TVector step(direction.size()), change(direction.size());
    for (std::size_t k = 0; k < step.size(); ++k) {
      step[k] = length * direction[k];
      change[k] = next_gradient[k] - gradient[k];
    }
    if (!(Dot(step, change) > 0.0)) return;
    if (steps.size() == Memory) {
      steps.erase(steps.begin());
      changes.erase(changes.begin());
    }
    steps.push_back(std::move(step));
    changes.push_back(std::move(change));
  }

  static double Dot(const TVector& a, const TVector& b) {
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) sum = sum + a[k] * b[k];
    return sum;
  }

  TGrid Grid;
  const std::chrono::steady_clock::time_point Deadline;
  const planning::TProgress& Progress;
  TUnits Best;
  double Best_Peak = 0.0;
  std::uint32_t Steps = 0;
};

}  // namespace

std::uint32_t Crest_Iteration_Cap() { return Clip_Steps + Lp_Steps * static_cast<std::uint32_t>(Lp_Squarings.size()); }

TCrest_Result Lowest_Crest_Phases(const TCrest_Tones& tones, double seconds, const planning::TProgress& progress) {
  assert(!tones.Periods.empty() && tones.Periods.size() == tones.Amplitudes.size() &&
         tones.Periods.size() == tones.Start_Degrees.size());
  TUnits units;
  for (const double degrees : tones.Start_Degrees) units.push_back(Unit_Of_Degrees(degrees));
  TCrest_Result result = TSearch(tones, seconds, progress).Run(std::move(units));
  if (progress) progress(planning::TTable_Step::Phasing, Crest_Iteration_Cap(), Crest_Iteration_Cap());
  return result;
}

double Grid_Peak(const TCrest_Tones& tones, const std::vector<double>& degrees) {
  TUnits units;
  for (const double value : degrees) units.push_back(Unit_Of_Degrees(value));
  return TGrid(tones).Synthesise(units);
}

}  // namespace crest_factor
