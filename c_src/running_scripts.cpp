// Running a plan's scripts with bash: see running_scripts.hpp.  In Python terms:
//
//     def run_planned_scripts(plan, notices):
//         with UserTurn(plan.user_lock, notices):   # one run at a time for the user's centres
//             outcomes = []                         # one per script reached, each with its script
//             for script in plan.scripts:           # without the interpreter lock
//                 out, err = TemporaryFile(), TemporaryFile()       # not pipes (see process.hpp)
//                 outcomes.append(attempt(script, plan.limit, out, err))  # test, bash, wait
//                 copy(out, sys.stdout); copy(err, sys.stderr)      # the centre's streams
//                 if outcomes[-1].ends_run: break   # unreadable, no bash, time-out, ...
//             ok, msg = result_of(outcomes)         # every failure, then what ended the run,
//             msg += reasons(outcomes)              # then what each failed script said last
//             log = run_log.append(plan.log_folder, entry(outcomes, msg))
//         return ok, msg if ok or not log else msg + "\n\n" + run_log_named(log)
//
// The stretch in the middle runs with the interpreter lock released and holds no Python object.
// While the interpreter shuts down, taking the lock back ends the thread by unwinding it:
// nothing in that stretch owns a Python object a destructor would have to release without the
// lock, and no noexcept frame or destructor stands in the way of that unwinding (the lock is
// given back by plain calls, not by a guard).
#include "running_scripts.hpp"

#include "module.hpp"
#include "names.hpp"
#include "process.hpp"
#include "run_log.hpp"
#include "sentence.hpp"
#include "texts.hpp"

#include <Python.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace z47 {
namespace {

// ---- what became of each script, without the interpreter lock -----------------------------

// What a script wrote to one of its streams: a file of its own while it runs; once it has
// ended, the end of it, as much as the result and the log use, read there without the
// interpreter lock (the room for it is made beforehand, with the lock).
struct Stream {
    process::CapturedOutput file;
    std::string tail;
    unsigned long long size = 0;

    Stream() { tail.reserve(run_log::max_stream_bytes); }
    void keep()
    {
        size = file.size();
        file.tail_into(tail, run_log::max_stream_bytes);
    }
};

// What a script wrote: its standard output and error.
struct Written {
    Stream output, errors;
};

// What became of one script of the plan.
struct ScriptOutcome {
    const Script* script;
    bool unnamed;             // it has no file-system name, so it was not run
    process::Ending ending;   // how its run ended, when it has a name
    const Written* written;   // what it wrote, when it ran

    // Ran and exited with another status than 0, or was killed by a signal.
    bool ended_badly() const
    {
        return !unnamed && ((ending.kind == process::Ending::exited && ending.value != 0) ||
                            ending.kind == process::Ending::signalled);
    }
    // Ran, however it ended.
    bool ran() const
    {
        return !unnamed && ending.kind != process::Ending::missing && ending.kind != process::Ending::unreadable &&
               ending.kind != process::Ending::not_started;
    }
    // There at the click, gone at its turn.
    bool vanished() const { return !unnamed && ending.kind == process::Ending::missing && script->expected; }
    // Ends the run at once: no name, an unreadable path, no bash, the time-out, a lost status.
    bool ends_run() const
    {
        if (unnamed)
            return true;
        switch (ending.kind) {
        case process::Ending::unreadable:
        case process::Ending::not_started:
        case process::Ending::timed_out:
        case process::Ending::lost:
            return true;
        default:
            return false;
        }
    }
};

// Runs the script, its output kept in `written`, and hands what it wrote on to the centre's own
// streams (those it has).  Touches no Python object.
ScriptOutcome attempt(const Script& script, std::chrono::milliseconds limit, Written& written,
                      unsigned missing_streams)
{
    if (!script.no_name.empty())
        return {&script, true, {}, nullptr};
    process::Ending ending = process::run_bash(script.path, limit, written.output.file.fd(), written.errors.file.fd());
    if (!(missing_streams & (1u << 1)))
        written.output.file.copy_to(1);
    if (!(missing_streams & (1u << 2)))
        written.errors.file.copy_to(2);
    written.output.keep();
    written.errors.keep();
    return {&script, false, ending, &written};
}

// Runs the scripts in order until one ends the run.  `outcomes` has room for every script and
// `written` a place for each, already, so nothing here allocates or raises.
void run_unlocked(const Plan& plan, std::vector<std::unique_ptr<Written>>& written,
                  std::vector<ScriptOutcome>& outcomes)
{
    const auto limit =
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(plan.limit_seconds));
    PyThreadState* state = PyEval_SaveThread();
    const unsigned missing = process::missing_standard_streams();
    for (std::size_t i = 0; i < plan.scripts.size(); ++i) {
        outcomes.push_back(attempt(plan.scripts[i], limit, *written[i], missing));
        if (outcomes.back().ends_run())
            break;
    }
    PyEval_RestoreThread(state);
}

// One run at a time for the user's centres: the user's lock, taken before the scripts run and
// held until the run has been logged.  A run that has to wait for another centre's says so
// in its window.  Without a lock file (no folder for it) the run goes on alone.
std::unique_ptr<process::FileLock> take_user_turn(const Plan& plan, const WaitNotices& notices)
{
    if (plan.user_lock.empty() || plan.scripts.empty())
        return nullptr;
    process::make_folders(plan.user_lock.substr(0, plan.user_lock.rfind('/')));
    auto lock = std::make_unique<process::FileLock>(plan.user_lock);
    if (!lock->usable() || lock->try_take())
        return lock;
    notices.waiting();
    PyThreadState* state = PyEval_SaveThread();
    lock->take();
    PyEval_RestoreThread(state);
    notices.going_on();
    return lock;
}

// ---- the result, with the interpreter lock again -------------------------------------------

// The path as readable text; bytes that do not decode are shown as \x.. escapes, never lost.
py::str readable_path(const std::string& path)
{
    py::bytes raw(path);
    return raw.attr("decode")(global(names::sys).attr("getfilesystemencoding")(), "backslashreplace");
}

// "z47-delmo/kur.sh": every tool's script has the same file name, so its folder tells them apart.
py::str short_name(const std::string& path)
{
    py::object os_path = global(names::os).attr("path");
    py::str text = readable_path(path);
    py::str name = os_path.attr("basename")(text);
    py::str folder = os_path.attr("basename")(os_path.attr("dirname")(text));
    return py::len(folder) > 0 ? py::str(folder + py::str("/") + name) : name;
}

// A text the plan kept as UTF-8 (surrogates included), as a Python text again.
py::str text_from_utf8(const std::string& kept)
{
    return py::bytes(kept).attr("decode")("utf-8", "surrogatepass");
}

// The limit as the time-out text says it: "45", or "0.5" for a fraction.
py::str limit_text(double seconds)
{
    if (seconds == static_cast<double>(static_cast<long long>(seconds)))
        return py::str(std::to_string(static_cast<long long>(seconds)));
    return py::str(py::float_(seconds));
}

// str(OSError(error, strerror, name)): "[Errno 2] No such file or directory: 'bash'", as
// Python words it.  Made through OSError itself, so that the words are the runtime's own.
py::str os_error_text(int error, py::handle name)
{
    py::object os = global(names::os);
    return py::str(py::reinterpret_borrow<py::object>(PyExc_OSError)(error, os.attr("strerror")(error), name));
}

// What ended the run, in words.
py::str ending_text(const ScriptOutcome& outcome, const Plan& plan)
{
    const Script& script = *outcome.script;
    if (outcome.unnamed)
        return text_from_utf8(script.no_name);
    switch (outcome.ending.kind) {
    case process::Ending::unreadable:
        return os_error_text(outcome.ending.value, global(names::os).attr("fsdecode")(py::bytes(script.path)));
    case process::Ending::not_started:
        return os_error_text(outcome.ending.value, py::str("bash"));
    case process::Ending::timed_out:
        return fill(texts::timed_out, py::arg("path") = readable_path(script.path),
                    py::arg("seconds") = limit_text(plan.limit_seconds));
    case process::Ending::lost:
        return fill(texts::status_lost, py::arg("path") = readable_path(script.path));
    default:
        return py::str("");
    }
}

// One sentence naming every script that ended badly; see texts.hpp for its forms.
py::str failure_sentence(const std::vector<const ScriptOutcome*>& failed)
{
    py::str scripts("");
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const process::Ending ending = failed[i]->ending;
        const bool last = i + 1 == failed.size();
        if (i > 0)
            scripts = scripts + py::str(last ? texts::failed_list_and : texts::failed_list_comma);
        py::str script = fill(texts::failed_script, py::arg("script") = short_name(failed[i]->script->path),
                              py::arg("number") = ending.value);
        // "2 ve ... 1 çıkış koduyla": a phrase shared with the next script is said once, after it.
        if (last || failed[i + 1]->ending.kind != ending.kind)
            script = fill(ending.kind == process::Ending::signalled ? texts::failed_by_signal : texts::failed_by_exit,
                          py::arg("scripts") = script);
        scripts = scripts + script;
    }
    return fill(texts::failed_scripts, py::arg("scripts") = scripts);
}

// Text from a script's bytes: what is not UTF-8 shown as \x.. escapes, and so are the control
// characters but the tab, so that nothing a script wrote can change how the box shows it.
py::str shown_text(std::string_view bytes)
{
    py::str text = py::bytes(bytes.data(), bytes.size()).attr("decode")("utf-8", "backslashreplace");
    py::dict escapes;
    for (int code = 0; code <= 0x7f; code = code == 0x1f ? 0x7f : code + 1) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", code);
        if (code != '\t')
            escapes[py::int_(code)] = py::str(escape);
    }
    return text.attr("translate")(escapes);
}

// The reason a script gave: the last non-empty lines of its error output, at most a few lines
// and a few hundred characters, however long or binary what came before.
constexpr std::size_t reason_lines = 4;
constexpr std::size_t reason_characters = 400;
constexpr std::size_t reason_bytes = 16 << 10;  // looked at, from the end of the error output

std::optional<py::str> reason_of(const ScriptOutcome& outcome)
{
    if (!outcome.written)
        return std::nullopt;
    std::string_view rest(outcome.written->errors.tail);
    if (rest.size() > reason_bytes)
        rest.remove_prefix(rest.size() - reason_bytes);
    std::vector<std::string_view> lines;
    while (!rest.empty() && lines.size() < reason_lines) {
        std::size_t end = rest.find_last_not_of(" \t\r\n");
        if (end == std::string_view::npos)
            break;
        rest = rest.substr(0, end + 1);
        std::size_t start = rest.find_last_of('\n');
        lines.insert(lines.begin(), start == std::string_view::npos ? rest : rest.substr(start + 1));
        rest = start == std::string_view::npos ? std::string_view() : rest.substr(0, start);
    }
    if (lines.empty())
        return std::nullopt;
    py::str text = shown_text(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i)
        text = text + py::str("\n") + shown_text(lines[i]);
    if (py::len(text) > reason_characters)
        text = py::str(py::str(texts::cut_short) + text[py::slice(-static_cast<py::ssize_t>(reason_characters), {}, {})]);
    return text;
}

// The outcomes as the run's result, built once.  Every script that ended badly, then every
// one that vanished, then what ended the run; then what each script that ended badly said.
Result result_of(const Plan& plan, const std::vector<ScriptOutcome>& outcomes)
{
    std::vector<const ScriptOutcome*> ended_badly;
    std::vector<py::str> parts;
    for (const ScriptOutcome& outcome : outcomes)
        if (outcome.ended_badly())
            ended_badly.push_back(&outcome);
    if (!ended_badly.empty())
        parts.push_back(failure_sentence(ended_badly));
    for (const ScriptOutcome& outcome : outcomes)
        if (outcome.vanished())
            parts.push_back(fill(texts::vanished, py::arg("script") = short_name(outcome.script->path)));
    if (!outcomes.empty() && outcomes.back().ends_run())
        parts.push_back(ending_text(outcomes.back(), plan));
    if (parts.empty())
        return Result::success();
    py::str msg = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        msg = msg + py::str(" ") + parts[i];
    for (const ScriptOutcome& outcome : outcomes) {
        if (!outcome.ended_badly() && !(outcome.ran() && outcome.ending.kind == process::Ending::timed_out))
            continue;
        if (std::optional<py::str> reason = reason_of(outcome))
            msg = msg + py::str("\n\n") +
                  fill(texts::script_said, py::arg("script") = short_name(outcome.script->path), py::arg("lines") = *reason);
    }
    return {false, msg};
}

// ---- the run log -------------------------------------------------------------------------------

// A text as the log's UTF-8: what is no character (a lone surrogate) shown as an escape.
std::string utf8(py::handle text)
{
    return py::str(text).attr("encode")("utf-8", "backslashreplace").cast<std::string>();
}

// The end of one of a script's streams, as much as the log keeps of it.
void add_stream(std::string& entry, const char* heading, const Stream& stream)
{
    if (stream.size == 0)
        return;
    entry += heading;
    entry += '\n';
    if (stream.size > stream.tail.size())
        entry += utf8(fill(texts::log_left_out, py::arg("bytes") = stream.size - stream.tail.size())) + "\n";
    entry += stream.tail;
    if (!stream.tail.empty() && stream.tail.back() != '\n')
        entry += '\n';
}

// The run as the log keeps it: when it ran, each script that ran with what it wrote, its result.
std::string log_entry(const std::vector<ScriptOutcome>& outcomes, py::handle msg)
{
    char now[64] = "";
    std::time_t seconds = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&seconds, &local))
        std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S %z", &local);
    std::string entry = utf8(fill(texts::log_run, py::arg("time") = now)) + "\n";
    for (const ScriptOutcome& outcome : outcomes) {
        if (!outcome.ran())
            continue;
        entry += utf8(fill(texts::log_script, py::arg("path") = readable_path(outcome.script->path))) + "\n";
        add_stream(entry, texts::log_output, outcome.written->output);
        add_stream(entry, texts::log_errors, outcome.written->errors);
    }
    entry += utf8(fill(texts::log_result, py::arg("message") = msg)) + "\n\n";
    return entry;
}

// Appends the entry without the interpreter lock; the log's path, or "" when it was not written.
std::string write_log(const std::string& folder, const std::string& entry)
{
    PyThreadState* state = PyEval_SaveThread();
    std::string log = run_log::append(folder, entry);
    PyEval_RestoreThread(state);
    return log;
}

}  // namespace

Result run_planned_scripts(const Plan& plan, const WaitNotices& notices)
{
    std::unique_ptr<process::FileLock> user_turn = take_user_turn(plan, notices);
    std::vector<std::unique_ptr<Written>> written;
    for (std::size_t i = 0; i < plan.scripts.size(); ++i)
        written.push_back(std::make_unique<Written>());
    std::vector<ScriptOutcome> outcomes;
    outcomes.reserve(plan.scripts.size());
    run_unlocked(plan, written, outcomes);
    // The result and the log entry as plain bytes first: no Python object is held while the
    // interpreter lock is let go to write the log.
    bool ok = false;
    std::string msg, entry;
    {
        Result result = result_of(plan, outcomes);
        if (outcomes.empty() || plan.log_folder.empty())
            return result;
        ok = result.ok;
        msg = py::str(result.msg).attr("encode")("utf-8", "surrogatepass").cast<std::string>();
        entry = log_entry(outcomes, result.msg);
    }
    const std::string log = write_log(plan.log_folder, entry);
    py::str text = py::bytes(msg).attr("decode")("utf-8", "surrogatepass");
    if (!ok && !log.empty())
        text = text + py::str("\n\n") + fill(texts::run_log_named, py::arg("path") = readable_path(log));
    return {ok, text};
}

}  // namespace z47
