// See qt_objects.hpp.
#include "qt_objects.hpp"

#include "python_values.hpp"

namespace z47 {

bool is_deleted(py::handle qobject)
{
    // Imports PyQt5.sip on every call and asks sip.isdeleted.
    return truth(py::module_::import("PyQt5.sip").attr("isdeleted")(qobject));
}

bool is_alive(py::handle window)
{
    // The None test comes first, so sip.isdeleted is never asked about None.
    return !window.is_none() && !is_deleted(window);
}

}  // namespace z47
