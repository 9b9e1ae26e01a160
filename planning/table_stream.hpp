#pragma once
// A table computed in steps while its finished words go, in order, to a sink
// (a file format, say). The calling thread and a second one compute the
// amplitudes; the second thread also hands the finished steps to the sink, and
// computes only while the next step to hand on is not ready. A file so gets
// its first bytes early, and both cores compute.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "planning/sine_table.hpp"

namespace planning {

// A helper thread running work, started with SIGINT, SIGTERM and SIGHUP
// blocked, so that they reach the thread that started it; not joinable where
// the system refuses a thread or has no memory for one.
std::thread Start_Helper(std::function<void()> work);

// Takes a table's finished words in address order, all on one thread.
class TTable_Sink {
public:
  virtual ~TTable_Sink() = default;
  // words[0 .. count - 1] are the amplitudes of words first .. first + count - 1,
  // valid only during the call: the stream may compute other words into that
  // memory once it returns, so a sink copies what it keeps. An error it
  // raises ends the stream's run, which raises it in turn.
  virtual void Take(const std::uint16_t* words, std::uint32_t first, std::uint32_t count) = 0;
  // Every word has been taken.
  virtual void Finish() = 0;
};

// Computes the amplitudes of words first .. first + count - 1 into
// amplitudes; called on either thread, for steps that do not overlap.
using TAmplitude_Source = std::function<void(std::uint32_t first, std::uint32_t count, std::uint16_t* amplitudes)>;

class TTable_Stream {
public:
  // Takes the memory that the stream needs besides the table; raises
  // std::bad_alloc. table holds count words, D and the shape give no failing word.
  TTable_Stream(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape);
  // The same for words that source computes.
  TTable_Stream(std::uint16_t* table, std::uint32_t count, TAmplitude_Source source);
  ~TTable_Stream();
  TTable_Stream(const TTable_Stream&) = delete;
  TTable_Stream& operator=(const TTable_Stream&) = delete;

  // What the table's memory holds once Run has handed every word on.
  enum class TKept {
    Whole,  // every word in its place
    // Only the words that passed last: the steps go through a ring at the
    // table's start, each slot computed again once its words are handed on,
    // so that a long table touches little fresh memory. Without a second
    // thread the whole table is used after all.
    Ring,
  };

  // Computes the table and hands it to sink, reporting the progress of each
  // step on this thread; raises the sink's errors. Where no second thread can
  // be started, this one computes the whole table first.
  void Run(TTable_Sink& sink, const TProgress& progress, TKept kept = TKept::Whole);

  // Computes the table on this thread alone, in the same steps, reporting
  // the computing. A second thread would leave its memory arena behind, where
  // later allocations of the process could find room that a limit on the
  // address space should deny.
  void Fill(const TProgress& progress);

private:
  void Compute_Steps(const TProgress& progress);
  std::uint32_t Ready_Words();
  std::uint32_t Ready_Words_Locked() const;
  std::uint16_t* Words_Of(std::uint32_t step) const;
  bool Has_Room_Locked() const;
  bool Compute_Next_Step(bool wait_for_room);
  void Run_Sink_Thread() noexcept;
  void Hand_On_While_Computed();
  void Hand_On_All();
  std::uint32_t Compute_Until_Ready(std::uint32_t word);
  void Report_Handed_On(std::uint32_t words);
  void Wait_For_Sink(const TProgress& progress);
  void Stop() noexcept;

  std::uint16_t* const Table;
  const std::uint32_t Count;
  const TAmplitude_Source Source;
  const std::uint32_t Steps;
  const std::unique_ptr<bool[]> Step_Done;
  TTable_Sink* Sink = nullptr;
  std::uint32_t Ring_Steps;  // the slots that steps go through: Steps for the whole table

  std::mutex Mutex;  // guards what follows
  std::condition_variable Changed;
  std::uint32_t Next_Step = 0;    // the first step that no thread has taken
  std::uint32_t Ready_Steps = 0;  // steps 0 .. Ready_Steps - 1 are computed
  std::uint32_t Handed_On = 0;    // words taken by the sink
  bool Stopping = false;          // the command ends early
  bool Done = false;              // the sink's thread has finished
  std::exception_ptr Error;       // the sink's error
  std::thread Sink_Thread;
};

}  // namespace planning
