// What the platform the centre runs on allows, in one place, as python_versions.hpp is for
// the Pythons it is built for.  Windows ("win32" in sys.platform) is the one platform with
// rules of its own: the tools come with the package there, and Windows has no execute bit,
// no sessions of processes and no POSIX signals.
//
// Each rule reads the module's `sys.platform` at every call (never a build switch), so the
// tests switch platforms by patching it, and so each action asks once, where it branches.
#pragma once

namespace z47::platform_rules {

// Install and removal scripts run with bash.  Not on Windows: "Kur ve Başlat" starts the
// tool, "Tümünü Tek Tıkla Kur" says the tools are ready, "Kaldır" points at Windows' list of
// apps, and a worker asked to run scripts there plans none.
bool runs_scripts();

// A started tool gets a session of its own, so that the centre's terminal and its signals do
// not reach it.  Windows has no sessions of processes to leave.
bool starts_tools_in_own_session();

// A program found in one of the places a tool is installed to is started only if it may be
// executed.  Windows has no execute bit: a regular file is enough.
bool needs_execute_bit();

// A program name written without an extension is looked for with ".exe" too (Windows only).
bool adds_exe_extension();

// SIGINT, SIGTERM and SIGHUP close the window (stop_signals.hpp).  Windows has no such
// signals to watch for.
bool closes_on_signals();

}  // namespace z47::platform_rules
