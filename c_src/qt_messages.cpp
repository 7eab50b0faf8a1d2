// See qt_messages.hpp.  In Python terms:
//
//     def _qt_message(kind, context, message):
//         if previous: previous(kind, context, message)
//         else: os.write(2, (qFormatLogMessage(kind, context, message) + "\n").encode())
//         if kind == QtFatalMsg or display_lost(message):   # from the main thread (X11) or
//             let_running_scripts_finish()          # Wayland's event thread: Qt ends the
//                                                   # process once this returns
//
//     previous = qInstallMessageHandler(_qt_message)
//     ...                                           # the event loop
//     qInstallMessageHandler(previous)
#include "qt_messages.hpp"

#include "module.hpp"
#include "names.hpp"
#include "native_function.hpp"
#include "process.hpp"
#include "python_values.hpp"
#include "qt_objects.hpp"
#include "runs.hpp"

#include <string>

namespace z47 {
namespace {

// The words with which Qt's platform plugins (Qt 5.15's xcb and wayland) say that the display
// is gone, just before they end the process.
const char* const display_lost[] = {"The X11 connection broke", "The Wayland connection"};

bool says_display_is_lost(py::handle message)
{
    const std::string text = py::str(message).cast<std::string>();
    for (const char* words : display_lost)
        if (text.rfind(words, 0) == 0)
            return true;
    return false;
}

// As Qt's own handler prints a message: formatted as QT_MESSAGE_PATTERN says, on standard
// error, where the centre has it to give.
void print_as_qt_does(py::handle kind, py::handle context, py::handle message)
{
    if (process::missing_standard_streams() & (1u << 2))
        return;
    py::object line = py::module_::import("PyQt5.QtCore").attr("qFormatLogMessage")(kind, context, message);
    py::bytes text = py::str(line + py::str("\n")).attr("encode")("utf-8", "backslashreplace");
    global(names::os).attr("write")(2, text);
}

py::object make_handler(py::object previous)
{
    return make_function(callback_spec("_qt_message", {"kind", "context", "message"}),
                         [previous](py::handle kind, py::handle context, py::handle message) {
        from_slot(py::str("Z47_Kurulum_Merkezi: a message of Qt"), [&] {
            if (!previous.is_none())
                previous(kind, context, message);
            else
                print_as_qt_does(kind, context, message);
            py::object fatal = py::module_::import("PyQt5.QtCore").attr("QtFatalMsg");
            if (kind.equal(fatal) || says_display_is_lost(message))
                let_running_scripts_finish();
        });
    });
}

}  // namespace

FinishRunsBeforeQtEnds::FinishRunsBeforeQtEnds()
{
    py::object install = py::module_::import("PyQt5.QtCore").attr("qInstallMessageHandler");
    py::object previous = install(py::none());  // (only to learn which handler it was)
    try {
        install(make_handler(previous));
    } catch (...) {
        install(previous);
        throw;
    }
    previous_ = previous;
}

FinishRunsBeforeQtEnds::~FinishRunsBeforeQtEnds()
{
    // (A destructor: what this raises is reported, as a slot's is.)
    from_slot(py::str("Z47_Kurulum_Merkezi.main"), [&] { py::module_::import("PyQt5.QtCore").attr("qInstallMessageHandler")(previous_); });
}

}  // namespace z47
