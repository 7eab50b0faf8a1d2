// Qt objects as Python holds them: whether one still exists on both sides, and the one way to
// keep an exception from leaving a Qt slot.
#pragma once

#include "native_function.hpp"

#include <pybind11/pybind11.h>

#include <source_location>
#include <string>

namespace z47 {

namespace py = pybind11;

// A Qt object whose C++ side is gone (sip.isdeleted), and a window that still exists on both
// sides: its Python object is not None and its Qt widget is not deleted.
bool is_deleted(py::handle qobject);
bool is_alive(py::handle window);

// Runs `body` from inside a Qt slot or signal handler.  An exception must not leave a slot
// (PyQt would end the whole process), so whatever `body` raises is reported on standard error
// as unraisable, naming `where`; the interpreter's own thread exit still passes through.
template <typename F>
void from_slot(py::handle where, F&& body)
{
    try {
        body();
    } catch (...) {
        set_python_error_from_current_exception();
        PyErr_WriteUnraisable(where.ptr());
    }
}

// A Qt event handler of the class `owner`, `name(self, event)`, made where its body is written.
// Qt calls it for every such event; nothing may leave it (PyQt would end the process).  The
// body gets the inherited handlers (super()) first: the class cell, filled once the class
// exists, lets the handler reach them.
template <typename F>
py::object event_handler(const char* owner, const char* name, py::list class_cell, F body,
                         std::source_location where = std::source_location::current())
{
    return make_function(method_spec(owner, name, {"self", "event"}, {}, where),
                         [body](const Call& call, py::handle self, py::handle event) {
        from_slot(self, [&] { body(super_of(call.defining_class(), self), self, event); });
    }, py::make_tuple(class_cell));
}

}  // namespace z47
