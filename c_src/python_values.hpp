// Python values as the module's C++ reads them: a value's truth, weak references (how a
// callback holds a window or a worker without keeping it alive), and a list's copy.
#pragma once

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

// bool(value), with the error of a failing __bool__ raised.
bool truth(py::handle value);

// A weak reference to `object`, and the object it refers to (None once it is gone).
py::object weak(py::handle object);
py::object deref(py::handle ref);

// A real copy of a list: a walk over it must not see the list change under it.
py::list copy_of(py::handle list);

}  // namespace z47
