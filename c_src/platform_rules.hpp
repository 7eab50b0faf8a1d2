// What the platform the centre runs on allows, in one place, as python_versions.hpp is for
// the Pythons it is built for.  Windows ("win32" in sys.platform) is the one platform with
// rules of its own: the tools come with the package there, and Windows has no execute bit,
// no sessions of processes and no POSIX signals.
//
// Each rule reads the module's `sys.platform` at every call, so the tests switch platforms by
// patching it, and so each action asks once, where it branches.  The one thing fixed when the
// module is built is whether it can run scripts at all: the Windows build cannot (it carries
// no bash, process.hpp), so there runs_scripts() is false whatever sys.platform says.
#pragma once

#include "module.hpp"
#include "names.hpp"

namespace z47::platform_rules {

#ifdef _WIN32
inline constexpr bool built_to_run_scripts = false;
#else
inline constexpr bool built_to_run_scripts = true;
#endif

namespace detail {
inline bool on_windows()
{
    py::object platform = global(names::sys).attr("platform");
    return platform.equal(py::str("win32"));
}
}  // namespace detail

// Install and removal scripts run with bash.  Not on Windows: "Kur ve Başlat" starts the
// tool, "Tümünü Tek Tıkla Kur" says the tools are ready, "Kaldır" points at Windows' list of
// apps, and a worker asked to run scripts there plans none.
inline bool runs_scripts() { return built_to_run_scripts && !detail::on_windows(); }

// A started tool gets a session of its own, so that the centre's terminal and its signals do
// not reach it.  Windows has no sessions of processes to leave.
inline bool starts_tools_in_own_session() { return !detail::on_windows(); }

// A program found in one of the places a tool is installed to is started only if it may be
// executed.  Windows has no execute bit: a regular file is enough.
inline bool needs_execute_bit() { return !detail::on_windows(); }

// A program name written without an extension is looked for with ".exe" too (Windows only).
inline bool adds_exe_extension() { return detail::on_windows(); }

// SIGINT, SIGTERM and SIGHUP close the window (stop_signals.hpp).  Windows has no such
// signals to watch for.
inline bool closes_on_signals() { return !detail::on_windows(); }

}  // namespace z47::platform_rules
