#include "nco/output_spectrum.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <numbers>
#include <queue>
#include <utility>

namespace nco {

namespace {

// The residue's bin in the folded spectrum of base: r or 2^bits - r.
std::uint32_t Folded(std::uint32_t r, std::uint32_t words) { return std::min(r, words - r); }

// |G(k)| of residue r for an accumulator S bits wider than the base.
double Gain(std::uint32_t r, std::uint32_t words, TWide k, unsigned wider, unsigned bits) {
  if (wider == 0) return 1.0;
  const double numerator = std::sin(std::numbers::pi * (static_cast<double>(r) / static_cast<double>(words)));
  const double place = std::ldexp(static_cast<double>(k), -static_cast<int>(bits));
  return std::fabs(numerator / std::sin(std::numbers::pi * place));
}

// log(sin(y) / y) for 0 < y < pi, to the last bits where y is small: there
// its Taylor series, whose omitted terms lie below 2^-60 of the sum for y < 1/4.
double Log_Sinc(double y) {
  if (y >= 0.25) return std::log(std::sin(y) / y);
  const double y2 = y * y;
  return -y2 * (1.0 / 6.0 + y2 * (1.0 / 180.0 + y2 * (1.0 / 2835.0 + y2 * (1.0 / 37800.0 + y2 / 467775.0))));
}

// 1 - |G(k)|^2 / 4^S for the first line k = r of residue r: the share of the
// residue's power that its other lines hold. It is near 0 for the carrier, so
// it is taken from the logarithms of the two sincs, not as a difference.
double Other_Lines_Share(std::uint32_t r, std::uint32_t words, unsigned wider) {
  if (wider == 0) return 0.0;
  const double a = std::numbers::pi * (static_cast<double>(r) / static_cast<double>(words));
  const double log_ratio = Log_Sinc(a) - Log_Sinc(std::ldexp(a, -static_cast<int>(wider)));
  return -std::expm1(2.0 * log_ratio);
}

struct TStream_Head {
  double Power;
  std::uint32_t Residue;
  TWide K;
  bool operator<(const TStream_Head& other) const { return Power < other.Power; }
};

}  // namespace

bool Lines_Tie(const TAccumulator_Lines& lines, const TLine& a, const TLine& b) {
  return std::fabs(std::sqrt(a.Power) - std::sqrt(b.Power)) <= lines.Tie_Width * std::max(a.Gain, b.Gain);
}

TNco_Spectrum::TNco_Spectrum(std::vector<std::int32_t> rom)
    : Rom(std::move(rom)), Rom_Bits(static_cast<unsigned>(std::countr_zero(Rom.size()))) {
  assert(Rom.size() >= 4 && std::has_single_bit(Rom.size()));
}

const spectrum::TPower_Spectrum& TNco_Spectrum::Base(unsigned bits) {
  const unsigned base_bits = std::min(bits, Rom_Bits);
  auto& base = Bases[base_bits];
  if (!base) {
    // An accumulator narrower than the ROM's address reads every 2^(P - A)th word.
    std::vector<std::int32_t> read(std::size_t{1} << base_bits);
    for (std::size_t p = 0; p < read.size(); ++p) read[p] = Rom[p << (Rom_Bits - base_bits)];
    base = std::make_unique<spectrum::TPower_Spectrum>(read);
  }
  return *base;
}

double TNco_Spectrum::Line_Power(const TAccumulator_Lines& lines, std::uint32_t r, TWide k) const {
  const auto& base = *Bases.at(lines.Base_Bits);
  const std::uint32_t words = base.Words();
  const unsigned wider = lines.Bits - lines.Base_Bits;
  const std::uint32_t bin = Folded(r, words);
  // The ROM's Nyquist bin holds |X|^2 alone; its lines below the output's Nyquist hold twice that.
  const double power = bin == words / 2 && wider > 0 ? 2.0 * base[bin] : base[bin];
  const double gain = Gain(r, words, k, wider, lines.Bits);
  return power * gain * gain;
}

const TAccumulator_Lines& TNco_Spectrum::Lines(unsigned bits, std::size_t count) {
  auto& lines = Cache[bits];
  if (lines.Bits != 0 && (lines.Strongest.size() >= count || lines.Every_Line)) return lines;
  const auto& base = Base(bits);
  lines.Bits = bits;
  lines.Base_Bits = std::min(bits, Rom_Bits);
  lines.Tie_Width = base.Tie_Width();
  lines.Strongest.clear();
  lines.Residues.clear();
  lines.Every_Line = false;
  const std::uint32_t words = base.Words();
  const unsigned wider = bits - lines.Base_Bits;
  // Each residue has its lines k = r + j 2^P up to L/2: 2^(S-1) of them, or
  // one below the output's Nyquist for a base of the accumulator's own width.
  const std::uint32_t last_residue = wider == 0 ? words / 2 : words - 1;
  const TWide lines_a_residue = wider == 0 ? 1 : TWide{1} << (wider - 1);
  // The residues by their first lines, strongest first; a stream joins the
  // merge when its first line is the strongest left, so that the queue holds
  // only the streams begun (a ROM of 2^26 words has as many residues).
  std::vector<double> firsts(last_residue + 1, 0.0);
  for (std::uint32_t r = 1; r <= last_residue; ++r) {
    if (spectrum::Is_Empty_Bin(base, Folded(r, words))) continue;
    firsts[r] = Line_Power(lines, r, r);
    lines.Residues.push_back(r);
  }
  std::sort(lines.Residues.begin(), lines.Residues.end(), [&firsts](std::uint32_t a, std::uint32_t b) {
    return firsts[a] > firsts[b] || (firsts[a] == firsts[b] && a < b);
  });
  std::priority_queue<TStream_Head> queue;
  std::size_t unbegun = 0;
  for (;;) {
    const bool begins =
        unbegun < lines.Residues.size() && (queue.empty() || firsts[lines.Residues[unbegun]] >= queue.top().Power);
    if (!begins && queue.empty()) break;
    TStream_Head head{};
    if (begins) {
      const std::uint32_t r = lines.Residues[unbegun++];
      head = {firsts[r], r, r};
    } else {
      head = queue.top();
      queue.pop();
    }
    const TLine line{head.K, head.Power, Gain(head.Residue, words, head.K, wider, bits)};
    if (lines.Strongest.size() >= count && !Lines_Tie(lines, lines.Strongest.back(), line)) return lines;
    lines.Strongest.push_back(line);
    if ((head.K - head.Residue) / words + 1 < lines_a_residue) {
      const TWide next = head.K + words;
      queue.push({Line_Power(lines, head.Residue, next), head.Residue, next});
    }
  }
  lines.Every_Line = true;
  return lines;
}

double TNco_Spectrum::Carrier_To_Rest(const TAccumulator_Lines& lines, const TLine& carrier) const {
  const auto& base = *Bases.at(lines.Base_Bits);
  const std::uint32_t words = base.Words();
  const unsigned wider = lines.Bits - lines.Base_Bits;
  assert(carrier.K < words);
  const auto residue = static_cast<std::uint32_t>(carrier.K);
  const std::uint32_t carrier_bin = Folded(residue, words);
  double others = 0.0;
  for (std::uint32_t bin = 1; bin <= words / 2; ++bin)
    if (bin != carrier_bin && !spectrum::Is_Empty_Bin(base, bin)) others += base[bin];
  // Every residue's lines hold 4^S times its bin; the carrier's residue keeps
  // the rest of its power on its other lines. Both sides are over 4^S.
  const double share = std::ldexp(carrier.Gain * carrier.Gain, -2 * static_cast<int>(wider));
  if (carrier_bin == words / 2 && wider > 0)
    return 2.0 * base[carrier_bin] * share / (others + base[carrier_bin] * (1.0 - 2.0 * share));
  return base[carrier_bin] * share / (others + base[carrier_bin] * Other_Lines_Share(residue, words, wider));
}

}  // namespace nco
