// Fonts and style sheets.  Every font is bold Roboto made by clean_font; every colour is one of
// a small fixed palette.  The sheets are laid out as the window's designers wrote them, and are
// compared character for character by the tests.
#include "styles.hpp"

#include "module.hpp"
#include "names.hpp"
#include "native_function.hpp"

namespace z47 {

namespace style {

// The QWidget rule reaches every widget in the window; the Card and HeaderCard rules match frames
// by their object name, set to "Card" or "HeaderCard".
const char* const window = R"(
            QWidget {
                background-color: #F4F7FB;
                color: #0F172A;
                font-family: 'Roboto', 'Noto Sans', sans-serif;
                font-weight: 700;
            }
            QFrame#Card {
                background-color: #FFFFFF;
                border: 1.5px solid #CBD5E1;
                border-radius: 12px;
            }
            QFrame#HeaderCard {
                background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ECFDF5, stop:1 #FFFFFF);
                border: 1.5px solid #86EFAC;
                border-radius: 12px;
            }
            )";

// On hover the button's background takes the colour of its own border, #166534.
const char* const install_all_button = R"(
            QPushButton {
                background-color: #15803D;
                color: #FFFFFF;
                border: 1.5px solid #166534;
                border-radius: 8px;
                padding: 6px 16px;
                font-weight: 700;
            }
            QPushButton:hover {
                background-color: #166534;
            }
            )";

// These one-line sheets have no selector, so each applies to the widget it is set on.
const char* const header_title = "color: #166534; background: transparent; font-weight: 700;";
const char* const header_subtitle = "color: #15803D; background: transparent; font-weight: 600;";
const char* const scroll_area = "QScrollArea { background: transparent; border: none; }";
const char* const status_line = "color: #475569; font-weight: 700;";
const char* const card_description = "color: #334155; background: transparent; font-weight: 600;";

// The accent goes in unchecked, e.g. "#2563EB" gives "color: #2563EB; background: transparent;
// font-weight: 700;".
std::string card_title(const std::string& accent)
{
    return "color: " + accent + "; background: transparent; font-weight: 700;";
}

std::string card_button(const std::string& bg, const std::string& fg, const std::string& border)
{
    // The leading line break, the indentation and the eight trailing spaces are part of the text
    // that tests compare character for character, so they must not be tidied away.
    return "\n"
           "            QPushButton {\n"
           "                background-color: " + bg + ";\n"
           "                color: " + fg + ";\n"
           "                border: 1.5px solid " + border + ";\n"
           "                border-radius: 8px;\n"
           "                padding: 0 14px;\n"
           "                font-weight: 700;\n"
           "            }\n"
           "            QPushButton:hover {\n"
           "                opacity: 0.92;\n"
           "            }\n"
           "        ";
}

}  // namespace style

py::object make_clean_font()
{
    return make_function(function_spec(names::clean_font, {"size_pt"}, {{"size_pt", "int"}, {"return", "QFont"}}),
                         [](py::handle size_pt) {
        py::object QFont = global(names::QFont);
        // size_pt is passed to QFont as it came, without conversion, and the weight is QFont.Bold.
        py::object font = QFont("Roboto", size_pt, QFont.attr("Bold"));
        font.attr("setBold")(true);
        font.attr("setWeight")(QFont.attr("Bold"));
        // The two style strategy flags are combined with the | operator of the Python enum values.
        font.attr("setStyleStrategy")(QFont.attr("PreferAntialias") | QFont.attr("PreferQuality"));
        return font;
    });
}

py::object make_btn_style()
{
    // method_spec names the function as a method of Z47InstallerCenter; its annotations are given
    // as strings, not as types.
    return make_function(method_spec(names::Z47InstallerCenter, names::_btn_style, {"bg", "fg", "border"},
                                     {{"bg", "str"}, {"fg", "str"}, {"border", "str"}, {"return", "str"}}),
                         [](py::str bg, py::str fg, py::str border) {
        // Values go in as their text form, unchecked, as the window's callers expect.
        return py::str(style::card_button(bg.cast<std::string>(), fg.cast<std::string>(), border.cast<std::string>()));
    });
}

// Calls the function found under the name clean_font at each call, not an object kept from
// make_clean_font.
py::object clean_font(int size_pt) { return global(names::clean_font)(size_pt); }

}  // namespace z47
