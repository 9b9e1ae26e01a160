#pragma once
// The window's table file written while its table is computed. The calling
// thread and a second one compute the amplitudes in steps; the second thread
// also turns the finished lines, in order, into text and hands them to the
// file, and computes only while the next lines to write are not ready. The
// disk so works from the first megabyte on, and both cores compute.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "planning/sine_table.hpp"
#include "platform/replace_file.hpp"

namespace planning {

// A helper thread running work, started with SIGINT, SIGTERM and SIGHUP
// blocked, so that they reach the thread that started it; not joinable where
// the system refuses a thread or has no memory for one.
std::thread Start_Helper(std::function<void()> work);

class TTable_Stream {
public:
  // Takes the memory that writing needs besides the table, before the file
  // is created; raises std::bad_alloc. table holds count words, D and the
  // shape give no failing line, and the shape's Bits is Default_Bits.
  TTable_Stream(std::uint16_t* table, std::uint32_t count, double D, const TSine_Shape& shape);
  ~TTable_Stream();
  TTable_Stream(const TTable_Stream&) = delete;
  TTable_Stream& operator=(const TTable_Stream&) = delete;

  // Computes the table and writes its lines to file, reporting the progress
  // of each step on this thread; raises the file's errors. Where no second
  // thread can be started, this one computes the whole table first.
  void Write(platform::TReplace_File& file, const TProgress& progress);

private:
  void Compute_Steps(const TProgress& progress);
  std::uint32_t Ready_Lines();
  std::uint32_t Ready_Lines_Locked() const;
  bool Compute_Next_Step();
  void Run() noexcept;
  void Write_Lines(bool streaming);
  std::uint32_t Wait_Ready(std::uint32_t line);
  void Report_Written(std::uint32_t lines);
  void Wait_For_Writing(const TProgress& progress);
  void Stop() noexcept;

  std::uint16_t* const Table;
  const std::uint32_t Count;
  const double Divisor;
  const TSine_Shape Shape;
  const std::uint32_t Steps;
  const std::unique_ptr<char[]> Buffer;
  const std::unique_ptr<bool[]> Step_Done;
  platform::TReplace_File* File = nullptr;

  std::mutex Mutex;  // guards what follows
  std::condition_variable Changed;
  std::uint32_t Next_Step = 0;    // the first step that no thread has taken
  std::uint32_t Ready_Steps = 0;  // steps 0 .. Ready_Steps - 1 are computed
  std::uint32_t Written = 0;      // lines handed to the file
  bool Stopping = false;          // the command ends early
  bool Done = false;              // the writing thread has finished
  std::exception_ptr Error;       // the writing's error
  std::thread Writer;
};

}  // namespace planning
