// A native callable that behaves like a Python function.
//
// The module's functions and methods are objects of this type.  Seen from Python they act as
// `def` functions do:
//
//     f.__name__, f.__qualname__, f.__module__, f.__doc__, f.__annotations__   (all writable)
//     f.__get__(obj, cls)   -> a bound method (types.MethodType), so they work in classes
//     staticmethod(f)       -> works as for any callable
//     f(a, b=...)           -> parameters by position or by name; optional *args catch-all
//
// The body is C++.  It receives the bound parameters in declaration order; a body that fails
// gets one traceback entry under the function's qualified name, as a Python frame would.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <functional>
#include <source_location>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace z47 {

namespace py = pybind11;

// The values one call hands to a body.
struct Call {
    std::vector<py::handle> params;  // one per declared parameter, in order (borrowed)
    py::tuple extra;                 // the *args catch-all; empty when the function has none
    py::tuple closure;               // values the function was made with (see FunctionSpec)
    mutable int line;                // source line reported if the body fails; bodies may update it

    py::handle operator[](std::size_t i) const { return params[i]; }
};

using Body = std::function<py::object(const Call&)>;

struct FunctionSpec {
    std::string name;
    std::string qualname;
    std::vector<std::string> params;  // positional-or-keyword parameters
    std::string varargs;              // name of the *args catch-all, empty for none
    // Annotations as they appear in __annotations__ ("return" last), each stored as text.
    std::vector<std::pair<std::string, std::string>> annotations;
    const char* file = "";            // where the body lives, for tracebacks
    int line = 0;
    std::string traceback_name;       // name of its traceback entry; the qualname when empty
};

// The file name (without its folder) and line of `where`, for a traceback entry.
const char* file_name_of(const std::source_location& where);

// Makes a new function object.  `closure` is kept by the object (and seen by the garbage
// collector), so a body should take the Python values it needs from there rather than
// capturing them in the lambda.
py::object make_function(FunctionSpec spec, Body body, py::tuple closure = py::tuple());

// ---- bodies that take their parameters by name -----------------------------------------------
//
// A body may name its parameters instead of reading them from a Call by position:
//
//     [](py::handle self, py::handle prog) { ... }                   one py::handle per parameter
//     [](const Call& call, py::handle self, py::handle event) { ... }  the call first, when the
//                                                                     body needs its closure,
//                                                                     *args or reported line
//
// It returns a py::object or nothing (None).  How many parameters it takes is checked against
// the spec's where the function is made: a mismatch fails the module's import.

namespace typed_body {

template <typename F>
struct signature : signature<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct signature<R (C::*)(A...) const> {
    static constexpr std::size_t arity = sizeof...(A);
    using first = std::tuple_element_t<0, std::tuple<A..., void>>;
};

// Whether the body takes the Call first.
template <typename F>
constexpr bool takes_call = std::is_same_v<typename signature<F>::first, const Call&>;

// The number of parameters the body takes by name.
template <typename F>
constexpr std::size_t named_parameters = signature<F>::arity - (takes_call<F> ? 1 : 0);

template <typename F, std::size_t... I>
py::object invoke(const F& body, const Call& call, std::index_sequence<I...>)
{
    if constexpr (takes_call<F>) {
        if constexpr (std::is_void_v<decltype(body(call, call[I]...))>) {
            body(call, call[I]...);
            return py::none();
        } else {
            return body(call, call[I]...);
        }
    } else {
        if constexpr (std::is_void_v<decltype(body(call[I]...))>) {
            body(call[I]...);
            return py::none();
        } else {
            return body(call[I]...);
        }
    }
}

// Fails (std::logic_error) when the body takes another number of parameters than declared.
void check_arity(const std::string& qualname, std::size_t declared, std::size_t taken);

}  // namespace typed_body

template <typename F>
    requires(!std::is_convertible_v<F, Body>)
py::object make_function(FunctionSpec spec, F body, py::tuple closure = py::tuple())
{
    constexpr std::size_t n = typed_body::named_parameters<F>;
    typed_body::check_arity(spec.qualname, spec.params.size(), n);
    return make_function(std::move(spec), Body([body = std::move(body)](const Call& call) -> py::object {
        return typed_body::invoke(body, call, std::make_index_sequence<n>{});
    }), std::move(closure));
}

// Makes a class the way a `class` statement does: type(base)(name, (base,), namespace).  The
// namespace should hold __module__ and __qualname__; PyQt's metaclass then turns the
// pyqtSignal attributes into signals.
py::object make_class(py::handle base, const char* name, py::dict ns);

// super(cls, self): the base-class view a method uses to reach the inherited implementation.
py::object super_of(py::handle cls, py::handle self);

// Registers the function type; make_function does it the first time it is called.
void ready_function_type();

// Adds a traceback entry `function` at `file`:`line` to the pending exception, as a Python
// frame that the exception passes through would.
void add_traceback_entry(const char* function, const char* file, int line);

// Converts the C++ exception being handled into a pending Python error.  Call only from
// inside a catch block.
void set_python_error_from_current_exception();

}  // namespace z47
