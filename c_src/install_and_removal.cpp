// Installing and removing tools: "Kur ve Başlat", "Tümünü Tek Tıkla Kur" and "Kaldır".
//
// Each action finds its scripts, hands them to the window's runner with a status text and a
// completion callback `_after` (runs.hpp reply_to), and returns at once; `_after` runs on the
// GUI thread when the run's result has come back and writes the outcome to the status line
// (where the runner says it may) and a box.  On Windows, or for a tool
// without kur.sh, "Kur ve Başlat" starts the tool instead (tool_launch.cpp).  On Windows no
// script is ever run, so "Tümünü Tek Tıkla Kur" and "Kaldır" claim no installation or removal
// there: they say that the tools come with the package and where it is removed.
//
// Should an action fail while preparing (a tool folder that cannot be read, say), the user is
// told with the action's own caption, as a failed run would tell them.
#include "actions.hpp"

#include "module.hpp"
#include "names.hpp"
#include "platform_rules.hpp"
#include "python_values.hpp"
#include "runs.hpp"
#include "sentence.hpp"
#include "status_and_box.hpp"
#include "texts.hpp"

#include <Python.h>

namespace z47 {
namespace {

py::str title_of(py::handle prog) { return py::str(prog["title"]); }

py::object script_path(py::handle prog, const char* name)
{
    return global(names::BASE_Z47_DIR) / prog["folder"] / py::str(name);
}

bool exists(py::handle path) { return truth(path.attr("exists")()); }

// A success box's text: the message, then the credits line.
py::str with_credits(py::handle text)
{
    return fill(texts::with_credits, py::arg("message") = text, py::arg("credits") = global(names::CREDITS_LINE));
}

// Runs an action's preparation; an error in it is reported, not raised.
template <typename F>
py::object reporting_failure(py::handle self, const char* caption, F action)
{
    try {
        action();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception))
            throw;
        tell_failure(self, StatusLine::write, caption, e.value());
    }
    return py::none();
}

void run_one(py::handle self, py::handle script, py::str status, py::handle after)
{
    py::list scripts;
    scripts.append(script);
    self.attr(names::_run_scripts_async)(scripts, status, after);
}

// ---- Kur ve Başlat ---------------------------------------------------------------------------

void install_one_steps(py::handle self, py::handle prog)
{
    py::object script = script_path(prog, "kur.sh");
    if (!platform_rules::runs_scripts() || !exists(script)) {
        self.attr(names::launch_one)(prog);  // nothing to run here: start the tool as "Çalıştır" does
        return;
    }
    py::object after = reply_to(self, [prog = py::reinterpret_borrow<py::object>(prog)](
                                          py::handle window, StatusLine line, bool ok, py::str msg) {
            if (!ok)
                return tell_failure(window, line, texts::install_error_caption, msg);
            tell(window, line, fill(texts::installed_status, py::arg("title") = title_of(prog)), Box::information,
                 texts::install_done_caption, with_credits(fill(texts::installed_box, py::arg("title") = title_of(prog))));
        });
    run_one(self, script, fill(texts::installing, py::arg("title") = title_of(prog)), after);
}

// ---- Tümünü Tek Tıkla Kur ----------------------------------------------------------------------

void tell_all_ready(py::handle self)
{
    tell(self, StatusLine::write, py::str(texts::ready_all_status), Box::information, texts::installed_all_caption,
         with_credits(py::str(texts::ready_all_box)));
}

void install_all_steps(py::handle self)
{
    if (!platform_rules::runs_scripts())
        return tell_all_ready(self);
    py::list scripts;
    for (py::handle prog : global(names::PROGRAMS)) {
        py::object script = script_path(prog, "kur.sh");
        if (exists(script))
            scripts.append(script);
    }
    py::object after = reply_to(self, [](py::handle window, StatusLine line, bool ok, py::str msg) {
            if (!ok)
                return tell_failure(window, line, texts::install_error_caption, msg);
            tell(window, line, py::str(texts::installed_all_status), Box::information, texts::installed_all_caption,
                 with_credits(py::str(texts::installed_all_box)));
        });
    self.attr(names::_run_scripts_async)(scripts, texts::installing_all, after);
}

// ---- Kaldır ------------------------------------------------------------------------------------

void tell_not_removed(py::handle self, py::handle prog)
{
    tell(self, StatusLine::write, fill(texts::not_removed_status, py::arg("title") = title_of(prog)), Box::information,
         texts::not_removed_caption, fill(texts::not_removed_box, py::arg("title") = title_of(prog)));
}

void uninstall_one_steps(py::handle self, py::handle prog)
{
    py::object script = script_path(prog, "kaldir.sh");
    if (!exists(script))
        return;
    if (!platform_rules::runs_scripts())
        return tell_not_removed(self, prog);
    py::object box = global(names::QMessageBox);
    py::object ans = box.attr("question")(self, texts::uninstall_question_caption,
                                          fill(texts::uninstall_question, py::arg("title") = title_of(prog)),
                                          box.attr("Yes") | box.attr("No"), box.attr("No"));
    if (!ans.equal(box.attr("Yes")))
        return;
    py::object after = reply_to(self, [prog = py::reinterpret_borrow<py::object>(prog)](
                                          py::handle window, StatusLine line, bool ok, py::str msg) {
            if (!ok)
                return tell_failure(window, line, texts::uninstall_error_caption, msg);
            tell(window, line, fill(texts::uninstalled, py::arg("title") = title_of(prog)));
        });
    run_one(self, script, fill(texts::uninstalling, py::arg("title") = title_of(prog)), after);
}

}  // namespace

py::object install_one_method()
{
    return make_function(method_spec(names::Z47InstallerCenter, names::install_one, {"self", "prog"},
                                     {{"prog", "dict"}, {"return", "None"}}),
                         [](py::handle self, py::handle prog) {
        return reporting_failure(self, texts::install_error_caption, [&] { install_one_steps(self, prog); });
    });
}

py::object install_all_method()
{
    // Also the header button's slot: the click's flag lands in *_args and is ignored.
    return make_function(method_spec(names::Z47InstallerCenter, names::install_all, {"self", "*_args"},
                                     {{"return", "None"}}),
                         [](py::handle self) {
        return reporting_failure(self, texts::install_error_caption, [&] { install_all_steps(self); });
    });
}

py::object uninstall_one_method()
{
    return make_function(method_spec(names::Z47InstallerCenter, names::uninstall_one, {"self", "prog"},
                                     {{"prog", "dict"}, {"return", "None"}}),
                         [](py::handle self, py::handle prog) {
        return reporting_failure(self, texts::uninstall_error_caption, [&] { uninstall_one_steps(self, prog); });
    });
}

}  // namespace z47
