/*
 * Holds the one process-wide planner mutex, constructed on first call.
 */
#include "crest_factor/fftw_planner.hpp"

namespace crest_factor {

std::mutex& Fftw_Planner_Mutex() noexcept {
  static std::mutex mutex;
  return mutex;
}

}  // namespace crest_factor
