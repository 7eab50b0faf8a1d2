// The runs' queue and the workers that are still alive: see run_queue.hpp.
#include "run_queue.hpp"

#include "module.hpp"
#include "native_function.hpp"
#include "slot_support.hpp"

#include <Python.h>

#include <set>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#endif

namespace z47 {

// ---- the queue -----------------------------------------------------------------------------

namespace script_queue {
namespace {

// A lock and a condition for the queue.  The Windows compiler's C++ library has no
// std::mutex in its thread model, so there the system's own primitives stand in.
#ifdef _WIN32
class Lock {
public:
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    template <typename Done>
    void wait_until(Done done)
    {
        while (!done())
            SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    }
    void notify_all() { WakeAllConditionVariable(&changed_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
};
#else
class Lock {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    template <typename Done>
    void wait_until(Done done)
    {
        std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
        changed_.wait(held, done);
        held.release();  // still locked: the caller unlocks
    }
    void notify_all() { changed_.notify_all(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};
#endif

// Holds the lock for one scope.
class Held {
public:
    explicit Held(Lock& lock) : lock_(lock) { lock_.lock(); }
    ~Held() { lock_.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    Lock& lock_;
};

Lock queue_lock;
Ticket next_ticket = 0;
Ticket serving = 0;
std::set<Ticket> left_early;  // left before their turn (their thread never ran)

}  // namespace

Ticket take()
{
    Held held(queue_lock);
    return next_ticket++;
}

bool wait_for_turn(Ticket ticket)
{
    Held held(queue_lock);
    const bool waits = serving != ticket;
    queue_lock.wait_until([ticket] { return serving == ticket; });
    return waits;
}

void leave(Ticket ticket)
{
    {
        Held held(queue_lock);
        if (ticket != serving) {
            left_early.insert(ticket);
            return;
        }
        ++serving;
        while (left_early.erase(serving) == 1)
            ++serving;
    }
    queue_lock.notify_all();
}

}  // namespace script_queue

namespace {

// ---- workers that are still alive ----------------------------------------------------------

// Lives as long as the process, like the module.
py::list& live_workers()
{
    static py::list* workers = new py::list();
    return *workers;
}

// What runs once any worker has finished and been let go (when_a_worker_has_finished).
std::vector<void (*)()>& finished_hooks()
{
    static std::vector<void (*)()> hooks;
    return hooks;
}

// Connected to a worker's `finished`: the thread is done, so the worker may go.  The last
// reference is dropped from the event loop, not inside the worker's own signal.
py::object make_release(py::handle worker)
{
    return callback("_release", [worker_ref = weak(worker)]() {
        py::object drop = callback("_drop", [worker_ref]() {
            from_slot(worker_ref, [&] {
                forget_worker(deref(worker_ref));
                for (void (*hook)() : finished_hooks())
                    hook();
            });
        });
        py::module_::import("PyQt5.QtCore").attr("QTimer").attr("singleShot")(0, drop);
    });
}

}  // namespace

py::list copy_of(py::handle list)
{
    PyObject* copy = PySequence_List(list.ptr());
    if (!copy)
        throw py::error_already_set();
    return py::reinterpret_steal<py::list>(copy);
}

void when_a_worker_has_finished(void (*hook)())
{
    for (void (*known)() : finished_hooks())
        if (known == hook)
            return;
    finished_hooks().push_back(hook);
}

void keep_until_finished(py::handle worker)
{
    if (!live_workers().contains(worker))
        live_workers().append(worker);
    worker.attr("finished").attr("connect")(make_release(worker));
}

void forget_worker(py::handle worker)
{
    py::list& workers = live_workers();
    if (!worker.is_none() && workers.contains(worker))
        workers.attr("remove")(worker);
}

bool scripts_running()
{
    for (py::handle worker : copy_of(live_workers()))
        if (!is_deleted(worker) && truth(worker.attr("isRunning")()))
            return true;
    return false;
}

void finish_running_scripts()
{
    // Every worker still alive, whoever started it; QThread.wait lets go of the interpreter
    // lock, so the workers can finish and emit while we wait.  A worker whose Qt object is
    // already gone has no thread left to wait for.
    for (py::handle worker : copy_of(live_workers()))
        if (!is_deleted(worker))
            worker.attr("wait")();
}

py::object make_exit_wait()
{
    FunctionSpec spec{.name = "_finish_running_scripts", .qualname = "_finish_running_scripts",
                      .annotations = {{"return", "None"}}, .file = __FILE_NAME__, .line = __LINE__};
    return make_function(std::move(spec), [](const Call&) -> py::object {
        finish_running_scripts();
        return py::none();
    });
}

}  // namespace z47
