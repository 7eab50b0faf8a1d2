// The centre's view of the system's processes: what every process the centre starts (a script,
// a tool) begins with, a lock for threads that wait for their turn, and, where the centre runs
// scripts, running one with bash within a time limit.
//
// Plain system calls, no Python: the worker calls these with the interpreter lock released,
// so the window's thread keeps running while a script starts, runs and ends.
//
// process_posix.cpp does the work on Linux (and any POSIX system).  process_windows.cpp is the
// Windows build's: a Windows program starts with the standard handles Windows gives it and
// has no signals to inherit, so there is nothing to set up for a child; and that build runs no
// scripts (platform_rules.hpp), so it carries no bash at all.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace z47::process {

// ---- what every child of the centre begins with ----------------------------------------------
//
// A script and a started tool begin as a program started from a fresh terminal does, whatever
// session the centre itself was started in: descriptors 0, 1 and 2 open and alive, every
// signal at its default and none blocked, and the environment the user gave the centre.  A
// desktop's launcher may start the centre without standard streams, `nohup` or a shell's `&`
// start it with signals ignored, a session manager with SIGCHLD ignored, and the terminal it
// was started from may be closed while it runs; none of that is the tool's business, and a
// tool's own child processes would otherwise report exit status 0 whatever they returned
// (SIGCHLD ignored).

// The standard streams (0, 1, 2) a child cannot be given as this process has them, as bits
// (1 << fd): the child gets /dev/null there instead.  Asked at each start, since what a stream
// leads to changes while the centre runs (a terminal closed, a shell's `fg` and `bg`).  A
// stream is missing
// - when its descriptor is closed, or is one of the centre's own, opened close-on-exec: its
//   number was free because the centre was started without that stream (the signal wake-up
//   pipe, Qt's display connection).  A child's first `echo` would fail there;
// - when it is dead: a terminal that has been hung up (its window closed after `setsid` or
//   `& disown`), an output into a pipe whose reader has gone or to a socket whose peer has.
//   A child's first `echo` would fail there (EIO) or end it (SIGPIPE).  A standard input
//   whose writer has gone is left as it is: it reads what is left, then its end;
// - for standard input, when it is a terminal that is not the centre's to read: not its
//   controlling terminal, or one whose foreground the centre is not (a shell's `&` or `bg`).
//   Job control stops the centre for reading there, not its children: each in a session of
//   its own, they would take the lines the user types for the shell.  Any other standard
//   input (a file, a pipe) is what the user gave the centre, and is passed on.
// On Windows: none.
unsigned missing_standard_streams();

// The centre's own settings: environment variables it gives itself at its import where the
// user has set none (module_init.cpp), for Qt to read when the centre's application is made.
// They are the centre's alone: a Qt 5 tool started with them would draw at another scale than
// when the desktop's menu starts it, and a script would hand them on to what it starts.  So a
// child is not given one the centre gave itself while it holds the centre's value; a value
// the user gave the centre, or one set since, passes on as it is.
//
// The launcher of the Windows package decides a few more for the centre, whatever the user set
// (Qt's platform and plugin folders, launcher/src/bootstrap_script.cpp): it leaves the user's
// values it replaced in sys (replaced_settings.h), and a tool started while such a variable
// holds the launcher's value gets the user's value back, by the same rule.  (Scripts do not
// read the record: the Windows package runs none, and on Linux the centre is started without
// the launcher.)
struct OwnSetting {
    const char* name;
    const char* value;
};
inline constexpr OwnSetting own_settings[] = {
    {"QT_AUTO_SCREEN_SCALE_FACTOR", "1"},  // Qt 5.6 to 5.13: scale with the screen
    {"QT_ENABLE_HIGHDPI_SCALING", "1"},    // the same from Qt 5.14 on
};

namespace detail {
// Bit (1 << i): the centre gave itself own_settings[i].  Set at the import, read at each start,
// on whichever thread starts the child.
inline std::atomic<unsigned> given_by_centre{0};
}  // namespace detail

// Notes that the centre has given itself `setting`, an element of own_settings.
inline void note_given_by_centre(const OwnSetting& setting)
{
    detail::given_by_centre |= 1u << (&setting - own_settings);
}

// Whether the centre gave itself `setting`, an element of own_settings.
inline bool given_by_centre(const OwnSetting& setting)
{
    return (detail::given_by_centre & (1u << (&setting - own_settings))) != 0;
}

// While it lives, a program started on this thread by Python's subprocess begins with every
// signal at its default.  subprocess resets only the signals Python itself ignores; a signal
// the centre was started with ignored (and keeps ignored, see stop_signals.hpp) would pass on
// across exec.  So each such signal is caught by a handler that does nothing while the guard
// lives (for the centre the same as ignoring it), which exec sets back to the default in the
// child; SIGCHLD is set to its default for good (see run_bash).  The mask the child gets is
// the calling thread's, which main empties (clear_signal_mask).  On Windows it does nothing.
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
// signals); kept, it would hold SIGTERM back from the centre and pass on to every tool.  On
// Windows it does nothing.
void clear_signal_mask();

// ---- waiting for a turn ----------------------------------------------------------------------

// A lock with a condition to wait on under it (std::lock_guard takes it).  std::mutex and
// std::condition_variable on Linux; the Windows cross compiler's C++ library (its win32 thread
// model) has neither, so the Windows build supplies the system's own SRW lock and condition
// variable.  Lives as long as the process.
class Monitor {
public:
    Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void lock();
    void unlock();
    // While locked: lets go of the lock, sleeps until notified (or for no reason: callers
    // wait in a loop), and takes the lock again.
    void wait();
    void notify_all();

private:
    struct State;
    State* state_;  // never freed: a thread may wait on it while the process ends
};

// ---- running a script with bash (not in the Windows build) --------------------------------

#ifndef _WIN32
// What a script writes to one of its streams, kept in a file of its own in the system's
// temporary folder: a file without a name, which no other process can open by one and which
// goes when it is closed.  Not a pipe: a daemon the script starts keeps the script's streams,
// and a pipe it holds open would never come to an end, while a file is read back as it is once
// bash has ended.
class CapturedOutput {
public:
    CapturedOutput();  // fd() is -1 when no such file could be made
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    int fd() const { return fd_; }
    unsigned long long size() const;
    // The last bytes written, at most max_bytes, into `out`: with room for them made
    // beforehand, this allocates nothing.
    void tail_into(std::string& out, std::size_t max_bytes) const;
    void copy_to(int stream) const;  // everything, to one of the centre's streams

private:
    int fd_;
};

// Writes all of `data` to the descriptor, as far as it takes it: false when it took not all.
bool write_all(int fd, std::string_view data);

// Makes `folder` (absolute) and the folders above it that are missing, for the user alone;
// true when it is a folder then.
bool make_folders(const std::string& folder);

// A lock on a file that one process at a time holds: one run at a time across the user's
// centres.  Released when it goes (or when its process ends, however that ends).
class FileLock {
public:
    explicit FileLock(const std::string& path);  // opens the file, creating it; takes nothing yet
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool usable() const { return fd_ >= 0; }  // false: the file could not be opened
    bool try_take();                          // takes it if it is free
    void take();                              // waits until it is free, then takes it

private:
    int fd_;
};

// How a script's run ended.
struct Ending {
    enum Kind {
        missing,      // nothing is at the path (missing, a component that is no folder, a name
                      // the system cannot take): nothing ran
        unreadable,   // the test for the path failed: `value` is its errno
        not_started,  // bash could not be started: `value` is the errno (ENOENT: no bash in PATH)
        exited,       // `value` is the exit status
        signalled,    // `value` is the signal number
        timed_out,    // still running at the limit: bash was killed and reaped
        lost,         // it ended, but its status could not be read (someone else collected it)
    } kind;
    int value;
};

// Tests the path (links followed), then runs `bash <script>` and waits for it at most `limit`,
// counted from its start.
//
// bash is the first one found in PATH's absolute folders (the system's default search path
// when PATH is unset; empty and relative entries, which name the current folder, are never
// searched); the script path is its single argument exactly as given (file-system bytes); the
// child inherits the environment, the working directory and the standard streams (/dev/null
// for a missing one, see above).  No other descriptor reaches the child, every signal is at
// its default in it and none is blocked.  The child leads a new session (no controlling
// terminal), so signals a script sends to its process group never reach the centre.  Fails to
// start with ENOENT when no such bash exists and with EACCES when the only ones found may not
// be executed.
//
// On time-out bash itself (not what it started) is killed with SIGKILL and reaped before
// returning, so no zombie is left behind.  A status that cannot be read is `lost`, never a
// clean exit.  So that statuses can be read, before each start a SIGCHLD ignored in this
// process is set back to its default and an SA_NOCLDWAIT on it is dropped: that changes the
// whole process, not only the child.
//
// `output` and `errors` are descriptors the script writes its standard output and error to (a
// CapturedOutput's), or -1 for the centre's own stream.
Ending run_bash(const std::string& script, std::chrono::milliseconds limit, int output, int errors);
#endif

}  // namespace z47::process
