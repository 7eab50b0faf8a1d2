// The platform's rules: see platform_rules.hpp.
#include "platform_rules.hpp"

#include "module.hpp"
#include "names.hpp"

namespace z47::platform_rules {
namespace {

// True only when the module's sys.platform equals "win32"; it is read again at every call, so
// patching sys.platform changes every rule below.
bool on_windows()
{
    py::object platform = global(names::sys).attr("platform");
    return platform.equal(py::str("win32"));
}

}  // namespace

bool runs_scripts() { return !on_windows(); }

bool starts_tools_in_own_session() { return !on_windows(); }

bool needs_execute_bit() { return !on_windows(); }

// The only rule here that holds on Windows rather than everywhere else.
bool adds_exe_extension() { return on_windows(); }

bool closes_on_signals() { return !on_windows(); }

}  // namespace z47::platform_rules
