// The runs' queue and the workers that are still alive: what a ScriptWorker (script_worker.cpp)
// takes part in while it runs, whoever started it.  The window's runner (background_runs.hpp)
// only asks whether scripts run, and hears when a worker has finished.
#pragma once

#include "native_function.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>

namespace z47 {

namespace py = pybind11;

// One run of scripts at a time, in the order the runs were started (as a package manager
// holds one lock): a second click waits for the first run instead of running the same
// script beside it.  Tickets are taken on the GUI thread when a worker starts; a worker's
// thread waits for its turn without the interpreter lock and leaves the queue once its result
// has been sent, however the run ends.  A ticket whose thread never ran is left at once.
namespace script_queue {
using Ticket = std::uint64_t;
Ticket take();
bool wait_for_turn(Ticket ticket);  // true when it had to wait for another run
void leave(Ticket ticket);
}  // namespace script_queue

// Leaves the queue once, however the run ends (the interpreter's own thread exit too).
class QueuePlace {
public:
    explicit QueuePlace(script_queue::Ticket ticket) : ticket_(ticket) {}
    ~QueuePlace() { leave(); }
    QueuePlace(const QueuePlace&) = delete;
    QueuePlace& operator=(const QueuePlace&) = delete;

    script_queue::Ticket ticket() const { return ticket_; }
    void leave()
    {
        if (!left_)
            script_queue::leave(ticket_);
        left_ = true;
    }

private:
    script_queue::Ticket ticket_;
    bool left_ = false;
};

// Keeps a started worker referenced until its thread has finished (a QThread object must
// outlive its thread), whoever started it.
void keep_until_finished(py::handle worker);
void forget_worker(py::handle worker);

// True while any worker's thread runs (or waits for its turn).
bool scripts_running();

// Runs `hook` on the GUI thread each time a worker has finished and been let go (once per
// hook however often it is asked for).
void when_a_worker_has_finished(void (*hook)());

// Called by main once the event loop has returned: lets every running script run to its end,
// so that no install is cut off and no running thread is destroyed.
void finish_running_scripts();

// The same wait as a callable for the interpreter's exit: a program that ends without going
// through main still lets its scripts finish.
py::object make_exit_wait();

// A real copy of a list: a walk over it must not see the list change under it.
py::list copy_of(py::handle list);

}  // namespace z47
