// The process layer on Linux (see process.hpp): what a child begins with, the waiting lock, and
// running one script with bash within a time limit.
//
// In Python terms run_bash is what the worker would do with
//
//     os.stat(script)                                     # is anything there
//     proc = subprocess.Popen(["bash", script],          # start_bash
//                             env=environment_without_the_centres_own_settings())
//     try:
//         status = proc.wait(timeout=limit)               # wait_for
//     except subprocess.TimeoutExpired:
//         proc.kill(); proc.wait(); raise
//
// but it never needs the interpreter lock, so a script starting or ending on a worker thread
// costs the window's thread nothing.  Two things differ on purpose: bash is looked up in
// absolute PATH folders only, and a status that cannot be read is reported as lost, never as
// a clean exit.
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace z47::process {
namespace {

using Clock = std::chrono::steady_clock;

// The attributes and file actions of one spawn, released however the spawn ends.
class SpawnSetup {
public:
    SpawnSetup(int output, int errors);
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int error = 0;  // errno of a failed set-up step
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;

private:
    bool have_attr = false;
    bool have_actions = false;
};

SpawnSetup::SpawnSetup(int output, int errors)
{
    if ((error = posix_spawnattr_init(&attr)) != 0)
        return;
    have_attr = true;
    if ((error = posix_spawn_file_actions_init(&actions)) != 0)
        return;
    have_actions = true;

    // Every signal at its default and none blocked: the worker thread's mask, Python's ignored
    // SIGPIPE (a `yes | head` would then never end by SIGPIPE) and whatever the centre was
    // started with ignored (SIGCHLD from a session manager: a command that waits for its own
    // children would get no status for them; SIGHUP from nohup, SIGINT from a shell's `&`)
    // would otherwise reach bash and, through it, every command of the script.  (glibc leaves
    // the two signals it keeps for itself, which no program can use, ignored in the child.)
    sigset_t none, every;
    sigemptyset(&none);
    sigfillset(&every);
    //
    // The script also leads a session of its own.  A script that signals its process group
    // (`kill 0`, or the common `trap 'kill 0' EXIT`) then reaches only itself and what it
    // started, never the centre.  A new session rather than only a new process group: in a
    // group of its own under the centre's terminal, a script that reads the terminal would be
    // stopped by job control (SIGTTIN) until its time ran out; without a controlling terminal
    // it reads the inherited standard input as any other file.
    if ((error = posix_spawnattr_setsigmask(&attr, &none)) != 0 ||
        (error = posix_spawnattr_setsigdefault(&attr, &every)) != 0 ||
        (error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETSID)) != 0)
        return;

    // A standard stream the centre has none of is /dev/null in the script.
    const unsigned missing = missing_standard_streams();
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if ((missing & (1u << fd)) &&
            (error = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0)) != 0)
            return;
    // The output the caller keeps (CapturedOutput's descriptors are never 0 to 2).
    if ((output >= 0 && (error = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO)) != 0) ||
        (errors >= 0 && (error = posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO)) != 0))
        return;

#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Only the standard streams are the script's business.  Python opens its descriptors
    // close-on-exec, but a library in the process may not have; the installer should not keep
    // the centre's files, sockets or pipes open for as long as the tool runs.
    error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
}

SpawnSetup::~SpawnSetup()
{
    if (have_actions)
        posix_spawn_file_actions_destroy(&actions);
    if (have_attr)
        posix_spawnattr_destroy(&attr);
}

// Milliseconds until the deadline, rounded up so that a poll never wakes before it.
int ms_left(Clock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
}

// The end of a wait: the child's wait status, or `lost` when the child is gone and its status
// with it.
struct Reaped {
    bool lost;
    int status;  // from waitpid, when not lost
};

// Collects the child's status once it has ended; nullopt while it still runs.
std::optional<Reaped> reap(pid_t pid, bool block)
{
    int status = 0;
    for (;;) {
        pid_t got = waitpid(pid, &status, block ? 0 : WNOHANG);
        if (got == pid)
            return Reaped{false, status};
        if (got == 0)
            return std::nullopt;
        if (errno == EINTR)
            continue;
        // ECHILD: the child is no longer ours to wait for; the kernel collected it itself
        // (SIGCHLD ignored or SA_NOCLDWAIT in the process) or another part of the process
        // waited for it.  How it ended is unknown, and an unknown ending is no success.
        return Reaped{true, 0};
    }
}

enum class PidfdWait { ended, deadline, unusable };

// Sleeps in poll() until the child ends or the deadline passes; the kernel wakes us, no spin.
PidfdWait wait_on_pidfd(int pidfd, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{pidfd, POLLIN, 0};
        int ready = poll(&entry, 1, ms_left(deadline));
        if (ready > 0)
            return PidfdWait::ended;
        if (ready == 0 && Clock::now() >= deadline)
            return PidfdWait::deadline;
        if (ready < 0 && errno != EINTR)
            return PidfdWait::unusable;
        // EINTR, or poll's clock ran slightly ahead of ours: wait for what is left.
    }
}

// For kernels without pidfd_open (before 5.3): ask waitpid at growing intervals up to 50 ms.
std::optional<Reaped> poll_waitpid(pid_t pid, Clock::time_point deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (std::optional<Reaped> reaped = reap(pid, false))
            return reaped;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// How the child ended once it has, or nullopt when the deadline passed first.
std::optional<Reaped> wait_until(pid_t pid, Clock::time_point deadline)
{
    // A pidfd is always close-on-exec, so a process started meanwhile by another thread of the
    // centre never inherits it.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return poll_waitpid(pid, deadline);
    PidfdWait result = wait_on_pidfd(pidfd, deadline);
    close(pidfd);
    switch (result) {
    case PidfdWait::ended:
        return reap(pid, true);
    case PidfdWait::deadline:
        return reap(pid, false);  // it may have ended in the very last moment
    case PidfdWait::unusable:
        break;
    }
    return poll_waitpid(pid, deadline);
}

Ending ending_of(const Reaped& reaped)
{
    if (reaped.lost)
        return {Ending::lost, 0};
    const int status = reaped.status;
    if (WIFSIGNALED(status))
        return {Ending::signalled, WTERMSIG(status)};
    return {Ending::exited, WIFEXITED(status) ? WEXITSTATUS(status) : 0};
}

// Makes sure the kernel keeps the statuses of the centre's children until they are read.
// With SIGCHLD ignored, or SA_NOCLDWAIT set on it, the kernel throws every child's status
// away, and waitpid finds no child.  A parent that ignores SIGCHLD (some session managers do)
// passes that on across exec, so the centre can start out that way.  The centre must read
// every script's status, and nothing in it relies on SIGCHLD being ignored, so SIGCHLD gets
// its default back.  A handler someone installed stays; only its SA_NOCLDWAIT is dropped.
// Returns 0, or the errno of the failed sigaction.
int keep_child_statuses()
{
    struct sigaction current;
    if (sigaction(SIGCHLD, nullptr, &current) != 0)
        return errno;
    const bool ignored = current.sa_handler == SIG_IGN;
    if (!ignored && !(current.sa_flags & SA_NOCLDWAIT))
        return 0;
    struct sigaction wanted = current;
    if (ignored) {
        wanted = {};
        wanted.sa_handler = SIG_DFL;
        sigemptyset(&wanted.sa_mask);
    }
    wanted.sa_flags &= ~SA_NOCLDWAIT;
    return sigaction(SIGCHLD, &wanted, nullptr) == 0 ? 0 : errno;
}

// Where bash is, or why it cannot be started.
struct Found {
    std::string path;  // set when error == 0
    int error;
};

// Looks bash up as execvp would, but in absolute PATH folders only.  An empty entry (a leading,
// doubled or trailing ':') and a relative one ('.', 'bin') name the current folder or one
// below it: whatever folder the centre happens to run from.  A `bash` placed there must never
// be run with the user's rights, so those entries are passed over.  Without PATH the system's
// default search path is used.  A candidate the process may not execute (no execute bit, a
// folder, a folder on the way that may not be searched, a file system mounted noexec) is
// passed over too; when nothing runnable is found the error is EACCES if such a candidate was
// seen and ENOENT otherwise, the errors execvp gives.
Found find_bash()
{
    std::string search;
    if (const char* path = getenv("PATH")) {
        search = path;
    } else if (std::size_t size = confstr(_CS_PATH, nullptr, 0); size > 0) {
        search.resize(size);
        confstr(_CS_PATH, search.data(), size);
        search.resize(size - 1);  // confstr counts the terminating NUL
    }
    // With no default at all there is no folder to look in: bash is not found (ENOENT).

    bool refused = false;
    const std::string_view entries(search);
    for (std::size_t begin = 0;;) {
        const std::size_t colon = entries.find(':', begin);
        const std::string_view entry =
            entries.substr(begin, colon == std::string_view::npos ? std::string_view::npos : colon - begin);
        if (!entry.empty() && entry.front() == '/') {
            std::string candidate(entry);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += "bash";
            struct stat info;
            if (stat(candidate.c_str(), &info) == 0) {
                // AT_EACCESS: checked with the effective ids, the ones exec checks.
                if (S_ISREG(info.st_mode) && faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0)
                    return {std::move(candidate), 0};
                refused = true;
            } else if (errno == EACCES) {
                refused = true;
            }
            // Any other error (nothing there, a file used as a folder, a name too long, ...)
            // just means no bash in this entry.
        }
        if (colon == std::string_view::npos)
            break;
        begin = colon + 1;
    }
    return {{}, refused ? EACCES : ENOENT};
}

// The errors after which nothing can be at the path: the script is missing, not unreadable.
// (A name too long for the system cannot name a file either.)
bool means_missing(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EBADF || error == ENAMETOOLONG;
}

// Does nothing: a signal caught by it is as good as ignored for the centre, and exec sets it
// back to its default in a child.
extern "C" void caught_and_dropped(int) {}

// Is anything at the path (links followed)?  nullopt when so, else how the run ends at once:
// nothing there, or the test itself failed.
std::optional<Ending> test_path(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return Ending{Ending::missing, 0};  // no file can have such a name
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return std::nullopt;
    if (means_missing(errno))
        return Ending{Ending::missing, 0};
    return Ending{Ending::unreadable, errno};
}

// What an attempt to start bash gave: the child's pid, or the system's error number.
struct Start {
    pid_t pid;  // valid when error == 0
    int error;  // errno of the failed start
};

// Is the environment entry ("name=value") one of the centre's own settings, as the centre gave
// it to itself?
bool is_centres_own(std::string_view entry)
{
    return std::any_of(std::begin(own_settings), std::end(own_settings), [entry](const OwnSetting& setting) {
        const std::string_view name = setting.name;
        return given_by_centre(setting) && entry.starts_with(name) && entry.substr(name.size()).starts_with('=') &&
               entry.substr(name.size() + 1) == setting.value;
    });
}

// The centre's environment less its own settings, for a child started now: the entries are
// environ's own, so it is used at once, before anything in the centre changes it.
std::vector<char*> child_environment()
{
    std::vector<char*> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!is_centres_own(*entry))
            entries.push_back(*entry);
    entries.push_back(nullptr);
    return entries;
}

Start start_bash(const std::string& script, int output, int errors)
{
    Found bash = find_bash();
    if (bash.error != 0)
        return {-1, bash.error};
    SpawnSetup setup(output, errors);
    if (setup.error != 0)
        return {-1, setup.error};
    char* argv[] = {const_cast<char*>("bash"), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = -1;
    // Before each start, not once: the disposition is the process's, and anything in it may
    // have changed it since the last script.  (Scripts start one at a time, the runs' queue
    // letting one run go at a time across the centre, so no two starts change it at once.)
    if (int error = keep_child_statuses(); error != 0)
        return {-1, error};
    std::vector<char*> env = child_environment();
    int error = posix_spawn(&pid, bash.path.c_str(), &setup.actions, &setup.attr, argv, env.data());
    return {pid, error};
}

// Waits until the child ends or `limit` has passed since `started`; on time-out kills bash.
Ending wait_for(pid_t pid, Clock::time_point started, std::chrono::milliseconds limit)
{
    if (std::optional<Reaped> reaped = wait_until(pid, started + limit))
        return ending_of(*reaped);
    // Only bash is stopped: what it started belongs to the tool's installer, not to us.  Its
    // status does not matter any more, so a lost one changes nothing here.
    kill(pid, SIGKILL);
    reap(pid, true);
    return {Ending::timed_out, 0};
}

// Is the descriptor a standard stream the centre was given, open across exec?  A closed one,
// or one the centre opened itself (close-on-exec) on a number left free, is not.
bool was_given(int fd)
{
    const int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && !(flags & FD_CLOEXEC);
}

// Has the stream's other end gone for good?  poll() reports that whatever it was asked to wait
// for: POLLERR for a terminal that has been hung up and for a pipe whose reader has gone,
// POLLHUP for a hung-up terminal, a socket whose peer has gone and a pipe whose writer has.
// On standard input POLLHUP alone only means the end of the input, after what is left to read.
bool is_dead(int fd)
{
    pollfd entry{fd, 0, 0};
    int ready;
    do
        ready = poll(&entry, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    return (entry.revents & POLLERR) || (fd != STDIN_FILENO && (entry.revents & POLLHUP));
}

// Is standard input a terminal the centre may not read: not its controlling terminal
// (tcgetpgrp fails), or one whose foreground process group is another's?
bool reads_a_terminal_not_its_own()
{
    return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp();
}

}  // namespace

unsigned missing_standard_streams()
{
    unsigned missing = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (!was_given(fd) || is_dead(fd))
            missing |= 1u << fd;
    if (reads_a_terminal_not_its_own())
        missing |= 1u << STDIN_FILENO;
    return missing;
}

ChildSignalDefaults::ChildSignalDefaults()
{
    keep_child_statuses();  // for good: the centre must read its children's statuses anyway
    for (int signal_number = 1; signal_number < NSIG && signal_number <= 64; ++signal_number) {
        if (signal_number == SIGKILL || signal_number == SIGSTOP || signal_number == SIGCHLD)
            continue;
        struct sigaction current;
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_IGN)
            continue;  // not ignored, or a number the C library keeps for itself
        struct sigaction dropping = {};
        dropping.sa_handler = caught_and_dropped;
        dropping.sa_flags = SA_RESTART;
        sigemptyset(&dropping.sa_mask);
        if (sigaction(signal_number, &dropping, nullptr) == 0)
            swapped_ |= 1ull << (signal_number - 1);
    }
}

ChildSignalDefaults::~ChildSignalDefaults()
{
    struct sigaction ignoring = {};
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    for (int signal_number = 1; signal_number <= 64; ++signal_number)
        if (swapped_ & (1ull << (signal_number - 1)))
            sigaction(signal_number, &ignoring, nullptr);
}

void clear_signal_mask()
{
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

Ending run_bash(const std::string& script, std::chrono::milliseconds limit, int output, int errors)
{
    if (std::optional<Ending> not_there = test_path(script))
        return *not_there;
    const Clock::time_point started = Clock::now();
    Start start = start_bash(script, output, errors);
    if (start.error != 0)
        return {Ending::not_started, start.error};
    return wait_for(start.pid, started, limit);
}

// ---- a script's output ------------------------------------------------------------------------

namespace {

// The system's temporary folder: TMPDIR where it names one, else /tmp.
std::string temporary_folder()
{
    const char* folder = getenv("TMPDIR");
    return folder && folder[0] == '/' ? folder : P_tmpdir;
}

// The descriptor, moved above the standard streams where it was opened on one of them (a
// number the centre was started without): kept clear of a child's own.
int clear_of_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// A file with no name in `folder`, at a descriptor above the standard streams; -1 when none
// could be made.  O_TMPFILE where the file system has it, else a name removed at once.
int nameless_file(const std::string& folder)
{
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = folder + "/z47-output-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        unlink(name.c_str());
    }
    return clear_of_standard_streams(fd);
}

}  // namespace

CapturedOutput::CapturedOutput() : fd_(nameless_file(temporary_folder())) {}

CapturedOutput::~CapturedOutput()
{
    if (fd_ >= 0)
        close(fd_);
}

unsigned long long CapturedOutput::size() const
{
    struct stat info;
    return fd_ >= 0 && fstat(fd_, &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
}

void CapturedOutput::tail_into(std::string& out, std::size_t max_bytes) const
{
    const unsigned long long total = size();
    const std::size_t wanted = static_cast<std::size_t>(std::min<unsigned long long>(total, max_bytes));
    out.resize(wanted);
    std::size_t got = 0;
    while (got < wanted) {
        ssize_t n = pread(fd_, out.data() + got, wanted - got, static_cast<off_t>(total - wanted + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
}

void CapturedOutput::copy_to(int stream) const
{
    if (fd_ < 0)
        return;
    char buffer[65536];
    for (off_t at = 0;;) {
        ssize_t n = pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (!write_all(stream, std::string_view(buffer, static_cast<std::size_t>(n))))
            return;  // a stream that takes nothing more (gone, full): what it missed is lost
        at += n;
    }
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t written = write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// ---- one run at a time across the user's centres ------------------------------------------

bool make_folders(const std::string& folder)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileLock::FileLock(const std::string& path)
    : fd_(clear_of_standard_streams(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)))
{
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        close(fd_);  // lets go of the lock too
}

bool FileLock::try_take()
{
    return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

void FileLock::take()
{
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// ---- the waiting lock ----------------------------------------------------------------------

struct Monitor::State {
    std::mutex mutex;
    std::condition_variable changed;
};

Monitor::Monitor() : state_(new State) {}

void Monitor::lock() { state_->mutex.lock(); }

void Monitor::unlock() { state_->mutex.unlock(); }

void Monitor::wait()
{
    std::unique_lock<std::mutex> held(state_->mutex, std::adopt_lock);
    state_->changed.wait(held);
    held.release();  // still locked: the caller unlocks
}

void Monitor::notify_all() { state_->changed.notify_all(); }

}  // namespace z47::process
