// What an action tells the user when it is done: see status_and_box.hpp.
#include "status_and_box.hpp"

#include "module.hpp"
#include "names.hpp"
#include "sentence.hpp"
#include "texts.hpp"

namespace z47 {

void tell(py::handle window, StatusLine line, py::handle status, Box box, const char* caption, py::handle text)
{
    // With keep, the status text is left as it is, but the box below is still shown.
    if (line == StatusLine::write)
        window.attr(names::lbl_status).attr("setText")(status);
    // Caption and text go to the static warning or information call exactly as given.
    if (box != Box::none)
        global(names::QMessageBox).attr(box == Box::warning ? "warning" : "information")(window, caption, text);
}

void tell_failure(py::handle window, StatusLine line, const char* caption, py::handle message)
{
    // Only the first line goes on the status line: "x\ny\nz" gives "x", and a message without a
    // line break stays whole; the box gets the whole message.
    py::object first_line = py::str(message).attr("split")("\n", 1)[py::int_(0)];
    tell(window, line, fill(texts::failed_status, py::arg("message") = first_line), Box::warning, caption,
         fill(texts::failed_box, py::arg("message") = message));
}

}  // namespace z47
