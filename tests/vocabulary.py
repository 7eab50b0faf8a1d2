"""What the tests compare the centre with: the six tools as their user sees them, in the
catalogue's order, and the texts of the window that several test files check.  The tools are
one table; every other name here is read from it."""
from typing import NamedTuple, Optional


class Tool(NamedTuple):
    folder: str                 # also the record's id and its desktop entry's name
    title: str
    version: str
    accent: str
    win_exe: str
    win_alt_exe: Optional[str]  # None: the record has no such key
    win_dir: str
    desc: str


TOOLS = [
    Tool("z47-linux-monitor", "Z47 Sistem Monitörü (Monitor)", "v1.5.0", "#15803D",
         "Z47_Sistem_Monitoru.exe", "Z47_System_Monitor.exe", "Z47_Sistem_Monitoru",
         "Tek Simge + Üzerine Gelince Açılan Dikey Sistem Özeti ve Canlı Süreç Denetçisi"),
    Tool("z47-vpn-adblocker", "Z47 Morvek — Reklam Engelleyici ve Güvenli Ağ", "v2.0", "#0284C7",
         "Z47_Morvek_VPN_AdBlocker.exe", None, "Z47_Morvek_VPN_AdBlocker",
         "Sistem genelinde reklam ve izleyici engelleme, güvenli DNS koruması ve ağ trafiği kontrolü."),
    Tool("z47-delmo", "Z47 Delmo — Parola, Not Defteri ve Form Yöneticisi", "v1.5", "#15803D",
         "Z47_Delmo.exe", None, "Z47_Delmo",
         "Tarayıcı şifrelerini yönetme, güvenli not defteri, hızlı form kartları ve mobil cihaz eşitleme."),
    Tool("z47-system-network", "Z47 Sistem ve Ağ Kontrol Merkezi", "v1.5", "#D97706",
         "Z47_System_Network.exe", None, "Z47_System_Network",
         "Sistem hızlandırma ve bakım taraması, hızlı onarım araçları, yerel ağ cihaz keşfi ve bağlantı testleri."),
    Tool("z47-cloud", "Z47 Sevra — Bulut Dosya ve Yedekleme Merkezi", "v1.5", "#0284C7",
         "Z47_Sevra.exe", "Z47_Cloud.exe", "Z47_Sevra",
         "Microsoft OneDrive ve bulut hesapları arasında dosya aktarımı, medya galerisi ve otomatik klasör "
         "yedekleme."),
    Tool("z47-remote-desktop", "Tevrix — Uzak Masaüstü ve Hızlı Destek", "v3.1", "#15803D",
         "Tevrix.exe", "Z47_Remote_Desktop.exe", "Tevrix",
         "9 haneli cihaz koduyla anında uzak masaüstü bağlantısı, dosya paylaşımı ve sürekli erişim yönetimi."),
]

FOLDERS = [tool.folder for tool in TOOLS]
TITLES = {tool.folder: tool.title for tool in TOOLS}  # by folder

CREDITS = "Z47 Yazılım Ekibi ve Tevrix Geliştiricileri tarafından hazırlanmıştır."
READY = "Hazır — İstediğiniz aracı tek tıkla kurabilir veya başlatabilirsiniz."

# "Tümünü Tek Tıkla Kur": running, done (status line and box), and on Windows, where nothing runs.
ALL_INSTALLING = "⏳ Tüm Z47 programları arka planda kuruluyor..."
ALL_INSTALLED = "✓ Tüm Z47 yazılımları başarıyla kuruldu ve başlatıldı!"
ALL_INSTALLED_BOX = ("✓ Tüm Z47 programları (Z47 Monitor, Z47 Morvek, Z47 Delmo, Z47 Sistem ve Ağ, Z47 Sevra) "
                     "başarıyla kuruldu!\n\n🛡️ " + CREDITS)
ALL_READY = "✓ Tüm Z47 araçları bu pakette hazır — her birini kartındaki “Çalıştır” düğmesiyle başlatabilirsiniz."
ALL_READY_BOX = ("✓ Windows'ta ayrıca kurulum gerekmez: Z47 araçları bu paketle birlikte gelir ve hazırdır.\n"
                 "Her birini kartındaki “Çalıştır” düğmesiyle başlatabilirsiniz.\n\n🛡️ " + CREDITS)

# "Kaldır" on Windows, after the tool's title.
NOT_REMOVED_BOX_TAIL = (" Windows'ta bu merkezden kaldırılmaz: araçlar paketin bir parçasıdır.\n"
                        "Paketi kurulum programıyla kurduysanız Windows Ayarları › Uygulamalar › Yüklü uygulamalar "
                        "listesinden, zip dosyasından açtıysanız klasörünü silerek kaldırabilirsiniz.")
NOT_REMOVED_STATUS_TAIL = " kaldırılmadı — Windows'ta paket, yüklü uygulamalar listesinden kaldırılır."

# The boxes' captions.
INSTALL_DONE_CAPTION = "Kurulum Tamamlandı"
INSTALL_ERROR_CAPTION = "Kurulum Hatası"
UNINSTALL_QUESTION_CAPTION = "Kaldırma Onayı"
UNINSTALL_ERROR_CAPTION = "Kaldırma Hatası"
NOT_REMOVED_CAPTION = "Kaldırma Bilgisi"
LAUNCH_ERROR_CAPTION = "Başlatma Hatası"
CENTRE_CAPTION = "Z47 Kurulum Merkezi"  # the boxes of "Tümünü Tek Tıkla Kur"


# A failed action: its status line, and its box's text.
def failed_status(message: str) -> str:
    return "⚠️ Hata: " + message


def failed_box(message: str) -> str:
    return "Hata: " + message


# A failed run's result goes on after what ended badly: the last lines each script that ended
# badly wrote to its error output, then where the run log is (the status line keeps the first
# line alone).
RUN_LOG_NAMED = "Betiklerin tüm çıktısı ve sonucu şu dosyada: {path}"
SCRIPT_SAID = "{script} betiğinin son hata çıktısı:\n{lines}"


def logged(message: str, log) -> str:
    """A failed run's result with the run log it names at its end."""
    return f"{message}\n\n{RUN_LOG_NAMED.format(path=log)}"


def script_said(script: str, lines: str) -> str:
    return SCRIPT_SAID.format(script=script, lines=lines)


# The command line: what `z47-kurulum-merkezi --help` prints, and the one line on standard error
# for a wrong option.  The version line is the command's name and the project's version.
COMMAND = "z47-kurulum-merkezi"
USAGE = """Kullanım: z47-kurulum-merkezi [SEÇENEK]...
Z47 masaüstü araçlarını tek pencereden kurup başlatmanızı ve kaldırmanızı sağlayan
Z47 Kurulum Merkezi penceresini açar.

Seçenekler:
  -h, --help   bu yardımı gösterir ve çıkar
  --version    sürümü gösterir ve çıkar
  --           seçeneklerin sonu: ardından gelen sözcükler seçenek sayılmaz

Qt'nin kendi seçenekleri de geçerlidir; örneğin -platform AD, -style AD,
-stylesheet DOSYA, -reverse, -display EKRAN, -geometry GENİŞLİKxYÜKSEKLİK+X+Y.
Değer alan bir seçenek -seçenek=DEĞER biçiminde de yazılabilir.

Çıkış durumu: pencere kapandığında 0, hatalı bir seçenekte 2.
"""


def unknown_option(option: str) -> str:
    return f"z47-kurulum-merkezi: bilinmeyen seçenek '{option}'. Seçenekler için: z47-kurulum-merkezi --help\n"


def option_needs_value(option: str) -> str:
    return f"z47-kurulum-merkezi: '{option}' seçeneği bir değer ister. Seçenekler için: z47-kurulum-merkezi --help\n"
