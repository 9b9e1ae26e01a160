#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "planning/sine_table.hpp"
#include "planning/table_stream.hpp"

namespace {

using namespace std::chrono_literals;
using TKept = planning::TTable_Stream::TKept;

// A table of many steps that goes around the ring more than twice, its last
// step short.
constexpr std::uint32_t Count = 40 * 65536 + 123;
constexpr double Divisor = 7.5;
const planning::TSine_Shape Shape{12, 30.0, 0.75};

// Copies the words it takes, each call after waiting delay, and raises at the
// take that holds word Fail_At, or at Finish when that is Count.
class TCopying_Sink final : public planning::TTable_Sink {
public:
  TCopying_Sink(std::chrono::microseconds delay, std::optional<std::uint32_t> fail_at)
      : Delay(delay), Fail_At(fail_at) {}
  void Take(const std::uint16_t* words, std::uint32_t first, std::uint32_t count) override {
    if (Fail_At && *Fail_At >= first && *Fail_At - first < count) throw std::runtime_error("the sink is full");
    EXPECT_EQ(first, Words.size());
    // Copied after the wait: the words stay valid for the whole call.
    std::this_thread::sleep_for(Delay);
    Words.insert(Words.end(), words, words + count);
  }
  void Finish() override {
    if (Fail_At == Count) throw std::runtime_error("the sink is full");
    Finished = true;
  }
  std::vector<std::uint16_t> Words;
  bool Finished = false;

private:
  std::chrono::microseconds Delay;
  std::optional<std::uint32_t> Fail_At;
};

struct TStream_Row {
  const char* Name;
  TKept Kept;
};

class TableStream : public testing::TestWithParam<TStream_Row> {};

// The computing runs ahead of a slow sink until the ring is full and then
// waits: every word arrives once, in order, as Build_Table gives it.
TEST_P(TableStream, SlowSinkTakesEveryWordInOrder) {
  const auto table = planning::Reserve_Table(Count, Divisor, Shape);
  planning::TTable_Stream stream(table.get(), Count, Divisor, Shape);
  TCopying_Sink sink(2ms, std::nullopt);
  stream.Run(sink, {}, GetParam().Kept);
  EXPECT_TRUE(sink.Finished);
  const auto expected = planning::Build_Table(Count, Divisor, Shape);
  ASSERT_EQ(sink.Words.size(), Count);
  EXPECT_TRUE(std::equal(sink.Words.begin(), sink.Words.end(), expected.get()));
}

struct TFailure_Row {
  const char* Name;
  std::uint32_t Fail_At;  // the word whose take raises; Count: Finish
};

class TableStreamFailure : public testing::TestWithParam<std::tuple<TStream_Row, TFailure_Row>> {};

// The sink's error leaves Run as it was raised, whether the computing waits
// for room in the ring or not, and nothing more reaches the sink.
TEST_P(TableStreamFailure, SinkErrorEndsTheRun) {
  const auto& [kept, failure] = GetParam();
  const auto table = planning::Reserve_Table(Count, Divisor, Shape);
  planning::TTable_Stream stream(table.get(), Count, Divisor, Shape);
  TCopying_Sink sink(100us, failure.Fail_At);
  try {
    stream.Run(sink, {}, kept.Kept);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the sink is full");
  }
  EXPECT_FALSE(sink.Finished);
  EXPECT_LE(sink.Words.size(), failure.Fail_At);
}

constexpr TStream_Row Kept_Rows[] = {{"Whole", TKept::Whole}, {"Ring", TKept::Ring}};

INSTANTIATE_TEST_SUITE_P(Kept, TableStream, testing::ValuesIn(Kept_Rows),
                         [](const auto& row) { return std::string(row.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Kept, TableStreamFailure,
    testing::Combine(testing::ValuesIn(Kept_Rows),
                     testing::Values(TFailure_Row{"FirstWord", 0}, TFailure_Row{"SecondStep", 65536 + 5},
                                     // Past the ring's 16 steps of 65536 words.
                                     TFailure_Row{"BeyondTheRing", 20 * 65536}, TFailure_Row{"LastWord", Count - 1},
                                     TFailure_Row{"Finish", Count})),
    [](const auto& row) { return std::string(std::get<0>(row.param).Name) + std::get<1>(row.param).Name; });

}  // namespace
