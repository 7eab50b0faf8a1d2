// The run log: what each run of scripts wrote and how it ended, appended to one file in the
// user's state folder ($XDG_STATE_HOME/z47-kurulum-merkezi/betikler.log), so that a user whose
// install failed can send it to whoever helps them.  It keeps the newest runs: an entry that
// would take the file past max_bytes drops the oldest runs first.  Plain file calls, no Python:
// written with the interpreter lock released.  Only the Linux build runs scripts, and so only
// it writes the log.
#pragma once

#include <cstddef>
#include <string>

namespace z47::run_log {

inline constexpr const char* folder_name = "z47-kurulum-merkezi";  // in the user's state folder
inline constexpr const char* file_name = "betikler.log";
inline constexpr std::size_t max_bytes = 1 << 20;               // the whole file
inline constexpr std::size_t max_stream_bytes = 64 << 10;       // the end of each script's stream
// Each run's entry begins with a line that begins so (texts.hpp log_run).
inline constexpr const char* heading_mark = "=== ";

// Appends one run's entry to the log in `folder` (made, for the user alone, when missing).
// Returns the log's path, or "" when it could not be written: a log that cannot be written
// never fails a run.
std::string append(const std::string& folder, const std::string& entry);

}  // namespace z47::run_log
