#pragma once
// FFTW's planner is not thread-safe: of its calls only fftw_execute may run on
// several threads at once. Every plan is made and destroyed holding this lock.

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

namespace crest_factor {

std::mutex& Fftw_Planner_Mutex() noexcept;

struct TFftw_Free {
  void operator()(void* data) const noexcept { fftw_free(data); }
};
template <typename T>
using TFftw_Array = std::unique_ptr<T[], TFftw_Free>;

// count Ts in FFTW's aligned memory; raises std::bad_alloc when it fails.
template <typename T>
TFftw_Array<T> Fftw_Array(std::size_t count) {
  auto* data = static_cast<T*>(fftw_malloc(count * sizeof(T)));
  if (data == nullptr) throw std::bad_alloc();
  return TFftw_Array<T>(data);
}

struct TFftw_Destroy {
  void operator()(fftw_plan_s* plan) const noexcept {
    const std::lock_guard lock(Fftw_Planner_Mutex());
    fftw_destroy_plan(plan);
  }
};
using TFftw_Plan = std::unique_ptr<fftw_plan_s, TFftw_Destroy>;

// Owns a plan made under the lock; raises std::bad_alloc for a null one.
inline TFftw_Plan Planned(fftw_plan plan) {
  if (plan == nullptr) throw std::bad_alloc();
  return TFftw_Plan(plan);
}

}  // namespace crest_factor
