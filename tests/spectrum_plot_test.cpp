// The spectrum plot: the file name's format, every spur kept visible, SVG and
// PNG that render (the SVG through rsvg-convert), and the file replaced as the
// table file is.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "number_text/number_format.hpp"
#include "planning/sine_table.hpp"
#include "platform/errors.hpp"
#include "spectrum/analyse.hpp"
#include "spectrum/plot.hpp"
#include "spectrum/sum_report.hpp"
#include "tests/child_process.hpp"
#include "tests/temp_folder.hpp"

namespace {

using spectrum::TPlot_Format;

struct TFormat_Row {
  const char* Name;
  const char* File_Name;
  std::optional<TPlot_Format> Format;
};

const std::vector<TFormat_Row> Format_Rows = {
    {"Svg", "plot.svg", TPlot_Format::Svg},
    {"Png", "out/plot.png", TPlot_Format::Png},
    {"AnyCase", "PLOT.Svg", TPlot_Format::Svg},
    {"OnlyTheLastExtension", "plot.svg.txt", std::nullopt},
    {"OtherPicture", "plot.jpg", std::nullopt},
    {"NoDot", "svg", std::nullopt},
    {"Empty", "", std::nullopt},
};

class PlotFormat : public testing::TestWithParam<TFormat_Row> {};

TEST_P(PlotFormat, FollowsTheExtension) {
  EXPECT_EQ(spectrum::Plot_Format_Of(GetParam().File_Name), GetParam().Format);
}

INSTANTIATE_TEST_SUITE_P(Names, PlotFormat, testing::ValuesIn(Format_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

spectrum::TAnalysis Analysis(std::uint32_t count, double D) {
  const auto table = planning::Build_Table(count, D);
  return spectrum::Analyse_Values({table.get(), table.get() + count}, 1.5e9, D);
}

struct TLabel_Row {
  const char* Name;
  std::uint32_t Words;
  double Clock_Rate;
  std::uint32_t Bin;
  const char* Label;
};

// At least 3 decimals, and as many more as bins 1 apart need to read apart:
// 120,000 words at 2.4 GHz put bins 20 kHz apart, so a spur 200 kHz from a
// 1.0001 GHz carrier is not "1.000 GHz" as well.
const std::vector<TLabel_Row> Label_Rows = {
    {"DefaultTable", 1920, 1.5e9, 256, "200.000 MHz"},
    {"CarrierOfManyWords", 120000, 2.4e9, 50005, "1.00010 GHz"},
    {"SpurBesideIt", 120000, 2.4e9, 50015, "1.00030 GHz"},
    {"NeighbourBin", 120000, 2.4e9, 50006, "1.00012 GHz"},
    {"LargestTable", 8323072, 1.5e9, 1109743, "200.0000 MHz"},
    {"KiloHertz", 1000, 10e3, 3, "0.030 kHz"},
    {"FractionOfTheClock", 1000, std::numeric_limits<double>::infinity(), 3, "0.003 x clock rate"},
};

class FrequencyLabel : public testing::TestWithParam<TLabel_Row> {};

TEST_P(FrequencyLabel, TellsNeighbouringBinsApart) {
  const TLabel_Row& row = GetParam();
  number_text::Set_Number_Format({});
  std::vector<std::int32_t> values(row.Words, 0);
  values[0] = 1;
  const auto analysis = spectrum::Analyse_Values(values, row.Clock_Rate, 7.5);
  EXPECT_EQ(spectrum::Frequency_Label(analysis, row.Bin), row.Label);
  EXPECT_NE(spectrum::Frequency_Label(analysis, row.Bin), spectrum::Frequency_Label(analysis, row.Bin + 1));
}

INSTANTIATE_TEST_SUITE_P(Bins, FrequencyLabel, testing::ValuesIn(Label_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

struct TWrap_Row {
  const char* Name;
  std::uint32_t Words;
  double Divisor;
  std::size_t Shown;  // words on each side of the wrap
};

class WrapWords : public testing::TestWithParam<TWrap_Row> {};

// The lower panel: the table's last period, then its first, where a table
// that does not hold whole periods jumps.
TEST_P(WrapWords, AreTheLastPeriodThenTheFirst) {
  const TWrap_Row& row = GetParam();
  const auto analysis = Analysis(row.Words, row.Divisor);
  const auto& v = analysis.Values;
  std::vector<std::int32_t> expected(v.end() - static_cast<std::ptrdiff_t>(row.Shown), v.end());
  expected.insert(expected.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(row.Shown));
  EXPECT_EQ(spectrum::Wrap_Words(analysis), expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, WrapWords,
                         testing::Values(TWrap_Row{"WholePeriods", 1920, 7.5, 8}, TWrap_Row{"PhaseJump", 1920, 7.3, 8},
                                         TWrap_Row{"NegativeDivisor", 1920, -7.3, 8},
                                         // A period longer than the table: the whole table on both sides.
                                         TWrap_Row{"LongPeriod", 5, 7.3, 5},
                                         TWrap_Row{"CappedAt128", 1920, 1000.5, 128},
                                         TWrap_Row{"AtLeastOne", 1920, 0.9, 1}),
                         [](const auto& row) { return std::string(row.param.Name); });

// A table of 8,323,072 words puts about 4,700 bins in each of 880 columns: the
// carrier and the worst spur, a few bins apart, keep their columns' peaks.
TEST(ColumnPeaks, KeepTheStrongestBinOfEachColumn) {
  const auto analysis = Analysis(8'323'072, 7.3);
  const auto& power = analysis.Power;
  const std::vector<double> peaks = spectrum::Column_Peaks(power, 880);
  ASSERT_EQ(peaks.size(), 880u);
  const std::uint32_t last = power.Last_Bin();
  EXPECT_EQ(*std::max_element(peaks.begin(), peaks.end()), power[analysis.Purity.Carrier_Bin]);
  // Each bin's column: its position k / last across the columns.
  std::vector<double> expected(880, 0.0);
  for (std::uint32_t k = 1; k <= last; ++k) {
    const std::size_t column = std::min<std::size_t>(std::uint64_t{k} * 880 / last, 879);
    expected[column] = std::max(expected[column], power[k]);
  }
  EXPECT_EQ(peaks, expected);
  const std::size_t spur_column = std::uint64_t{analysis.Purity.Worst_Spur_Bin.value()} * 880 / last;
  EXPECT_EQ(peaks[spur_column], std::max(power[analysis.Purity.Worst_Spur_Bin.value()], peaks[spur_column]));
}

// Fewer bins than columns: each bin has a column of its own, the rest stay 0.
TEST(ColumnPeaks, SpreadAFewBinsOut) {
  const auto analysis = Analysis(16, 7.5);
  const std::vector<double> peaks = spectrum::Column_Peaks(analysis.Power, 32);
  for (std::uint32_t k = 1; k <= 8; ++k) EXPECT_EQ(peaks[std::min(k * 4, 31u)], analysis.Power[k]) << "bin " << k;
  EXPECT_EQ(std::count(peaks.begin(), peaks.end(), 0.0), 32 - 8);
}

// An odd size: bin k lies at k / N of the clock rate, 2k / N of the axis up to
// half of it; bins 1 and 2 of 5 at 0.4 and 0.8 of it.
TEST(ColumnPeaks, PlaceTheBinsOfAnOddSizeAtTheirFrequencies) {
  const auto analysis = Analysis(5, 2.5);
  const std::vector<double> peaks = spectrum::Column_Peaks(analysis.Power, 10);
  std::vector<double> expected(10, 0.0);
  expected[4] = analysis.Power[1];
  expected[8] = analysis.Power[2];
  EXPECT_EQ(peaks, expected);
}

// The bin behind each column's peak (what the planner's pointer tells): it
// falls in that column and holds its peak; a column no bin falls in has none.
TEST(ColumnPeaks, NameTheBinOfEachPeak) {
  struct TRow {
    std::uint32_t Words;
    double Divisor;
    std::size_t Columns;
  };
  // Fewer bins than columns, an odd size, several bins a column and a column a bin.
  for (const TRow row : {TRow{16, 7.5, 32}, TRow{5, 2.5, 10}, TRow{1920, 7.5, 200}, TRow{1920, 7.5, 960}}) {
    const auto analysis = Analysis(row.Words, row.Divisor);
    const std::vector<double> peaks = spectrum::Column_Peaks(analysis.Power, row.Columns);
    const auto column_of = [&row](std::uint32_t k) {
      return std::min<std::size_t>(2 * std::uint64_t{k} * row.Columns / row.Words, row.Columns - 1);
    };
    std::vector<bool> holds_a_bin(row.Columns, false);
    for (std::uint32_t k = 1; k <= analysis.Power.Last_Bin(); ++k) holds_a_bin[column_of(k)] = true;
    for (std::size_t c = 0; c < row.Columns; ++c) {
      const auto bin = spectrum::Column_Peak_Bin(analysis.Power, c, row.Columns);
      ASSERT_EQ(bin.has_value(), holds_a_bin[c]) << row.Words << " words, column " << c;
      if (!bin) continue;
      EXPECT_EQ(analysis.Power[*bin], peaks[c]) << row.Words << " words, column " << c;
      EXPECT_EQ(column_of(*bin), c);
    }
  }
}

using TSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

struct TColour {
  int Red, Green, Blue;
};

// The colours of a PNG file, as 0xRRGGBB.
std::set<std::uint32_t> Colours(const std::string& png_file) {
  const TSurface surface(cairo_image_surface_create_from_png(png_file.c_str()), cairo_surface_destroy);
  EXPECT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS) << png_file;
  EXPECT_EQ(cairo_image_surface_get_width(surface.get()), 1000);
  EXPECT_EQ(cairo_image_surface_get_height(surface.get()), 720);
  cairo_surface_flush(surface.get());
  std::set<std::uint32_t> colours;
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < cairo_image_surface_get_height(surface.get()); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < cairo_image_surface_get_width(surface.get()); ++x) colours.insert(row[x] & 0xFFFFFFu);
  }
  return colours;
}

// The colour of one pixel of a PNG file, as 0xRRGGBB.
std::uint32_t Pixel(const std::string& png_file, int x, int y) {
  const TSurface surface(cairo_image_surface_create_from_png(png_file.c_str()), cairo_surface_destroy);
  EXPECT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS) << png_file;
  cairo_surface_flush(surface.get());
  const unsigned char* row = cairo_image_surface_get_data(surface.get()) +
                             static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.get());
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
}

// Not blank: white paper, dark ink, and the full colours of the stems and of
// the carrier's and the worst spur's marks.
void Expect_Drawn(const std::string& png_file) {
  const auto colours = Colours(png_file);
  for (const std::uint32_t colour : {0xFFFFFFu, 0x1A1A1Au, 0x1A4DB3u, 0xCC1A1Au, 0xE68000u})
    EXPECT_TRUE(colours.count(colour)) << png_file << " lacks " << std::hex << colour;
}

struct TPlot_Row {
  const char* Name;
  double Divisor;
};

class Plot : public testing::TestWithParam<TPlot_Row> {};

TEST_P(Plot, RendersAsSvgAndPng) {
  const tests::TTemp_Folder folder(true);
  const auto analysis = Analysis(1920, GetParam().Divisor);
  spectrum::TPlot_File("plot.svg").Write(analysis);
  spectrum::TPlot_File("plot.png").Write(analysis);
  EXPECT_EQ(tests::Read_File("plot.png").substr(0, 8), "\x89PNG\r\n\x1A\n");
  Expect_Drawn("plot.png");
  ASSERT_EQ(tests::Run_Program(RSVG_CONVERT, {"-o", "svg.png", "plot.svg"}, "out.txt", "err.txt"), 0)
      << tests::Read_File("err.txt");
  Expect_Drawn("svg.png");
}

INSTANTIATE_TEST_SUITE_P(Tables, Plot, testing::Values(TPlot_Row{"WholePeriods", 7.5}, TPlot_Row{"PhaseJump", 7.3}),
                         [](const auto& row) { return std::string(row.param.Name); });

// The 600 MHz carrier of 5 words at 1.5 GHz: its mark (a dot of radius 4 at
// 0 dBc) lies at 0.8 of the axis, x = 90 + 0.8 * 880 = 794, y = 82.35.
TEST(Plot, MarksTheCarrierOfAnOddSizeAtItsFrequency) {
  const tests::TTemp_Folder folder(true);
  spectrum::TPlot_File("plot.png").Write(Analysis(5, 2.5));
  EXPECT_EQ(Pixel("plot.png", 794, 82), 0xCC1A1Au);
}

// The words 2 3 1 seven times hold power at DC and the carrier only: no
// worst spur to mark, and the title reads inf.
TEST(Plot, MarksNoSpurOfACleanTable) {
  const tests::TTemp_Folder folder(true);
  std::vector<std::int32_t> values;
  for (int i = 0; i < 7; ++i) values.insert(values.end(), {2, 3, 1});
  spectrum::TPlot_File("plot.png").Write(spectrum::Analyse_Values(values, 1.5e9, 3.0));
  const auto colours = Colours("plot.png");
  EXPECT_TRUE(colours.count(0xCC1A1Au));
  EXPECT_FALSE(colours.count(0xE68000u));
}

// 1.000 and 1.010 GHz at 12 GS/s (bins 400 and 404 of 4,800 words) through a
// mildly cubic amplifier, 14 bits: every product holds power.
spectrum::TSum_Analysis Two_Tone_Analysis() {
  constexpr std::size_t N = 4800;
  std::vector<std::int32_t> values(N);
  for (std::size_t i = 0; i < N; ++i) {
    const double x = 2.0 * M_PI * static_cast<double>(i) / N;
    const double s = 0.45 * (std::sin(400 * x) + std::sin(404 * x));
    values[i] = static_cast<std::int32_t>(std::ceil(8191.5 * (s + 0.01 * s * s * s) + 8191.5));
  }
  return spectrum::Analyse_Sum_Values(values, 12e9, {400, 404}, 14, false);
}

// Both tones' dots (at 0 dBc: y = 82.35; x = 90 + 2 * 400 / 4800 * 880 =
// 236.67 and 238.13) in the tones' colour, the products' in the harmonics',
// the worst spur's mark; SVG and PNG.
TEST(Plot, MarksASumsTonesAndProducts) {
  const tests::TTemp_Folder folder(true);
  const auto analysis = Two_Tone_Analysis();
  spectrum::TPlot_File("plot.png").Write(analysis);
  spectrum::TPlot_File("plot.svg").Write(analysis);
  Expect_Drawn("plot.png");
  EXPECT_TRUE(Colours("plot.png").count(0x2E8B57u));
  EXPECT_EQ(Pixel("plot.png", 236, 82), 0xCC1A1Au);
  EXPECT_EQ(Pixel("plot.png", 238, 82), 0xCC1A1Au);
  ASSERT_EQ(tests::Run_Program(RSVG_CONVERT, {"-o", "svg.png", "plot.svg"}, "out.txt", "err.txt"), 0)
      << tests::Read_File("err.txt");
  Expect_Drawn("svg.png");
}

// A tiny clock rate puts the whole axis near the smallest subnormal, where a
// tick step rounds to zero: the plot is still drawn, and drawn once. Run in a
// child so that a plot that never ends fails the test.
struct TRate_Row {
  const char* Name;
  double Clock_Rate;
};

class TinyClockRate : public testing::TestWithParam<TRate_Row> {};

TEST_P(TinyClockRate, StillEndsThePlot) {
  const tests::TTemp_Folder folder(true);
  const auto table = planning::Build_Table(1920, 7.5);
  const auto analysis = spectrum::Analyse_Values({table.get(), table.get() + 1920}, GetParam().Clock_Rate, 7.5);
  tests::TChild child = tests::Start_Child([&](int report) {
    spectrum::TPlot_File("plot.png").Write(analysis);
    tests::Report(report);
  });
  const bool ended = tests::Wait_Report(child);
  if (!ended) kill(child.Pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(tests::Finish_Child(child, status), ended ? "no error" : "");
  ASSERT_TRUE(ended) << "the plot did not end";
  Expect_Drawn("plot.png");
}

INSTANTIATE_TEST_SUITE_P(Rates, TinyClockRate,
                         testing::Values(TRate_Row{"TickStepUnderflows", 1e-322},
                                         // Its half rounds to zero.
                                         TRate_Row{"SmallestSubnormal", 5e-324}, TRate_Row{"Subnormal", 1e-310},
                                         TRate_Row{"SmallestNormals", 1e-300}, TRate_Row{"NanoHertz", 3e-9}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(Plot, ReplacesAnExistingFile) {
  const tests::TTemp_Folder folder(true);
  tests::Write_File("plot.svg", std::string(1 << 20, 'x'));
  spectrum::TPlot_File("plot.svg").Write(Analysis(1920, 7.5));
  const std::string svg = tests::Read_File("plot.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(svg.find('x' + std::string(100, 'x')), std::string::npos);
  EXPECT_EQ(tests::Entries(folder.Path), (std::set<std::string>{"plot.svg"}));
}

planning::TMemory_Fields Table_Fields(const char* divisor) {
  planning::TMemory_Fields fields;
  fields.Replace_Text(planning::TField::Divisor_Edit, divisor);
  fields.Replace_Text(planning::TField::Min_Memory_Size_Edit, "1920");
  return fields;
}

// The plot file is created before the long work: its error comes before one
// that the analysis finds (a divisor of 1e300 gives a table without a sine).
TEST(Plot, CreationErrorComesFirstAndLeavesNoFile) {
  const tests::TTemp_Folder folder(true);
  for (const char* divisor : {"7.500000", "1e300"}) {
    try {
      spectrum::Analyse_Sinewave(Table_Fields(divisor), {}, "missing/plot.png");
      ADD_FAILURE() << "no error";
    } catch (const platform::EFCreateError& error) {
      EXPECT_EQ(error.Message(), "Unable to create file \"missing/plot.png\": No such file or directory");
    }
  }
  // A failed analysis removes the plot file it had created.
  EXPECT_THROW(spectrum::Analyse_Sinewave(Table_Fields("1e300"), {}, "plot.png"), platform::EAnalyseError);
  EXPECT_TRUE(tests::Entries(folder.Path).empty());
}

}  // namespace
