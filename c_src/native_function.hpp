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
// The body is C++.  It receives the bound parameters in declaration order, each converted to
// the type it names (see "typed bodies"); a body that fails gets one traceback entry under the
// function's qualified name, as a Python frame would.  Methods, module functions and the
// callbacks handed to Qt are all made this one way.
#pragma once

#include "python_values.hpp"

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
    py::tuple closure;               // values the function was made with (see make_function)
    mutable int line;                // source line reported if the body fails; bodies may update it

    // The class a method was defined in, for super(): methods that need it are made with the
    // class cell (a one-element list filled once the class exists) as their closure.
    py::handle defining_class() const;
};

using Annotations = std::vector<std::pair<std::string, std::string>>;

// What Python sees of a function, and where its body is written.
struct FunctionSpec {
    std::string name;
    std::string qualname;
    // The parameters as a def line has them: names, each bound by position or by keyword, and
    // last, where the function takes any number of further values, "*name" for them.
    std::vector<std::string> params;
    Annotations annotations;          // as they appear in __annotations__ ("return" last), as text
    const char* file = "";            // where the body is written, for tracebacks
    int line = 0;
    std::string traceback_name;       // name of its traceback entry; the qualname when empty
};

// The spec of a module-level function, a method of the class `owner`, or an internal callback
// (a click handler, a completion handler, a signal's handler): each named as Python names it,
// made where its body is written, so that a failure's traceback entry points there.
FunctionSpec function_spec(const char* name, std::vector<std::string> params, Annotations annotations = {},
                           std::source_location where = std::source_location::current());
FunctionSpec method_spec(const char* owner, const char* name, std::vector<std::string> params,
                         Annotations annotations = {}, std::source_location where = std::source_location::current());
FunctionSpec callback_spec(const char* name, std::vector<std::string> params,
                           std::source_location where = std::source_location::current());

// ---- typed bodies ----------------------------------------------------------------------------
//
// A body names its parameters with their C++ types, one per declared parameter, in order:
//
//     [](py::handle self, py::handle prog) { ... }             the values as they were passed
//     [window_ref](bool ok, py::str message) { ... }           bool(ok), str(message)
//     [](const Call& call, py::handle self, py::tuple args)    the call first, when the body
//                                                              needs its closure or reported
//                                                              line; the *args catch-all last
//
// The factory converts each value (a failed conversion is the body's failure, with its
// traceback entry), and checks where the function is made that the body takes as many
// parameters as are declared: a mismatch fails the module's import.  A body may leave out the
// *args catch-all, which then takes what a signal passes (a click's checked flag) and ignores
// it.  It returns a py::object or nothing (None).

namespace typed_body {

// How a body's parameter of type T is made from the value Python passed.
template <typename T>
struct parameter;
template <>
struct parameter<py::handle> {
    static py::handle from(py::handle value) { return value; }
};
template <>
struct parameter<py::object> {
    static py::object from(py::handle value) { return py::reinterpret_borrow<py::object>(value); }
};
template <>
struct parameter<bool> {
    static bool from(py::handle value) { return truth(value); }
};
template <>
struct parameter<py::str> {
    static py::str from(py::handle value) { return py::str(value); }
};

// Whether the last of the types is the *args catch-all's.
template <typename... A>
struct last_is_tuple : std::false_type {};
template <typename A>
struct last_is_tuple<A> : std::is_same<std::remove_cvref_t<A>, py::tuple> {};
template <typename A, typename B, typename... Rest>
struct last_is_tuple<A, B, Rest...> : last_is_tuple<B, Rest...> {};

template <typename F>
struct signature : signature<decltype(&F::operator())> {};
template <typename C, typename R, typename... A>
struct signature<R (C::*)(A...) const> {
    using parameters = std::tuple<std::remove_cvref_t<A>...>;
    static constexpr std::size_t arity = sizeof...(A);
    static constexpr bool takes_call = std::is_same_v<std::tuple_element_t<0, std::tuple<A..., void>>, const Call&>;
    static constexpr bool takes_extra = last_is_tuple<A...>::value;
    // The parameters that are declared by name.
    static constexpr std::size_t named = arity - (takes_call ? 1 : 0) - (takes_extra ? 1 : 0);
};

template <typename F, std::size_t... I>
py::object invoke(const F& body, const Call& call, std::index_sequence<I...>)
{
    using S = signature<F>;
    using P = typename S::parameters;
    constexpr std::size_t first = S::takes_call ? 1 : 0;
    // The declared parameters, converted in order (a braced list is evaluated left to right),
    // between the call and the catch-all where the body takes them.
    std::tuple<std::tuple_element_t<first + I, P>...> named{
        parameter<std::tuple_element_t<first + I, P>>::from(call.params[I])...};
    auto front = [&] {
        if constexpr (S::takes_call)
            return std::tuple<const Call&>(call);
        else
            return std::tuple<>();
    }();
    auto back = [&] {
        if constexpr (S::takes_extra)
            return std::tuple<py::tuple>(call.extra);
        else
            return std::tuple<>();
    }();
    auto arguments = std::tuple_cat(std::move(front), std::move(named), std::move(back));
    if constexpr (std::is_void_v<decltype(std::apply(body, arguments))>) {
        std::apply(body, std::move(arguments));
        return py::none();
    } else {
        return std::apply(body, std::move(arguments));
    }
}

// Fails (std::logic_error) when the body takes other parameters than the spec declares.
void check_parameters(const FunctionSpec& spec, std::size_t named, bool takes_extra);

using Body = std::function<py::object(const Call&)>;
py::object make(FunctionSpec spec, Body body, py::tuple closure);

}  // namespace typed_body

// Makes a new function object: the one way the module makes a callable.  `closure` is kept by
// the object (and seen by the garbage collector); the body reads it through its Call.  What a
// body captures instead is invisible to the collector, so a callback captures windows and
// workers weakly (python_values.hpp `weak`), never keeping them alive.
template <typename F>
py::object make_function(FunctionSpec spec, F body, py::tuple closure = py::tuple())
{
    using S = typed_body::signature<F>;
    typed_body::check_parameters(spec, S::named, S::takes_extra);
    return typed_body::make(std::move(spec), typed_body::Body([body = std::move(body)](const Call& call) -> py::object {
        return typed_body::invoke(body, call, std::make_index_sequence<S::named>{});
    }), std::move(closure));
}

// Makes a class the way a `class` statement does: type(base)(name, (base,), namespace).  The
// namespace should hold __module__ and __qualname__; PyQt's metaclass then turns the
// pyqtSignal attributes into signals.
py::object make_class(py::handle base, const char* name, py::dict ns);

// super(cls, self): the base-class view a method uses to reach the inherited implementation.
py::object super_of(py::handle cls, py::handle self);

// Adds a traceback entry `function` at `file`:`line` to the pending exception, as a Python
// frame that the exception passes through would.
void add_traceback_entry(const char* function, const char* file, int line);

// Converts the C++ exception being handled into a pending Python error.  Call only from
// inside a catch block.
void set_python_error_from_current_exception();

}  // namespace z47
