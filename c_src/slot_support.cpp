// See slot_support.hpp.
#include "slot_support.hpp"

#include "python_versions.hpp"

#include <Python.h>

namespace z47 {

// PyObject_IsTrue gives 1, 0, or -1 with an exception set, so a failing __bool__ is raised here
// instead of being read as false.
bool truth(py::handle value)
{
    int result = PyObject_IsTrue(value.ptr());
    if (result < 0)
        throw py::error_already_set();
    return result == 1;
}

py::object weak(py::handle object)
{
    // With no callback, an object that cannot be weakly referenced makes the call fail, and that
    // error is raised.
    PyObject* ref = PyWeakref_NewRef(object.ptr(), nullptr);
    if (!ref)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(ref);
}

py::object deref(py::handle ref)
{
    // A null result is taken as a raised error; the result is stolen, so referent is expected to
    // hand back a new reference.
    PyObject* object = python_versions::referent(ref.ptr());
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

bool is_deleted(py::handle qobject)
{
    return truth(py::module_::import("PyQt5.sip").attr("isdeleted")(qobject));
}

bool is_alive(py::handle window)
{
    // None is checked first, so sip is never asked about None.
    return !window.is_none() && !is_deleted(window);
}

FunctionSpec window_method_spec(const char* name, std::vector<std::string> params,
                                std::vector<std::pair<std::string, std::string>> annotations,
                                std::string varargs, std::source_location where)
{
    return FunctionSpec{.name = name, .qualname = std::string("Z47InstallerCenter.") + name,
                        .params = std::move(params), .varargs = std::move(varargs),
                        .annotations = std::move(annotations), .file = file_name_of(where),
                        .line = static_cast<int>(where.line())};
}

py::handle defining_class(const Call& call)
{
    // PyList_GetItem raises IndexError if the class cell is still empty; the borrowed class stays
    // valid while the cell list holds it.
    PyObject* cls = PyList_GetItem(call.closure[0].ptr(), 0);  // borrowed
    if (!cls)
        throw py::error_already_set();
    return cls;
}

}  // namespace z47
