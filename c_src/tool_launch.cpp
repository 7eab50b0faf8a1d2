// Starting a tool: "Çalıştır", and "Kur ve Başlat" where no script runs.
//
//     def launch_one(self, prog):
//         try:
//             start_tool(prog)
//             self.lbl_status.setText("▶ " + prog["title"] + " başlatıldı.")
//         except Exception as e:
//             self.lbl_status.setText("⚠️ Hata: " + first_line(str(e)))   # every failure
//             QMessageBox.warning(self, "Başlatma Hatası", "Hata: " + str(e))
//
//     def start_tool(prog):
//         for cand in programs_in_the_nine_places(prog):   # in order
//             try:
//                 return start([str(cand)])
//             except OSError as e:
//                 if e.errno not in REFUSED: raise           # else the system refused this one
//         start(fallback_command(prog))                     # the tool's app.py, with
//                                                           # its interpreter: both must be there
//
//     def start(cmd):
//         subprocess.Popen(cmd, start_new_session=(sys.platform != "win32"),
//                          env=environment_as_the_user_started_the_centre(),  # None: as it is
//                          **{s: subprocess.DEVNULL for s in the standard streams to replace})
//
// A place counts only if a program could be started from it: a regular file, and on Linux one
// the user may execute that is a program (a binary, or a script that names its interpreter
// with "#!").  Anything else there is passed over and the search goes on, so a stray file in
// an early place never hides the real program in a later one.  Whether the system can really
// start it (the interpreter a "#!" line names exists, a binary's loader is installed) only the
// start itself tells; a program the system refuses is passed over in the same way.
//
// The tool begins with the standard streams open and alive, every signal at its default and
// none blocked, and the user's environment, whatever the centre was started with and whatever
// it gave itself (process.hpp).
#include "actions.hpp"

#include "module.hpp"
#include "names.hpp"
#include "platform_rules.hpp"
#include "process.hpp"
#include "python_values.hpp"
#include "sentence.hpp"
#include "status_and_box.hpp"
#include "texts.hpp"

#include <Python.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace z47 {
namespace {

// Where a tool's installed program may be, in the order they are tried.  Empty paths stand
// for places that do not apply to this tool.
py::list launch_candidates(py::handle prog)
{
    py::object Path = global(names::Path);
    py::object env = global(names::os).attr("environ");
    // The places beside the interpreter exist only when its path is known: an empty
    // sys.executable would make them the parent of whatever the current folder is.
    py::object executable = global(names::sys).attr("executable");
    bool known = truth(executable) && truth(Path(executable).attr("is_absolute")());
    py::object exe_dir = known ? Path(executable).attr("resolve")().attr("parent") : Path("");
    py::object pf_dir = Path(env.attr("get")("ProgramFiles", "C:\\Program Files"));
    py::object local_progs = Path(env.attr("get")("LOCALAPPDATA", "")) / py::str("Programs");
    py::object win_dir = prog.attr("get")("win_dir", "");
    py::object win_exe = prog.attr("get")("win_exe", "");
    py::object win_alt = prog.attr("get")("win_alt_exe", "");
    py::object id = prog["id"];
    py::object none = Path("");
    bool has_dir = truth(win_dir), has_alt = truth(win_alt);

    py::list c;
    c.append(known ? exe_dir / win_exe : none);
    c.append(known ? exe_dir / win_alt : none);
    c.append(known ? exe_dir / id : none);
    c.append(global(names::BASE_Z47_DIR) / win_exe);
    c.append(global(names::BASE_Z47_DIR) / id);
    c.append(has_dir ? pf_dir / win_dir / win_exe : none);
    c.append(has_dir && has_alt ? pf_dir / win_dir / win_alt : none);
    c.append(has_dir ? local_progs / win_dir / win_exe : none);
    c.append(Path("/usr/bin") / id);
    return c;
}

// The errors after which nothing can be at the path.
bool means_not_there(py::error_already_set& e)
{
    if (e.matches(PyExc_ValueError))
        return true;  // an embedded NUL: no file system accepts that name
    if (!e.matches(PyExc_OSError))
        return false;
    static const std::vector<int> not_there = {ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG, EBADF};
    py::object err = e.value().attr("errno");
    return !err.is_none() && std::find(not_there.begin(), not_there.end(), err.cast<int>()) != not_there.end();
}

// A regular file (links followed) at the path?  A path that cannot name anything is simply
// not one; any other failure of the query is an error for the caller.
bool is_regular_file(py::handle path)
{
    try {
        py::object st = global(names::os).attr("stat")(path);
        return truth(py::module_::import("stat").attr("S_ISREG")(st.attr("st_mode")));
    } catch (py::error_already_set& e) {
        if (means_not_there(e))
            return false;
        throw;
    }
}

// On Linux: may the user run it, and is it a program?  A file the user may run but not read
// can only be a binary (a script's interpreter would have to read it), so it counts.
bool is_program(py::handle path)
{
    py::object os = global(names::os);
    if (!truth(os.attr("access")(path, os.attr("X_OK"))))
        return false;
    py::bytes head;
    try {
        py::object file = py::module_::import("builtins").attr("open")(path, "rb");
        try {
            head = file.attr("read")(4);
        } catch (...) {
            file.attr("close")();
            throw;
        }
        file.attr("close")();
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_PermissionError))
            return true;
        throw;
    }
    std::string start = head;
    return start.rfind("#!", 0) == 0 || start == "\x7f" "ELF";
}

bool can_start(py::handle path)
{
    return is_regular_file(path) && (!platform_rules::needs_execute_bit() || is_program(path));
}

// A command named without a folder ("python3" when the interpreter's path is not known) is
// looked up as the system would, but in absolute PATH folders only: an empty or relative entry
// names the current folder, and a program planted there must never run.  Returns the command
// to start: `cmd` itself, or a copy that names the program found.
py::object with_program_from_path(py::object cmd)
{
    py::object os = global(names::os);
    py::object os_path = os.attr("path");
    py::str name(cmd[py::int_(0)]);
    if (!py::str(os_path.attr("dirname")(name)).equal(py::str("")))
        return cmd;
    std::vector<py::object> names{name};
    if (platform_rules::adds_exe_extension() && py::str(os_path.attr("splitext")(name)[py::int_(1)]).equal(py::str("")))
        names.push_back(name + py::str(".exe"));  // what CreateProcess adds to a bare name
    for (py::handle folder : os.attr("get_exec_path")()) {
        if (!truth(os_path.attr("isabs")(folder)))
            continue;
        for (const py::object& each : names) {
            py::object program = os_path.attr("join")(folder, each);
            if (truth(os_path.attr("isfile")(program)) && truth(os.attr("access")(program, os.attr("X_OK")))) {
                py::list found(cmd);
                found[py::int_(0)] = program;
                return found;
            }
        }
    }
    // As the system says it when nothing is found.
    py::object error = py::module_::import("builtins").attr("FileNotFoundError")(
        ENOENT, os.attr("strerror")(ENOENT), name);
    PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
    throw py::error_already_set();
}

// The error for a file a start needs that is not there: "Başlatılacak dosya bulunamadı: ...".
[[noreturn]] void file_missing(py::handle path)
{
    py::object error = py::module_::import("builtins").attr("FileNotFoundError")(
        fill(texts::launch_file_missing, py::arg("path") = path));
    PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
    throw py::error_already_set();
}

// The tool's run_cmd when no place holds a program that starts.  It names the interpreter and
// the tool's app.py; starting an interpreter on a missing file would look like a good start,
// and so would starting a program that is not the interpreter (in the Windows package
// sys.executable names the runtime's pythonw.exe, whether it is there or not: never the
// launcher, which would meet its own single-instance guard and end at once).  Each must be
// there, or the tool cannot be started and the user is told which file is missing.
py::object fallback_command(py::handle prog)
{
    py::object cmd = with_program_from_path(prog["run_cmd"]);
    py::object program = cmd[py::int_(0)];
    if (!is_regular_file(program))
        file_missing(program);
    if (py::len(cmd) > 1) {
        py::object target = global(names::Path)(cmd[py::int_(1)]);
        if (!truth(target.attr("exists")()))
            file_missing(target);
    }
    return cmd;
}

// The errors with which the system refuses to start a program at all: the file or the
// interpreter its "#!" line names is missing, is no program, may not be run, or is a loader
// that does not fit.  Any other error (no memory, no processes left) is the start's own.
// Named as Python's errno module has them: a system without one of them never gives it.
bool cannot_be_started(py::error_already_set& e)
{
    if (!e.matches(PyExc_OSError))
        return false;
    py::object number = e.value().attr("errno");
    if (number.is_none())
        return false;
    py::module_ errno_names = py::module_::import("errno");
    for (const char* name : {"ENOENT", "ENOEXEC", "EACCES", "EPERM", "ENOTDIR", "ELOOP", "ELIBBAD", "EISDIR",
                             "ETXTBSY", "ENAMETOOLONG"})
        if (py::hasattr(errno_names, name) && number.equal(errno_names.attr(name)))
            return true;
    return false;
}

// The centre's environment as the user started the centre (process.hpp), for Popen's `env`:
// without the settings the centre gave itself, and with the user's own value of each setting
// the launcher replaced, while each still holds the centre's value; None, the centre's
// environment as it is, when nothing is to be changed.
py::object environment_as_the_user_started_the_centre()
{
    py::object os_environ = global(names::os).attr("environ");
    py::object env = py::none();
    auto own_copy = [&]() -> py::object {
        if (env.is_none())
            env = py::dict(os_environ);
        return env;
    };
    for (const process::OwnSetting& setting : process::own_settings) {
        if (!process::given_by_centre(setting) || !os_environ.attr("get")(setting.name).equal(py::str(setting.value)))
            continue;
        own_copy().attr("pop")(setting.name);
    }
    py::object replaced = py::getattr(global(names::sys), names::replaced_settings, py::none());
    if (!replaced.is_none()) {
        for (py::handle item : replaced.attr("items")()) {
            py::object name = item[py::int_(0)], users = item[py::int_(1)][py::int_(0)];
            py::object launchers = item[py::int_(1)][py::int_(1)];
            if (os_environ.attr("get")(name).equal(launchers))
                own_copy()[name] = users;
        }
    }
    return env;
}

// Starts `cmd` as the tool's own process: a session of its own off Windows, the centre's
// standard streams where it has them to give (/dev/null where not), every signal at its
// default, the environment as the user started the centre.
void start(py::handle cmd)
{
    py::object subprocess = global(names::subprocess);
    py::dict options;
    options["start_new_session"] = platform_rules::starts_tools_in_own_session();
    options["env"] = environment_as_the_user_started_the_centre();
    const unsigned missing = process::missing_standard_streams();
    const char* const streams[] = {"stdin", "stdout", "stderr"};
    for (int fd = 0; fd < 3; ++fd)
        if (missing & (1u << fd))
            options[streams[fd]] = subprocess.attr("DEVNULL");
    process::ChildSignalDefaults signal_defaults;
    subprocess.attr("Popen")(cmd, **options);  // the process object is not kept
}

// Tries the places in order and starts the first program the system accepts, else the tool's
// app.py.
void start_tool(py::handle prog)
{
    for (py::handle cand : launch_candidates(prog)) {
        // Skipped without asking the file system: the empty path, and any relative path, which
        // would otherwise be looked up in whatever the current directory happens to be.
        if (py::str(cand.attr("name")).equal(py::str("")) || !truth(cand.attr("is_absolute")()))
            continue;
        if (!can_start(cand))
            continue;
        py::list cmd;
        cmd.append(py::str(cand));
        try {
            start(cmd);
            return;
        } catch (py::error_already_set& e) {
            if (!cannot_be_started(e))
                throw;
            // refused by the system: a later place may hold a program that starts
        }
    }
    start(fallback_command(prog));
}

}  // namespace

py::object launch_one_method()
{
    return make_function(method_spec(names::Z47InstallerCenter, names::launch_one, {"self", "prog"},
                                     {{"prog", "dict"}, {"return", "None"}}),
                         [](py::handle self, py::handle prog) {
        try {
            start_tool(prog);
            tell(self, StatusLine::write, fill(texts::started, py::arg("title") = prog["title"]));
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception))
                throw;
            tell_failure(self, StatusLine::write, texts::launch_error_caption, e.value());
        }
        return py::none();
    });
}

}  // namespace z47
