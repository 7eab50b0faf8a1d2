// The process layer in the Windows build (see process.hpp).  A Windows program starts with the
// standard handles Windows gives it and has no signals to inherit, so a child needs nothing
// set up; the build runs no scripts, so it has no bash to run.  What it does supply is the
// waiting lock, from the system: its compiler's C++ library has no std::mutex.
#include "process.hpp"

#include <windows.h>

namespace z47::process {

unsigned missing_standard_streams()
{
    return 0;
}

ChildSignalDefaults::ChildSignalDefaults() = default;
ChildSignalDefaults::~ChildSignalDefaults() = default;

void clear_signal_mask() {}

// ---- the waiting lock ----------------------------------------------------------------------

struct Monitor::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

Monitor::Monitor() : state_(new State) {}

void Monitor::lock() { AcquireSRWLockExclusive(&state_->lock); }

void Monitor::unlock() { ReleaseSRWLockExclusive(&state_->lock); }

void Monitor::wait() { SleepConditionVariableSRW(&state_->changed, &state_->lock, INFINITE, 0); }

void Monitor::notify_all() { WakeAllConditionVariable(&state_->changed); }

}  // namespace z47::process
