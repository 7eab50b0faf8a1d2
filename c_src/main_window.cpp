// The main window.  The constructor only wires: header, card area (one card per catalogue
// record), status line, in the order a person sees them from top to bottom.  The actions the
// buttons call are the window's methods: the runner (runs.cpp), installing and removing
// (install_and_removal.cpp), starting a tool (tool_launch.cpp).  Where the window opens is
// window_placement.cpp's.  Closing the window while scripts run keeps it open until they have
// ended (closeEvent, at the end of this file).
#include "main_window.hpp"

#include "actions.hpp"
#include "module.hpp"
#include "names.hpp"
#include "native_function.hpp"
#include "python_values.hpp"
#include "qt_objects.hpp"
#include "runs.hpp"
#include "sentence.hpp"
#include "styles.hpp"
#include "texts.hpp"
#include "window_placement.hpp"

#include <Python.h>

namespace z47 {
namespace {

// ---- construction --------------------------------------------------------------------------

void set_window_icon(py::handle self)
{
    py::object base = global(names::BASE_Z47_DIR);
    py::object icon = base / py::str("z47-system-network") / py::str("assets") / py::str("icon_512.png");
    if (!truth(icon.attr("exists")()))
        icon = base / py::str("z47-linux-monitor") / py::str("assets") / py::str("icon_512.png");
    if (truth(icon.attr("exists")()))
        self.attr("setWindowIcon")(global(names::QIcon)(py::str(icon)));
}

py::object build_header(py::handle self)
{
    py::object hdr = global(names::QFrame)();
    hdr.attr("setObjectName")("HeaderCard");
    py::object hl = global(names::QHBoxLayout)(hdr);
    hl.attr("setContentsMargins")(16, 12, 16, 12);

    py::object title_col = global(names::QVBoxLayout)();
    title_col.attr("setSpacing")(3);
    py::object lbl_main = global(names::QLabel)(texts::header_title);
    lbl_main.attr("setFont")(clean_font(13));
    lbl_main.attr("setStyleSheet")(style::header_title);
    py::object lbl_sub = global(names::QLabel)(texts::header_subtitle);
    lbl_sub.attr("setFont")(clean_font(10));
    lbl_sub.attr("setStyleSheet")(style::header_subtitle);
    title_col.attr("addWidget")(lbl_main);
    title_col.attr("addWidget")(lbl_sub);

    py::object btn_install_all = global(names::QPushButton)(texts::install_all_button);
    btn_install_all.attr("setFont")(clean_font(10));
    btn_install_all.attr("setCursor")(global(names::Qt).attr("PointingHandCursor"));
    btn_install_all.attr("setFixedHeight")(38);
    btn_install_all.attr("setToolTip")(texts::install_all_tooltip);
    btn_install_all.attr("setStyleSheet")(style::install_all_button);
    // A bound method: PyQt keeps the window weakly and passes the click's flag, which
    // install_all accepts and ignores.
    btn_install_all.attr("clicked").attr("connect")(self.attr(names::install_all));

    hl.attr("addLayout")(title_col, 1);
    hl.attr("addWidget")(btn_install_all);
    return hdr;
}

// The click handler `_on_click(*_args)` of one card button: calls window.<action>(record) with
// the card's own record, through the window's method of that name (as a Python closure would,
// so a replaced method is obeyed).  The window is held weakly so that a card does not keep its
// window alive.
py::object make_click_handler(py::handle self, py::handle prog, const char* action)
{
    return make_function(callback_spec("_on_click", {"*_args"}),
                         [window_ref = weak(self), record = py::reinterpret_borrow<py::object>(prog), action]() {
        py::object window = deref(window_ref);
        if (!window.is_none())
            from_slot(window_ref, [&] { window.attr(action)(record); });
    });
}

struct CardButton {
    const char* text;
    const char* tooltip;  // names the tool: {title}
    const char* bg;
    const char* fg;
    const char* border;
    const char* action;
};

const CardButton card_buttons[] = {
    {texts::button_install, texts::tooltip_install, "#0284C7", "#FFFFFF", "#0369A1", names::install_one},
    {texts::button_launch, texts::tooltip_launch, "#ECFDF5", "#15803D", "#86EFAC", names::launch_one},
    {texts::button_uninstall, texts::tooltip_uninstall, "#FEF2F2", "#DC2626", "#FCA5A5", names::uninstall_one},
};

py::object build_card_button(py::handle self, py::handle prog, const CardButton& b)
{
    py::object btn = global(names::QPushButton)(b.text);
    btn.attr("setFont")(clean_font(10));
    btn.attr("setCursor")(global(names::Qt).attr("PointingHandCursor"));
    btn.attr("setFixedHeight")(36);
    btn.attr("setToolTip")(fill(b.tooltip, py::arg("title") = prog["title"]));
    btn.attr("setStyleSheet")(self.attr(names::_btn_style)(b.bg, b.fg, b.border));
    btn.attr("clicked").attr("connect")(make_click_handler(self, prog, b.action));
    return btn;
}

void build_card(py::handle self, py::handle prog, py::handle cards_layout)
{
    py::object card = global(names::QFrame)();
    card.attr("setObjectName")("Card");
    // A screen reader names the card when focus enters it, so that "Kur ve Başlat" (six times
    // in the window) says which tool it belongs to.
    card.attr("setAccessibleName")(py::str(prog["title"]));
    card.attr("setAccessibleDescription")(py::str(prog["desc"]));
    py::object cl = global(names::QHBoxLayout)(card);
    cl.attr("setContentsMargins")(18, 14, 18, 14);
    cl.attr("setSpacing")(14);

    py::object info_col = global(names::QVBoxLayout)();
    info_col.attr("setSpacing")(4);
    py::object t_lbl = global(names::QLabel)(py::str(prog["title"]) + py::str("  (") + py::str(prog["version"]) + py::str(")"));
    t_lbl.attr("setFont")(clean_font(11));
    t_lbl.attr("setWordWrap")(true);
    t_lbl.attr("setStyleSheet")(style::card_title(py::str(prog["accent"]).cast<std::string>()));
    py::object d_lbl = global(names::QLabel)(py::str(prog["desc"]));
    d_lbl.attr("setFont")(clean_font(9));
    d_lbl.attr("setWordWrap")(true);
    d_lbl.attr("setStyleSheet")(style::card_description);
    info_col.attr("addWidget")(t_lbl);
    info_col.attr("addWidget")(d_lbl);

    py::object btn_col = global(names::QHBoxLayout)();
    btn_col.attr("setSpacing")(8);
    for (const CardButton& b : card_buttons)
        btn_col.attr("addWidget")(build_card_button(self, prog, b));

    cl.attr("addLayout")(info_col, 1);
    cl.attr("addLayout")(btn_col);
    cards_layout.attr("addWidget")(card);
}

// The card area, placed in the window's layout before the cards are handed to it: the cards are
// then styled and measured once, under the window's style sheet.  (Handed over first, they
// would be measured under the scroll area's sheet alone when it takes them, and styled and
// measured again once it joins the window.)
void add_card_area(py::handle self, py::handle layout)
{
    py::object scroll = global(names::QScrollArea)();
    scroll.attr("setWidgetResizable")(true);
    scroll.attr("setFrameShape")(global(names::QFrame).attr("NoFrame"));
    scroll.attr("setStyleSheet")(style::scroll_area);
    // Not a stop of its own on the way through the buttons: it would show and say nothing.
    // A focused button scrolls itself into view.
    scroll.attr("setFocusPolicy")(global(names::Qt).attr("NoFocus"));

    py::object cards_container = global(names::QWidget)();
    py::object cards_layout = global(names::QVBoxLayout)(cards_container);
    cards_layout.attr("setContentsMargins")(0, 0, 4, 0);
    cards_layout.attr("setSpacing")(10);
    for (py::handle prog : global(names::PROGRAMS))
        build_card(self, prog, cards_layout);
    cards_layout.attr("addStretch")();  // cards keep their heights, packed at the top
    layout.attr("addWidget")(scroll, 1);
    scroll.attr("setWidget")(cards_container);
}

py::object build_status_line(py::handle self)
{
    py::object lbl_status = global(names::QLabel)(texts::status_ready);
    self.attr(names::lbl_status) = lbl_status;
    lbl_status.attr("setFont")(clean_font(9));
    lbl_status.attr("setStyleSheet")(style::status_line);
    return lbl_status;
}

py::object make_init(py::list class_cell)
{
    return make_function(method_spec(names::Z47InstallerCenter, "__init__", {"self"}, {{"return", "None"}}),
                         [](const Call& call, py::handle self) {
        super_of(call.defining_class(), self).attr("__init__")();
        self.attr(names::_workers) = py::list();
        self.attr("setWindowTitle")(fill(texts::window_title, py::arg("credits") = global(names::CREDITS_LINE)));
        self.attr("setMinimumSize")(minimum_width, minimum_height);
        self.attr("resize")(1120, 740);
        set_window_icon(self);

        py::object root = global(names::QWidget)();
        self.attr("setCentralWidget")(root);
        root.attr("setStyleSheet")(style::window);
        py::object layout = global(names::QVBoxLayout)(root);
        layout.attr("setContentsMargins")(18, 16, 18, 14);
        layout.attr("setSpacing")(10);
        layout.attr("addWidget")(build_header(self));
        add_card_area(self, layout);
        layout.attr("addWidget")(build_status_line(self));
    }, py::make_tuple(class_cell));
}

// ---- closing ---------------------------------------------------------------------------------

// closeEvent: a window closed while scripts run would leave a process with no window behind
// it, holding the single-instance guard until the scripts end.  It stays instead, with its
// buttons off and a line saying that it closes by itself, and goes once they have ended.
py::object close_event_method(py::list class_cell)
{
    return event_handler(names::Z47InstallerCenter, "closeEvent", class_cell,
                         [](py::handle, py::handle self, py::handle event) {
        if (!scripts_running()) {
            event.attr("accept")();
            return;
        }
        event.attr("ignore")();
        for (py::handle button : self.attr("findChildren")(global(names::QPushButton)))
            button.attr("setEnabled")(false);
        self.attr(names::lbl_status).attr("setText")(texts::closing_when_done);
        close_when_scripts_end(self);
    });
}

}  // namespace

py::object make_installer_center_class()
{
    py::list class_cell(1);  // filled once the class exists, for super() in __init__
    py::dict ns;
    ns["__module__"] = module_name;
    ns["__qualname__"] = names::Z47InstallerCenter;
    ns["__init__"] = make_init(class_cell);
    ns[names::_btn_style] = py::module_::import("builtins").attr("staticmethod")(make_btn_style());
    ns[names::_run_scripts_async] = run_scripts_async_method();  // runs.cpp
    ns[names::install_one] = install_one_method();                // install_and_removal.cpp
    ns[names::launch_one] = launch_one_method();                  // tool_launch.cpp
    ns[names::uninstall_one] = uninstall_one_method();            // install_and_removal.cpp
    ns[names::install_all] = install_all_method();                // install_and_removal.cpp
    ns["showEvent"] = show_event_method(class_cell);              // window_placement.cpp
    ns["moveEvent"] = move_event_method(class_cell);              // window_placement.cpp
    ns["closeEvent"] = close_event_method(class_cell);
    py::object cls = make_class(global(names::QMainWindow), names::Z47InstallerCenter, ns);
    class_cell[0] = cls;
    return cls;
}

}  // namespace z47
