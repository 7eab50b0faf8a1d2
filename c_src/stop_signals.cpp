// See stop_signals.hpp.  In Python terms:
//
//     def _close_everything(signum, frame):
//         for w in QApplication.topLevelWidgets():
//             if isinstance(w, QDialog) and w.isVisible(): w.close()       # as Escape would
//         for w in QApplication.topLevelWidgets():
//             if isinstance(w, Z47InstallerCenter) and w.isVisible(): w.close()
//
//     reader, writer = os.pipe()                    # both non-blocking
//     previous_fd = signal.set_wakeup_fd(writer, warn_on_full_buffer=False)
//     previous = {s: signal.signal(s, _close_everything) for s in (SIGINT, SIGTERM, SIGHUP)
//                 if signal.getsignal(s) != signal.SIG_IGN}    # ignored when started: stays so
//     notifier = QSocketNotifier(reader, QSocketNotifier.Read)
//     notifier.activated.connect(lambda _: (os.read(reader, 4096), run_pending_signal_handlers()))
//     ...                                           # the event loop
//     (previous handlers and wakeup fd put back, the pipe closed)
//
// A pipe rather than a socket pair: it needs no module the centre has not loaded already (the
// socket module's import costs more than the rest of this set-up), and on POSIX, the only
// place this runs, any non-blocking descriptor serves set_wakeup_fd.
#include "stop_signals.hpp"

#include "module.hpp"
#include "names.hpp"
#include "native_function.hpp"
#include "platform_rules.hpp"
#include "python_values.hpp"
#include "qt_objects.hpp"

#include <Python.h>

namespace z47 {
namespace {

const char* const signal_names[] = {"SIGINT", "SIGTERM", "SIGHUP"};

bool is_a(py::handle object, py::handle cls)
{
    int result = PyObject_IsInstance(object.ptr(), cls.ptr());
    if (result < 0)
        throw py::error_already_set();
    return result == 1;
}

// The boxes first: a box's own event loop must end for the window behind it to close.
void close_everything()
{
    py::object dialog = py::module_::import("PyQt5.QtWidgets").attr("QDialog");
    py::object centre = global(names::Z47InstallerCenter);
    for (py::handle kind : {dialog, centre}) {
        for (py::handle widget : global(names::QApplication).attr("topLevelWidgets")())
            if (is_a(widget, kind) && truth(widget.attr("isVisible")()))
                widget.attr("close")();
    }
}

// The Python handler of the three signals, `_close_everything(signum, frame)`.
py::object make_handler()
{
    return make_function(callback_spec("_close_everything", {"signum", "frame"}), [](py::handle, py::handle) {
        from_slot(py::str("Z47_Kurulum_Merkezi: closing on a signal"), [] { close_everything(); });
    });
}

// The notifier's slot: the pipe only wakes the loop; the handlers run here, now.
py::object make_wake_up(py::handle reader)
{
    return make_function(callback_spec("_wake_up", {"*_args"}), [reader = py::reinterpret_borrow<py::object>(reader)]() {
        from_slot(py::str("Z47_Kurulum_Merkezi: closing on a signal"), [&] {
            try {
                global(names::os).attr("read")(reader, 4096);
            } catch (py::error_already_set& error) {
                // BlockingIOError: nothing to read, the notifier woke for another reason.
                if (!error.matches(PyExc_BlockingIOError))
                    throw;
            }
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
        });
    });
}

}  // namespace

CloseOnSignals::CloseOnSignals()
{
    if (!platform_rules::closes_on_signals())
        return;
    py::module_ signal = py::module_::import("signal");
    py::object threading = py::module_::import("threading");
    if (!threading.attr("current_thread")().is(threading.attr("main_thread")()))
        return;  // Python lets only the main thread handle signals

    py::object os = global(names::os);
    py::tuple pipe = os.attr("pipe")();  // not inherited by what the centre starts
    reader_ = pipe[0];
    writer_ = pipe[1];
    try {
        os.attr("set_blocking")(reader_, false);
        os.attr("set_blocking")(writer_, false);
        previous_wakeup_fd_ = signal.attr("set_wakeup_fd")(writer_, py::arg("warn_on_full_buffer") = false);
    } catch (...) {
        close_pipe();
        throw;
    }
    installed_ = true;
    try {
        py::object handler = make_handler();
        for (const char* name : signal_names) {
            if (!py::hasattr(signal, name))
                continue;
            py::object number = signal.attr(name);
            // Ignored since the centre was started (`nohup`, a shell's `&`): the person who
            // started it asked for that signal not to end it, so it stays ignored.
            if (signal.attr("getsignal")(number).equal(signal.attr("SIG_IGN")))
                continue;
            previous_handlers_[number] = signal.attr("signal")(number, handler);
        }
        py::object notifier_type = py::module_::import("PyQt5.QtCore").attr("QSocketNotifier");
        notifier_ = notifier_type(reader_, notifier_type.attr("Read"));
        notifier_.attr("activated").attr("connect")(make_wake_up(reader_));
    } catch (...) {
        restore();
        throw;
    }
}

void CloseOnSignals::restore()
{
    if (!installed_)
        return;
    installed_ = false;
    py::module_ signal = py::module_::import("signal");
    for (auto [number, handler] : previous_handlers_) {
        // None: a handler set outside Python, which Python cannot put back.
        if (!handler.is_none())
            signal.attr("signal")(number, handler);
    }
    signal.attr("set_wakeup_fd")(previous_wakeup_fd_);
    if (notifier_)
        notifier_.attr("setEnabled")(false);
    close_pipe();
}

void CloseOnSignals::close_pipe()
{
    py::object os = global(names::os);
    os.attr("close")(reader_);
    os.attr("close")(writer_);
}

CloseOnSignals::~CloseOnSignals()
{
    // (A destructor: what this raises is reported, as a slot's is.)
    from_slot(py::str("Z47_Kurulum_Merkezi.main"), [&] { restore(); });
}

}  // namespace z47
