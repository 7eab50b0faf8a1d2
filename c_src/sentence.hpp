// A text of texts.hpp with its named places filled in, as Python's str.format fills them:
//
//     fill(texts::installing, py::arg("title") = title)   ->  "⏳ <title> kuruluyor, lütfen bekleyin..."
//
// The values are put in as they are (a brace in a title stays a brace); a place without a value
// raises KeyError, as str.format does.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

namespace z47 {

namespace py = pybind11;

template <typename... Places>
py::str fill(const char* sentence, Places&&... places)
{
    return py::str(sentence).attr("format")(std::forward<Places>(places)...);
}

}  // namespace z47
