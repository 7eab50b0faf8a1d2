// See command_line.hpp.  In Python terms:
//
//     QT_OPTIONS = {"platform": True, ..., "reverse": False, ...}   # each: does it take a value?
//
//     def answer_command_line() -> list:
//         answer, word, for_qt = read(sys.argv)
//         if answer == "help":      say(sys.stdout, USAGE); sys.exit(0)
//         elif answer == "version": say(sys.stdout, VERSION_LINE); sys.exit(0)
//         elif answer == "unknown": say(sys.stderr, UNKNOWN_OPTION.format(option=word)); sys.exit(2)
//         elif answer == "no value": say(sys.stderr, OPTION_NEEDS_VALUE.format(option=word)); sys.exit(2)
//         return for_qt
//
//     def read(argv):                            # the first word that decides, decides
//         for_qt, words = argv[:1], iter(argv[1:])
//         for word in words:
//             if word == "--":
//                 break                          # what follows is no option, Qt's either
//             if word in ("-h", "--help"):
//                 return "help", word, for_qt
//             if word == "--version":
//                 return "version", word, for_qt
//             if not word.startswith("-") or word == "-":
//                 for_qt.append(word)            # a file or an address: harmless
//                 continue
//             name, equals, value = (word[2:] if word.startswith("--") else word[1:]).partition("=")
//             takes_value = QT_OPTIONS.get(name)
//             if takes_value is None or (equals and not takes_value):
//                 return "unknown", word, for_qt
//             if not takes_value:
//                 for_qt.append(word)
//             elif equals:
//                 for_qt += ["-" + name, value]  # Qt itself takes only a few so
//             elif (value := next(words, None)) is not None:
//                 for_qt += [word, value]        # a value is never an option: -qwindowtitle --help
//             else:
//                 return "no value", word, for_qt
//         return "open", None, for_qt
//
//     def say(stream, text):
//         if stream is not None:                 # started without it: nothing to say it on
//             stream.write(text + "\n")
//             stream.flush()
#include "command_line.hpp"

#include "module.hpp"
#include "names.hpp"
#include "sentence.hpp"
#include "texts.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace z47 {
namespace {

// The status of a command line that cannot be read, as GNU's programs and Python's argparse end.
constexpr int wrong_usage_status = 2;

// Qt 5's own options, which QApplication reads from the words it is given: QGuiApplication's
// and QApplication's, and the X11 platform's (which the other platforms leave alone).  Qt
// takes each with one dash or two, and a value as the next word; "-name=value" only for
// -style, -stylesheet and -qmljsdebugger, a form the centre takes for every option with a
// value and hands Qt as two words.
struct QtOption {
    std::string_view name;
    bool takes_value;
};

constexpr QtOption qt_options[] = {
    // QGuiApplication
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true},
    {"reverse", false}, {"session", true},
    // QApplication
    {"style", true}, {"stylesheet", true}, {"widgetcount", false},
    // the X11 platform
    {"display", true}, {"geometry", true}, {"title", true}, {"icon", true}, {"name", true}, {"visual", true},
    {"sync", false}, {"nograb", false}, {"dograb", false},
};

const QtOption* qt_option(std::string_view name)
{
    for (const QtOption& option : qt_options)
        if (option.name == name)
            return &option;
    return nullptr;
}

// A word's text, for comparing with the options' names.  Any str has one: a word the system
// could not decode holds surrogates (PEP 383), which pass through as they are.
std::string text_of(py::handle word)
{
    return std::string(py::bytes(word.attr("encode")("utf-8", "surrogatepass")));
}

enum class Answer { open_window, help, version, unknown_option, option_needs_value };

struct Reading {
    Answer answer = Answer::open_window;
    py::object word;  // the word that decided
    py::list for_qt;  // QApplication's words, as far as they were read
};

// Takes argv[i], one of Qt's options, into QApplication's words, with its value (moving i past
// a value that is the next word); the answer instead when the word is no option of Qt's or
// lacks its value.
std::optional<Answer> take_qt_option(Reading& reading, const py::list& argv, std::size_t& i)
{
    py::object word = argv[i];
    const std::string text = text_of(word);
    std::string_view option(text);
    option.remove_prefix(option.starts_with("--") ? 2 : 1);
    const std::size_t equals = option.find('=');
    const QtOption* known = qt_option(option.substr(0, equals));
    if (!known || (equals != std::string_view::npos && !known->takes_value))
        return Answer::unknown_option;
    if (!known->takes_value) {
        reading.for_qt.append(word);
    } else if (equals != std::string_view::npos) {
        py::tuple parts = word.attr("partition")("=");
        reading.for_qt.append(py::str("-" + std::string(known->name)));
        reading.for_qt.append(parts[2]);
    } else if (i + 1 < argv.size()) {
        reading.for_qt.append(word);
        reading.for_qt.append(argv[++i]);
    } else {
        return Answer::option_needs_value;
    }
    return std::nullopt;
}

Reading read(const py::list& argv)
{
    Reading reading;
    if (argv.size() > 0)
        reading.for_qt.append(argv[0]);
    for (std::size_t i = 1; i < argv.size(); ++i) {
        py::object word = argv[i];
        const std::string text = text_of(word);
        std::optional<Answer> answer;
        if (text == "--")
            break;
        if (text == "-h" || text == "--help")
            answer = Answer::help;
        else if (text == "--version")
            answer = Answer::version;
        else if (text.empty() || text[0] != '-' || text == "-")
            reading.for_qt.append(word);
        else
            answer = take_qt_option(reading, argv, i);
        if (answer) {
            reading.answer = *answer;
            reading.word = word;
            break;
        }
    }
    return reading;
}

// Writes a line on the module's sys.stdout or sys.stderr.  A program started without the
// stream (from a desktop on Windows, or with the descriptor closed) has None there, and the
// status alone tells the outcome.
void say(const char* stream_name, py::handle text)
{
    py::object stream = global(names::sys).attr(stream_name);
    if (stream.is_none())
        return;
    stream.attr("write")(py::str("{}\n").format(text));
    stream.attr("flush")();  // before SystemExit passes through whoever called main()
}

void end_with(int status) { global(names::sys).attr("exit")(status); }

}  // namespace

py::list answer_command_line()
{
    Reading reading = read(global(names::sys).attr("argv"));
    switch (reading.answer) {
    case Answer::open_window:
        break;
    case Answer::help:
        say("stdout", py::str(texts::usage));
        end_with(0);
        break;
    case Answer::version:
        say("stdout", py::str(texts::version_line));
        end_with(0);
        break;
    case Answer::unknown_option:
        say("stderr", fill(texts::unknown_option, py::arg("option") = reading.word));
        end_with(wrong_usage_status);
        break;
    case Answer::option_needs_value:
        say("stderr", fill(texts::option_needs_value, py::arg("option") = reading.word));
        end_with(wrong_usage_status);
        break;
    }
    return reading.for_qt;
}

}  // namespace z47
