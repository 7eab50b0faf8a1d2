// What an action tells the user when it is done: see status_and_box.hpp.
#include "status_and_box.hpp"

#include "module.hpp"
#include "names.hpp"

namespace z47 {

void tell(py::handle window, StatusLine line, py::handle status, Box box, const char* caption, py::handle text)
{
    if (line == StatusLine::write)
        window.attr(names::lbl_status).attr("setText")(status);
    if (box != Box::none)
        global(names::QMessageBox).attr(box == Box::warning ? "warning" : "information")(window, caption, text);
}

}  // namespace z47
