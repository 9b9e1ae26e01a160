#pragma once
// FFTW's planner is not thread-safe: of its calls only fftw_execute may run on
// several threads at once. Every plan is made and destroyed holding this lock.

#include <mutex>

namespace crest_factor {

std::mutex& Fftw_Planner_Mutex() noexcept;

}  // namespace crest_factor
