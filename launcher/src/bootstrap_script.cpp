// The bootstrap script: one UTF-8 source text, run once in __main__ after the runtime starts.
//
// It prepares what lies next to the launcher (streams, module path, DLL path, Qt plugins),
// imports the centre and calls its main, and turns the way main ends into the integer that it
// leaves in sys._z47_exit_code for the launcher.  Nothing raised by the import or by main
// escapes it: a failed start is written to the start-up log and shown in a box instead.
//
// Beyond the steps every start needs, it makes the standard streams it was given replace what
// they cannot encode, and points QT_PLUGIN_PATH at the plugins folder (see the script).  On
// Windows it decides Qt's platform and plugin folders for the centre whatever the user's
// environment says (the tools the centre starts get the user's values back: sys._z47_replaced_settings,
// c_src/replaced_settings.h), and looks for the platform plugin before Qt does: a package
// without it ends through the start-up log and the box, naming the file, never through Qt's
// own box.
//
// PATH is joined with os.pathsep (";" on Windows), so the same text also runs under the Linux
// launcher without gluing the launcher's directory onto the first PATH entry.
//
// traceback is imported only once a start has failed: with what it pulls in (tokenize,
// linecache, textwrap) it would otherwise be a good part of the launcher's own start-up cost.
// The outcome is the same: a traceback module that cannot be imported makes the failure
// escape the script, which the launcher turns into exit code 1 with nothing logged.
#include "bootstrap_script.hpp"

#include "texts.hpp"  // the texts the script shares with the launcher, spliced in below

namespace z47::launcher {

const char bootstrap_script[] = R"py(import sys, os, io
sys._z47_exit_code = 0

# A GUI-subsystem process has no standard streams; keep what is printed in memory.
if sys.stdout is None:
    sys.stdout = io.StringIO()
if sys.stderr is None:
    sys.stderr = io.StringIO()
# Streams it was given (a console, a pipe) may use a code page without Turkish letters: what
# they cannot encode is replaced, so that printing never turns a good start into a failure.
for _stream in (sys.stdout, sys.stderr):
    if hasattr(_stream, "reconfigure"):
        try:
            _stream.reconfigure(errors="replace")
        except ValueError:
            pass  # a closed or detached stream prints nothing anyway

cwd = os.getcwd()
if cwd not in sys.path:
    sys.path.insert(0, cwd)
sp = os.path.join(cwd, "Lib", "site-packages")
if os.path.isdir(sp) and sp not in sys.path:
    sys.path.insert(0, sp)

qt_bin = os.path.join(sp, "PyQt5", "Qt5", "bin")
os.environ["PATH"] = (cwd + os.pathsep
                      + (qt_bin + os.pathsep if os.path.isdir(qt_bin) else "")
                      + os.environ.get("PATH", ""))
sys._z47_dll_dirs = []
if hasattr(os, "add_dll_directory"):
    try:
        sys._z47_dll_dirs.append(os.add_dll_directory(cwd))
    except Exception:
        pass
    if os.path.isdir(qt_bin):
        try:
            sys._z47_dll_dirs.append(os.add_dll_directory(qt_bin))
        except Exception:
            pass

def _start_up_failed(log_text, box_text):
    """A failed start: the exit code 1, the start-up log and the box.  The log and the box are
    best effort: the exit code says the start failed either way."""
    sys._z47_exit_code = 1
    try:
        log_d = os.path.join(os.environ.get("LOCALAPPDATA", cwd), ")py" Z47_TEXT_LOG_FOLDER R"py(")
        os.makedirs(log_d, exist_ok=True)
        with open(os.path.join(log_d, ")py" Z47_TEXT_LOG_FILE R"py("), "w", encoding="utf-8") as f:
            f.write(log_text)
    except Exception:
        pass
    try:
        import ctypes
        ctypes.windll.user32.MessageBoxW(None, box_text, ")py" Z47_TEXT_START_UP_ERROR_CAPTION R"py(", 0x10)
    except Exception:
        pass

qt_plugins = os.path.join(cwd, "plugins")
if not os.path.isdir(qt_plugins):
    qt_plugins = os.path.join(sp, "PyQt5", "Qt5", "plugins")
# Qt finds its plugins below its own prefix, which PyQt5 hands it through the ANSI code page:
# from a folder whose name has letters outside that code page ("Ğ" and "ş" under a Western one)
# the prefix is garbled and no platform plugin is found.  Qt reads these variables as Unicode
# and looks for platforms/, styles/, ... below the folder.  Tools the centre starts inherit them
# and find their plugins the same way.
_qt_settings = [("QT_QPA_PLATFORM_PLUGIN_PATH", qt_plugins), ("QT_PLUGIN_PATH", qt_plugins)]
_missing = None
if sys.platform == "win32":
    # On Windows the launcher decides how Qt draws the centre's window, whatever the user's
    # environment says: the platform (offscreen or minimal would draw no window, and a platform
    # the package does not ship ends Qt at once) and the folders of its plugins (another Qt's
    # would not load, or would load in the wrong build).  The window's platform plugin is
    # looked for before Qt is: without it Qt would end the process with a box of its own, in
    # English, and no start-up log.
    _qt_settings.insert(0, ("QT_QPA_PLATFORM", "windows"))
    _platform_plugin = os.path.join(qt_plugins, "platforms", "qwindows.dll")
    if not os.path.isfile(_platform_plugin):
        _missing = _platform_plugin
if sys.platform == "win32" or os.path.isdir(qt_plugins):
    # What the user had set, to another value, is handed back to the tools the centre starts.
    sys.)py" Z47_REPLACED_SETTINGS R"py( = {}
    for _name, _value in _qt_settings:
        _users = os.environ.get(_name)
        if _users is not None and _users != _value:
            sys.)py" Z47_REPLACED_SETTINGS R"py([_name] = (_users, _value)
        os.environ[_name] = _value

try:
    import Z47_Kurulum_Merkezi
    # Qt starts in main, with the application: a package without PyQt5 at all has already
    # said so in the import.
    if _missing is not None:
        _said = ")py" Z47_TEXT_PLATFORM_PLUGIN_MISSING R"py(".format(path=_missing)
        _start_up_failed(_said + "\n", _said)
    elif hasattr(Z47_Kurulum_Merkezi, "main"):
        Z47_Kurulum_Merkezi.main()
except SystemExit as exc:
    if exc.code is None:
        sys._z47_exit_code = 0
    elif isinstance(exc.code, int):
        sys._z47_exit_code = exc.code
    else:
        sys._z47_exit_code = 1
except BaseException:
    import traceback
    err_txt = traceback.format_exc()
    _start_up_failed(err_txt, err_txt[:1800])
)py";

}  // namespace z47::launcher
