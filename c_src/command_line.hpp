// The centre's command line, read first thing in main(), before anything of Qt is made: --help
// and --version must answer where there is no display at all (a terminal over ssh, a package
// check), and a mistyped option must not open a window.
#pragma once

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

// Reads the module's `sys.argv`.  --help (-h) and --version are answered on `sys.stdout`, a
// word that is no option of the centre's or Qt's is refused on `sys.stderr`, and each ends
// through `sys.exit` (0, 0 and 2).  Otherwise returns the words QApplication is made with:
// Qt's options as Qt takes them and the plain words, up to a "--".
py::list answer_command_line();

}  // namespace z47
