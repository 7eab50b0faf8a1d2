"""The centre's window as a plain PyQt5 program would make it: the same widget tree, texts,
fonts and style sheets, the same application set-up in main() (high-DPI policy, name, Qt's
Turkish texts, closing on signals) and the same fitting to the screen when shown, written in
Python.  The start-up benchmark (bench_startup.py) runs it beside the centre as its peer: the
module is C++ so that the centre costs no more than this.

It is imported as a module named like the centre's (the benchmark puts it first on the path
under that name), so that the same measuring hooks fit both.  It runs no scripts: its buttons
do nothing, which start-up never reaches."""
import os
import signal
import socket
import subprocess  # noqa: F401 (the program it stands for runs its scripts and tools with it)
import sys
from pathlib import Path
from typing import Callable, List

os.environ.setdefault("QT_AUTO_SCREEN_SCALE_FACTOR", "1")
os.environ.setdefault("QT_ENABLE_HIGHDPI_SCALING", "1")

CREDITS_LINE = "Z47 Yazılım Ekibi ve Tevrix Geliştiricileri tarafından hazırlanmıştır."
BASE_Z47_DIR = Path(os.environ.get("Z47_PEER_BASE", Path(__file__).resolve().parent))
if str(BASE_Z47_DIR) not in sys.path:
    sys.path.insert(0, str(BASE_Z47_DIR))

from PyQt5.QtCore import Qt, QThread, pyqtSignal  # noqa: E402
from PyQt5.QtGui import QFont, QIcon  # noqa: E402
from PyQt5.QtWidgets import (QApplication, QFrame, QHBoxLayout, QLabel, QMainWindow, QMessageBox,  # noqa: E402,F401
                             QPushButton, QScrollArea, QVBoxLayout, QWidget)

PY_EXEC = sys.executable or "python3"
SCRIPT_TIME_LIMIT = 45


def _record(ident, win_exe, win_alt_exe, win_dir, title, version, desc, deb, accent):
    record = {"id": ident, "win_exe": win_exe}
    if win_alt_exe:
        record["win_alt_exe"] = win_alt_exe
    record.update({"win_dir": win_dir, "title": title, "version": version, "desc": desc, "folder": ident,
                   "deb": deb, "run_cmd": [PY_EXEC, str(BASE_Z47_DIR / ident / "app.py")], "accent": accent})
    return record


PROGRAMS = [
    _record("z47-linux-monitor", "Z47_Sistem_Monitoru.exe", "Z47_System_Monitor.exe", "Z47_Sistem_Monitoru",
            "Z47 Sistem Monitörü (Monitor)", "v1.5.0",
            "Tek Simge + Üzerine Gelince Açılan Dikey Sistem Özeti ve Canlı Süreç Denetçisi",
            "z47-linux-monitor_1.5.0_amd64.deb / .AppImage / .exe", "#15803D"),
    _record("z47-vpn-adblocker", "Z47_Morvek_VPN_AdBlocker.exe", None, "Z47_Morvek_VPN_AdBlocker",
            "Z47 Morvek — Reklam Engelleyici ve Güvenli Ağ", "v2.0",
            "Sistem genelinde reklam ve izleyici engelleme, güvenli DNS koruması ve ağ trafiği kontrolü.",
            "z47-vpn-adblocker", "#0284C7"),
    _record("z47-delmo", "Z47_Delmo.exe", None, "Z47_Delmo",
            "Z47 Delmo — Parola, Not Defteri ve Form Yöneticisi", "v1.5",
            "Tarayıcı şifrelerini yönetme, güvenli not defteri, hızlı form kartları ve mobil cihaz eşitleme.",
            "z47-delmo", "#15803D"),
    _record("z47-system-network", "Z47_System_Network.exe", None, "Z47_System_Network",
            "Z47 Sistem ve Ağ Kontrol Merkezi", "v1.5",
            "Sistem hızlandırma ve bakım taraması, hızlı onarım araçları, yerel ağ cihaz keşfi ve bağlantı testleri.",
            "z47-system-network", "#D97706"),
    _record("z47-cloud", "Z47_Sevra.exe", "Z47_Cloud.exe", "Z47_Sevra",
            "Z47 Sevra — Bulut Dosya ve Yedekleme Merkezi", "v1.5",
            "Microsoft OneDrive ve bulut hesapları arasında dosya aktarımı, medya galerisi ve otomatik klasör "
            "yedekleme.", "z47-cloud", "#0284C7"),
    _record("z47-remote-desktop", "Tevrix.exe", "Z47_Remote_Desktop.exe", "Tevrix",
            "Tevrix — Uzak Masaüstü ve Hızlı Destek", "v3.1",
            "9 haneli cihaz koduyla anında uzak masaüstü bağlantısı, dosya paylaşımı ve sürekli erişim yönetimi.",
            "z47-remote-desktop", "#15803D"),
]

WINDOW_STYLE = """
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
            """

INSTALL_ALL_STYLE = """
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
            """

CARD_BUTTONS = [
    ("Kur ve Başlat", "{title} aracını sisteminize kurar ve başlatır.", "#0284C7", "#FFFFFF", "#0369A1", "install_one"),
    ("Çalıştır", "{title} masaüstü arayüzünü hemen açar.", "#ECFDF5", "#15803D", "#86EFAC", "launch_one"),
    ("Kaldır", "{title} kısayollarını sistemden kaldırır.", "#FEF2F2", "#DC2626", "#FCA5A5", "uninstall_one"),
]


def clean_font(size_pt: int) -> QFont:
    font = QFont("Roboto", size_pt, QFont.Bold)
    font.setBold(True)
    font.setWeight(QFont.Bold)
    font.setStyleStrategy(QFont.PreferAntialias | QFont.PreferQuality)
    return font


class ScriptWorker(QThread):
    """Arayüzün donmaması için kurulum betiklerini arka planda çalıştırır."""
    done_signal = pyqtSignal(bool, str)
    _turn_signal = pyqtSignal()

    def __init__(self, scripts: List[Path]) -> None:
        super().__init__()
        self.scripts = scripts


class Z47InstallerCenter(QMainWindow):
    def __init__(self) -> None:
        super().__init__()
        self._workers = []
        self.setWindowTitle("Z47 Masaüstü Araçları 5'i 1 Arada Kurulum Merkezi — " + CREDITS_LINE)
        self.setMinimumSize(760, 480)
        self.resize(1120, 740)
        icon = BASE_Z47_DIR / "z47-system-network" / "assets" / "icon_512.png"
        if not icon.exists():
            icon = BASE_Z47_DIR / "z47-linux-monitor" / "assets" / "icon_512.png"
        if icon.exists():
            self.setWindowIcon(QIcon(str(icon)))

        root = QWidget()
        self.setCentralWidget(root)
        root.setStyleSheet(WINDOW_STYLE)
        layout = QVBoxLayout(root)
        layout.setContentsMargins(18, 16, 18, 14)
        layout.setSpacing(10)
        layout.addWidget(self._build_header())
        layout.addWidget(self._build_card_area(), 1)
        self.lbl_status = QLabel("Hazır — İstediğiniz aracı tek tıkla kurabilir veya başlatabilirsiniz.")
        self.lbl_status.setFont(clean_font(9))
        self.lbl_status.setStyleSheet("color: #475569; font-weight: 700;")
        layout.addWidget(self.lbl_status)

    @staticmethod
    def _btn_style(bg: str, fg: str, border: str) -> str:
        return f"""
            QPushButton {{
                background-color: {bg};
                color: {fg};
                border: 1.5px solid {border};
                border-radius: 8px;
                padding: 0 14px;
                font-weight: 700;
            }}
            QPushButton:hover {{
                opacity: 0.92;
            }}
        """

    def _build_header(self) -> QFrame:
        hdr = QFrame()
        hdr.setObjectName("HeaderCard")
        hl = QHBoxLayout(hdr)
        hl.setContentsMargins(16, 12, 16, 12)
        title_col = QVBoxLayout()
        title_col.setSpacing(3)
        lbl_main = QLabel("Z47 Masaüstü Araçları — Kurulum ve Yönetim Merkezi")
        lbl_main.setFont(clean_font(13))
        lbl_main.setStyleSheet("color: #166534; background: transparent; font-weight: 700;")
        lbl_sub = QLabel("Tüm masaüstü araçlarını tek ekrandan kurabilir, başlatabilir veya yönetebilirsiniz.")
        lbl_sub.setFont(clean_font(10))
        lbl_sub.setStyleSheet("color: #15803D; background: transparent; font-weight: 600;")
        title_col.addWidget(lbl_main)
        title_col.addWidget(lbl_sub)
        btn_install_all = QPushButton("Tümünü Tek Tıkla Kur")
        btn_install_all.setFont(clean_font(10))
        btn_install_all.setCursor(Qt.PointingHandCursor)
        btn_install_all.setFixedHeight(38)
        btn_install_all.setToolTip("Paketteki 5 masaüstü aracının tamamını tek tıkla sisteminize kurar.")
        btn_install_all.setStyleSheet(INSTALL_ALL_STYLE)
        btn_install_all.clicked.connect(self.install_all)
        hl.addLayout(title_col, 1)
        hl.addWidget(btn_install_all)
        return hdr

    def _build_card_area(self) -> QScrollArea:
        scroll = QScrollArea()
        scroll.setWidgetResizable(True)
        scroll.setFrameShape(QFrame.NoFrame)
        scroll.setStyleSheet("QScrollArea { background: transparent; border: none; }")
        scroll.setFocusPolicy(Qt.NoFocus)
        container = QWidget()
        cards = QVBoxLayout(container)
        cards.setContentsMargins(0, 0, 4, 0)
        cards.setSpacing(10)
        for prog in PROGRAMS:
            cards.addWidget(self._build_card(prog))
        cards.addStretch()
        scroll.setWidget(container)
        return scroll

    def _build_card(self, prog: dict) -> QFrame:
        card = QFrame()
        card.setObjectName("Card")
        card.setAccessibleName(prog["title"])
        card.setAccessibleDescription(prog["desc"])
        cl = QHBoxLayout(card)
        cl.setContentsMargins(18, 14, 18, 14)
        cl.setSpacing(14)
        info = QVBoxLayout()
        info.setSpacing(4)
        t_lbl = QLabel(f"{prog['title']}  ({prog['version']})")
        t_lbl.setFont(clean_font(11))
        t_lbl.setWordWrap(True)
        t_lbl.setStyleSheet(f"color: {prog['accent']}; background: transparent; font-weight: 700;")
        d_lbl = QLabel(prog["desc"])
        d_lbl.setFont(clean_font(9))
        d_lbl.setWordWrap(True)
        d_lbl.setStyleSheet("color: #334155; background: transparent; font-weight: 600;")
        info.addWidget(t_lbl)
        info.addWidget(d_lbl)
        buttons = QHBoxLayout()
        buttons.setSpacing(8)
        for text, tooltip, bg, fg, border, action in CARD_BUTTONS:
            btn = QPushButton(text)
            btn.setFont(clean_font(10))
            btn.setCursor(Qt.PointingHandCursor)
            btn.setFixedHeight(36)
            btn.setToolTip(tooltip.format(title=prog["title"]))
            btn.setStyleSheet(self._btn_style(bg, fg, border))
            btn.clicked.connect(lambda *_, action=action, prog=prog: getattr(self, action)(prog))
            buttons.addWidget(btn)
        cl.addLayout(info, 1)
        cl.addLayout(buttons)
        return card

    def install_one(self, prog: dict) -> None: pass

    def launch_one(self, prog: dict) -> None: pass

    def uninstall_one(self, prog: dict) -> None: pass

    def install_all(self, *_args) -> None: pass

    def _run_scripts_async(self, scripts: List[Path], status_txt: str,
                           on_finished: Callable[[bool, str], None]) -> None: pass

    def showEvent(self, event) -> None:
        super().showEvent(event)
        if event.spontaneous() or self.property("_z47_fitted"):
            return
        self.setProperty("_z47_fitted", True)
        self._fit_to_screen()
        # On X11 the frame is known only once the window manager has framed it: fitted again.
        self.setProperty("_z47_fit_when_framed", self.frameGeometry().size() == self.geometry().size())

    def moveEvent(self, event) -> None:
        super().moveEvent(event)
        if self.property("_z47_fit_when_framed") and self.frameGeometry().size() != self.geometry().size():
            self.setProperty("_z47_fit_when_framed", False)
            self._fit_to_screen()

    def _fit_to_screen(self) -> None:
        screen = self.screen()
        if screen is None:
            return
        area = screen.availableGeometry()
        frame = self.frameGeometry()
        frame_w, frame_h = frame.width() - self.width(), frame.height() - self.height()
        ratio = screen.devicePixelRatio()
        rounding = 0 if ratio == int(ratio) else 1
        room_w, room_h = area.width() - frame_w - rounding, area.height() - frame_h - rounding
        self.setMinimumSize(min(760, room_w), min(480, room_h))
        width, height = min(self.width(), room_w), min(self.height(), room_h)
        self.resize(width, height)
        x = max(area.left(), min(frame.x(), area.left() + room_w - width))
        y = max(area.top(), min(frame.y(), area.top() + room_h - height))
        if (x, y) != (frame.x(), frame.y()):
            self.move(x, y)


def _close_on_signals():
    """SIGINT, SIGTERM and SIGHUP close the window, as the centre's do: Python's handlers,
    woken through a socket the event loop watches."""
    from PyQt5.QtCore import QSocketNotifier
    reader, writer = socket.socketpair()
    reader.setblocking(False)
    writer.setblocking(False)
    signal.set_wakeup_fd(writer.fileno())

    def close(*_):
        for widget in QApplication.topLevelWidgets():
            widget.close()

    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        if signal.getsignal(getattr(signal, name)) is not signal.SIG_IGN:
            signal.signal(getattr(signal, name), close)
    notifier = QSocketNotifier(reader.fileno(), QSocketNotifier.Read)
    notifier.activated.connect(lambda _: reader.recv(4096))
    return reader, writer, notifier


def main() -> None:
    QApplication.setAttribute(Qt.AA_EnableHighDpiScaling, True)
    QApplication.setAttribute(Qt.AA_UseHighDpiPixmaps, True)
    QApplication.setHighDpiScaleFactorRoundingPolicy(Qt.HighDpiScaleFactorRoundingPolicy.PassThrough)
    app = QApplication(sys.argv)
    app.setApplicationName("Z47 Kurulum Merkezi")
    app.setDesktopFileName("z47-kurulum-merkezi")
    from PyQt5.QtCore import QLibraryInfo, QTranslator
    import PyQt5
    translator = QTranslator()
    for folder in (os.path.join(os.path.dirname(PyQt5.__file__), "Qt5", "translations"),
                   QLibraryInfo.location(QLibraryInfo.TranslationsPath)):
        if translator.load("qtbase_tr", folder):
            app.installTranslator(translator)
            break
    app.setFont(QFont("Roboto", 10, QFont.Bold))
    win = Z47InstallerCenter()
    win.show()
    # As the centre: a windowed program on Windows gets no such signals.
    closing = _close_on_signals() if sys.platform != "win32" else None  # noqa: F841 (kept until the loop ends)
    sys.exit(app.exec_())
