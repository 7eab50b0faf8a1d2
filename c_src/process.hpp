// The centre's view of the system's processes: is a script there, run it with bash, wait for
// it with a time limit; and what every process the centre starts (a script, a tool) begins
// with.
//
// Plain system calls, no Python: the worker calls these with the interpreter lock released,
// so the window's thread keeps running while a script starts, runs and ends.
//
// process_posix.cpp does the real work on Linux (and any POSIX system).  Windows runs no
// script (platform_rules.hpp: the worker plans none there), so process_windows.cpp answers the
// existence test and refuses to start bash; there a started program gets what Windows gives it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace z47::process {

// ---- what every child of the centre begins with ----------------------------------------------
//
// A script and a started tool begin as a program started from a fresh terminal does, whatever
// session the centre itself was started in: descriptors 0, 1 and 2 open, every signal at its
// default and none blocked.  A desktop's launcher may start the centre without standard
// streams, `nohup` or a shell's `&` start it with signals ignored, a session manager with
// SIGCHLD ignored; none of that is the tool's business, and a tool's own child processes would
// otherwise report exit status 0 whatever they returned (SIGCHLD ignored).

// The standard streams (0, 1, 2) this process cannot pass on to a child, as bits (1 << fd).  A
// stream is missing when its descriptor is closed, or when it is one of the centre's own,
// opened close-on-exec: its number was free because the centre was started without that stream
// (the signal wake-up socket, Qt's display connection).  A child gets /dev/null there instead
// of a closed descriptor, so its first `echo` does not fail.
unsigned missing_standard_streams();

// While it lives, a program started on this thread by Python's subprocess begins with every
// signal at its default.  subprocess resets only the signals Python itself ignores; a signal
// the centre was started with ignored (and keeps ignored, see stop_signals.hpp) would pass on
// across exec.  So each such signal is caught by a handler that does nothing while the guard
// lives (for the centre the same as ignoring it), which exec sets back to the default in the
// child; SIGCHLD is set to its default for good (see start_bash).  The mask the child gets is
// the calling thread's, which main empties (clear_signal_mask).
class ChildSignalDefaults {
public:
    ChildSignalDefaults();
    ~ChildSignalDefaults();
    ChildSignalDefaults(const ChildSignalDefaults&) = delete;
    ChildSignalDefaults& operator=(const ChildSignalDefaults&) = delete;

private:
    unsigned long long swapped_ = 0;  // bit (1 << (signal - 1)) for each signal to ignore again
};

// Unblocks every signal on the calling thread.  A blocked mask is inherited across exec from
// whatever started the centre (never what a person asks for: a shell can only ignore
// signals); kept, it would hold SIGTERM back from the centre and pass on to every tool.
void clear_signal_mask();

// 0 when something is at the path (links followed), -1 when nothing can be there (missing, a
// component that is no folder, a name the system cannot take), otherwise the errno that
// stopped the test.  The path is file-system bytes: UTF-8 on Windows, as Python gives them.
int probe(const std::string& path);

// How a started script ended.
struct Ending {
    // lost: the child ended but its status could not be read (someone else collected it).
    enum Kind { exited, signalled, timed_out, lost } kind;
    int value;  // exit status for `exited`, signal number for `signalled`, 0 otherwise
};

// What an attempt to start bash gave: the child's pid, or the system's error number.
struct Start {
    pid_t pid;  // valid when error == 0
    int error;  // errno of the failed start (ENOENT when bash is not on PATH, ...)
};

// Starts `bash <script>` as a child: bash is the first one found in PATH's absolute folders
// (the system's default search path when PATH is unset; empty and relative entries, which
// name the current folder, are never searched), the script path is its single argument
// exactly as given (file-system bytes), and the child inherits the environment, the working
// directory and the standard streams (/dev/null for a missing one, see above).  No other
// descriptor reaches the child, every signal is at its default in it and none is blocked.
// The child leads a new session (no
// controlling terminal), so signals a script sends to its process group never reach the
// centre.  Fails with ENOENT when no such bash
// exists and with EACCES when the only ones found may not be executed.
//
// So that the script's status can be read, before each start a SIGCHLD ignored in this process
// is set back to its default and an SA_NOCLDWAIT on it is dropped: that changes the whole
// process, not only the child.
Start start_bash(const std::string& script);

// Waits until the child ends or `limit` has passed since `started`.  On time-out the child
// (bash itself, not what it started) is killed with SIGKILL and reaped before returning, so no
// zombie is ever left behind.  A child whose status could not be read is `lost`, never a
// clean exit.
Ending wait_for(pid_t pid, std::chrono::steady_clock::time_point started, std::chrono::milliseconds limit);

}  // namespace z47::process
