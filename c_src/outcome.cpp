// What an action tells the user when it is done: see outcome.hpp.
#include "outcome.hpp"

#include "background_runs.hpp"
#include "module.hpp"
#include "names.hpp"

namespace z47 {

void tell(py::handle window, py::handle status, Box box, const char* caption, py::handle text)
{
    if (outcome_may_show(window))
        window.attr(names::lbl_status).attr("setText")(status);
    if (box != Box::none)
        global(names::QMessageBox).attr(box == Box::warning ? "warning" : "information")(window, caption, text);
}

}  // namespace z47
