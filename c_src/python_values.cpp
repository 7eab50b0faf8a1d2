// See python_values.hpp.
#include "python_values.hpp"

#include "python_versions.hpp"

#include <Python.h>

namespace z47 {

bool truth(py::handle value)
{
    int result = PyObject_IsTrue(value.ptr());
    // PyObject_IsTrue gives -1 when __bool__ or __len__ raised, with the error already set.
    if (result < 0)
        throw py::error_already_set();
    return result == 1;
}

py::object weak(py::handle object)
{
    PyObject* ref = PyWeakref_NewRef(object.ptr(), nullptr);
    if (!ref)
        throw py::error_already_set();
    // PyWeakref_NewRef hands out a new reference, so it is stolen rather than taken again.
    return py::reinterpret_steal<py::object>(ref);
}

py::object deref(py::handle ref)
{
    PyObject* object = python_versions::referent(ref.ptr());
    // Null only when `ref` is not a weak reference.
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

py::list copy_of(py::handle list)
{
    // PySequence_List builds a new list even from a list.
    PyObject* copy = PySequence_List(list.ptr());
    if (!copy)
        throw py::error_already_set();
    return py::reinterpret_steal<py::list>(copy);
}

}  // namespace z47
