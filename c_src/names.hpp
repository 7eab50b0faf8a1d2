// The names that are part of the module's Python contract, each spelled once: the place that
// binds a name and every place that looks it up use the same constant, so a misspelling does
// not compile instead of failing at a click.  docs/architecture.md lists them.
#pragma once

#include "replaced_settings.h"

namespace z47::names {

// Module-level names, bound by the import (module_init.cpp) and looked up in the module's
// dictionary each time they are used (global(), module.hpp): a test may rebind any of them.
inline constexpr const char* os = "os";
inline constexpr const char* subprocess = "subprocess";
inline constexpr const char* sys = "sys";
inline constexpr const char* Path = "Path";
inline constexpr const char* Callable = "Callable";
inline constexpr const char* List = "List";
inline constexpr const char* CREDITS_LINE = "CREDITS_LINE";
inline constexpr const char* BASE_Z47_DIR = "BASE_Z47_DIR";
inline constexpr const char* Qt = "Qt";
inline constexpr const char* QThread = "QThread";
inline constexpr const char* pyqtSignal = "pyqtSignal";
inline constexpr const char* QFont = "QFont";
inline constexpr const char* QIcon = "QIcon";
inline constexpr const char* QApplication = "QApplication";
inline constexpr const char* QFrame = "QFrame";
inline constexpr const char* QHBoxLayout = "QHBoxLayout";
inline constexpr const char* QLabel = "QLabel";
inline constexpr const char* QMainWindow = "QMainWindow";
inline constexpr const char* QMessageBox = "QMessageBox";
inline constexpr const char* QPushButton = "QPushButton";
inline constexpr const char* QScrollArea = "QScrollArea";
inline constexpr const char* QVBoxLayout = "QVBoxLayout";
inline constexpr const char* QWidget = "QWidget";
inline constexpr const char* PY_EXEC = "PY_EXEC";
inline constexpr const char* SCRIPT_TIME_LIMIT = "SCRIPT_TIME_LIMIT";
inline constexpr const char* PROGRAMS = "PROGRAMS";
inline constexpr const char* clean_font = "clean_font";
inline constexpr const char* ScriptWorker = "ScriptWorker";
inline constexpr const char* Z47InstallerCenter = "Z47InstallerCenter";
inline constexpr const char* main = "main";

// An attribute of the module's `sys`: the Qt settings the Windows launcher decided for the
// centre in place of the user's (replaced_settings.h), read whenever a tool starts.
inline constexpr const char* replaced_settings = Z47_REPLACED_SETTINGS;

// The window's methods and attributes, looked up through the window each time, so that a
// subclass or a test that replaces one is obeyed.
inline constexpr const char* install_one = "install_one";
inline constexpr const char* install_all = "install_all";
inline constexpr const char* uninstall_one = "uninstall_one";
inline constexpr const char* launch_one = "launch_one";
inline constexpr const char* _run_scripts_async = "_run_scripts_async";
inline constexpr const char* _btn_style = "_btn_style";
inline constexpr const char* lbl_status = "lbl_status";
inline constexpr const char* _workers = "_workers";

// The worker's signals and its list of scripts.
inline constexpr const char* done_signal = "done_signal";
inline constexpr const char* _turn_signal = "_turn_signal";
inline constexpr const char* _waiting_signal = "_waiting_signal";
inline constexpr const char* scripts = "scripts";

}  // namespace z47::names
