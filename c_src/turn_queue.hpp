// The runs' queue: whose turn it is to run scripts.  Worker threads use it without the
// interpreter lock; its own lock is the process layer's (process.hpp).
#pragma once

#include "process.hpp"

#include <cstdint>
#include <mutex>
#include <set>

namespace z47 {

// Whose turn it is to run scripts: one run at a time across the centre, in the order the runs
// were started (as a package manager holds one lock), so that a second click waits for the
// first run instead of running the same script beside it.  Tickets are taken on the GUI thread
// when a run begins; its thread waits for its turn without the interpreter lock.
class TurnQueue {
public:
    using Ticket = std::uint64_t;

    Ticket take()
    {
        std::lock_guard<process::Monitor> held(monitor_);
        return next_++;
    }

    // True when it had to wait for another run.
    bool wait_for_turn(Ticket ticket)
    {
        std::lock_guard<process::Monitor> held(monitor_);
        const bool waits = serving_ != ticket;
        while (serving_ != ticket)
            monitor_.wait();
        return waits;
    }

    // Whether it is the ticket's turn now.
    bool is_turn(Ticket ticket)
    {
        std::lock_guard<process::Monitor> held(monitor_);
        return serving_ == ticket;
    }

    // The ticket whose turn it is now.
    Ticket serving()
    {
        std::lock_guard<process::Monitor> held(monitor_);
        return serving_;
    }

    // The ticket's turn is over, or will never come (its thread never ran): the next goes.
    void leave(Ticket ticket)
    {
        {
            std::lock_guard<process::Monitor> held(monitor_);
            if (ticket != serving_) {
                left_early_.insert(ticket);
                return;
            }
            ++serving_;
            while (left_early_.erase(serving_) == 1)
                ++serving_;
        }
        monitor_.notify_all();
    }

private:
    process::Monitor monitor_;
    Ticket next_ = 0;
    Ticket serving_ = 0;
    std::set<Ticket> left_early_;  // left before their turn
};

}  // namespace z47
