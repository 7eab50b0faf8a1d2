// Every text the centre shows a person, in one place, each written whole as the window shows
// it, so they can be read against each other and translated together.  A place in braces
// ({title}, {message}, ...) is filled in where the text is used (sentence.hpp `fill`).  They
// are UTF-8 and must stay exactly as they are: tests compare them.  The version is the
// project's (CMakeLists.txt), handed to the compiler by the build as Z47_CENTRE_VERSION.
#pragma once

#include "centre_title.h"

namespace z47::texts {

// Credits, shown after the window title and at the end of the install success messages.
inline constexpr const char* credits_line =
    "Z47 Yazılım Ekibi ve Tevrix Geliştiricileri tarafından hazırlanmıştır.";

// The module's documentation string.
inline constexpr const char* module_doc =
    "\n"
    "Z47 Masaüstü Araçları Tam Paketi (5'i 1 Arada) — Tek Tıkla Kurulum ve Yönetim Merkezi (PyQt5)\n"
    "Windows 10/11 (x64), Linux (Debian/Ubuntu/Pardus/Arch) ve macOS Uyumlu\n"
    "Arka Plan İş Parçacığı (QThread) ile Donmayan (Non-Blocking) Kurulum Mimarisi\n"
    "{credits}\n"
    "Sürüm " Z47_CENTRE_VERSION "\n";

inline constexpr const char* worker_doc =
    "Arayüzün donmaması için kurulum betiklerini arka planda çalıştırır.";

// The application's name for the desktop and assistive technologies, and its menu entry.
inline constexpr const char* application_name = "Z47 Kurulum Merkezi";
inline constexpr const char* desktop_file_name = "z47-kurulum-merkezi";

// ---- the window ----------------------------------------------------------------------------

inline constexpr const char* window_title = Z47_CENTRE_TITLE " — {credits}";
inline constexpr const char* header_title = "Z47 Masaüstü Araçları — Kurulum ve Yönetim Merkezi";
inline constexpr const char* header_subtitle =
    "Tüm masaüstü araçlarını tek ekrandan kurabilir, başlatabilir veya yönetebilirsiniz.";
inline constexpr const char* install_all_button = "Tümünü Tek Tıkla Kur";
inline constexpr const char* install_all_tooltip =
    "Paketteki 5 masaüstü aracının tamamını tek tıkla sisteminize kurar.";
inline constexpr const char* status_ready =
    "Hazır — İstediğiniz aracı tek tıkla kurabilir veya başlatabilirsiniz.";

// A card's buttons and their tool-tips.
inline constexpr const char* button_install = "Kur ve Başlat";
inline constexpr const char* button_launch = "Çalıştır";
inline constexpr const char* button_uninstall = "Kaldır";
inline constexpr const char* tooltip_install = "{title} aracını sisteminize kurar ve başlatır.";
inline constexpr const char* tooltip_launch = "{title} masaüstü arayüzünü hemen açar.";
inline constexpr const char* tooltip_uninstall = "{title} kısayollarını sistemden kaldırır.";

// The window was asked to close while scripts run: it stays, with its buttons off, and closes
// itself once they have ended.
inline constexpr const char* closing_when_done =
    "⏳ Çalışan betikler bitince pencere kendiliğinden kapanacak, lütfen bekleyin...";

// ---- what every action says --------------------------------------------------------------

// A failed action: on the status line, and in its warning box.
inline constexpr const char* failed_status = "⚠️ Hata: {message}";
inline constexpr const char* failed_box = "Hata: {message}";

// A success box ends with the credits line.
inline constexpr const char* with_credits = "{message}\n\n🛡️ {credits}";

// ---- Kur ve Başlat -------------------------------------------------------------------------

inline constexpr const char* installing = "⏳ {title} kuruluyor, lütfen bekleyin...";
inline constexpr const char* installed_status = "✓ {title} başarıyla kuruldu ve başlatıldı.";
inline constexpr const char* installed_box = "✓ {title} başarıyla kuruldu ve başlatıldı!";
inline constexpr const char* install_done_caption = "Kurulum Tamamlandı";
inline constexpr const char* install_error_caption = "Kurulum Hatası";

// ---- Tümünü Tek Tıkla Kur -------------------------------------------------------------------

inline constexpr const char* installing_all = "⏳ Tüm Z47 programları arka planda kuruluyor...";
inline constexpr const char* installed_all_status = "✓ Tüm Z47 yazılımları başarıyla kuruldu ve başlatıldı!";
inline constexpr const char* installed_all_caption = "Z47 Kurulum Merkezi";
// The tools are named as the catalogue knows them (a test holds each name against it).
inline constexpr const char* installed_all_box =
    "✓ Tüm Z47 programları (Z47 Monitor, Z47 Morvek, Z47 Delmo, Z47 Sistem ve Ağ, Z47 Sevra) başarıyla kuruldu!";
// On Windows the tools come with the package and no script runs: nothing is installed, and
// the window says so and where the tools are started.
inline constexpr const char* ready_all_status =
    "✓ Tüm Z47 araçları bu pakette hazır — her birini kartındaki “Çalıştır” düğmesiyle başlatabilirsiniz.";
inline constexpr const char* ready_all_box =
    "✓ Windows'ta ayrıca kurulum gerekmez: Z47 araçları bu paketle birlikte gelir ve hazırdır.\n"
    "Her birini kartındaki “Çalıştır” düğmesiyle başlatabilirsiniz.";

// ---- Çalıştır ----------------------------------------------------------------------------------

inline constexpr const char* started = "▶ {title} başlatıldı.";
inline constexpr const char* launch_error_caption = "Başlatma Hatası";
inline constexpr const char* launch_file_missing = "Başlatılacak dosya bulunamadı: {path}";

// ---- Kaldır ------------------------------------------------------------------------------------

inline constexpr const char* uninstall_question_caption = "Kaldırma Onayı";
inline constexpr const char* uninstall_question =
    "{title} uygulamasını sistemden kaldırmak istediğinize emin misiniz?\n"
    "(Klasördeki kurulum dosyalarınız silinmez, dilediğiniz zaman tekrar kurabilirsiniz.)";
inline constexpr const char* uninstalling = "⏳ {title} kaldırılıyor...";
inline constexpr const char* uninstalled = "🛑 {title} kaldırıldı.";
inline constexpr const char* uninstall_error_caption = "Kaldırma Hatası";
// On Windows no script runs, so nothing is removed: no question, and the window says where the
// package is removed instead.
inline constexpr const char* not_removed_caption = "Kaldırma Bilgisi";
inline constexpr const char* not_removed_box =
    "{title} Windows'ta bu merkezden kaldırılmaz: araçlar paketin bir parçasıdır.\n"
    "Paketi kurulum programıyla kurduysanız Windows Ayarları › Uygulamalar › Yüklü uygulamalar "
    "listesinden, zip dosyasından açtıysanız klasörünü silerek kaldırabilirsiniz.";
inline constexpr const char* not_removed_status =
    "🛑 {title} kaldırılmadı — Windows'ta paket, yüklü uygulamalar listesinden kaldırılır.";

// ---- the result of a run of install or removal scripts ------------------------------------
// The {message} of failed_status and failed_box when a run fails.

inline constexpr const char* scripts_succeeded = "İşlem başarıyla tamamlandı.";

// A run whose thread the system would not make (no memory or no threads left).
inline constexpr const char* thread_start_failed =
    "Arka plan iş parçacığı başlatılamadı; betik çalıştırılmadı. Lütfen biraz sonra yeniden deneyin.";

// A script that ran past the time limit.  Only bash is stopped; what the script started may go
// on (beside the next run), and the text says so.
inline constexpr const char* timed_out =
    "\"bash {path}\" komutu {seconds} saniyelik süre sınırı içinde bitmediği için durduruldu; "
    "betiğin başlattığı işlemler çalışmaya devam ediyor olabilir.";
// A script whose ending could not be read is never counted as a success.
inline constexpr const char* status_lost = "\"bash {path}\" komutunun nasıl sonlandığı okunamadı.";
// SCRIPT_TIME_LIMIT set to something that is no time: the run fails with this (a format of
// PyErr_Format, the value's repr).
inline constexpr const char* bad_time_limit = "SCRIPT_TIME_LIMIT must be a positive number of seconds, not %R";

// Scripts that ended badly, named folder/file, in one sentence:
//   "z47-delmo/kur.sh betiği 2 çıkış koduyla sonlandı."
//   "z47-delmo/kur.sh betiği 2 ve z47-cloud/kur.sh betiği 1 çıkış koduyla sonlandı."
//   "z47-delmo/kur.sh betiği 2 çıkış koduyla ve z47-cloud/kur.sh betiği 9 numaralı sinyalle sonlandı."
// Each script is failed_script; how the last of neighbours that ended the same way ended is
// said once, after it (failed_by_exit, failed_by_signal); they are listed with ", " and, before
// the last, " ve ".
inline constexpr const char* failed_scripts = "{scripts} sonlandı.";
inline constexpr const char* failed_script = "{script} betiği {number}";
inline constexpr const char* failed_by_exit = "{scripts} çıkış koduyla";
inline constexpr const char* failed_by_signal = "{scripts} numaralı sinyalle";
inline constexpr const char* failed_list_comma = ", ";
inline constexpr const char* failed_list_and = " ve ";
// A script that was there when the action was asked for and is gone when its turn comes.
inline constexpr const char* vanished = "{script} betiği sırası geldiğinde bulunamadı.";
// A run's result names every script that failed, then what ended the run, one after another.

// Then, in a paragraph each, the reason each script that ended badly gave: the last lines it
// wrote to its error output (bytes that are no text shown as \x.., cut to a readable size).
inline constexpr const char* script_said = "{script} betiğinin son hata çıktısı:\n{lines}";
// Before the last lines of a long error output, or of one long line.
inline constexpr const char* cut_short = "…";
// Last, where the run log is, when the run was written to it.
inline constexpr const char* run_log_named = "Betiklerin tüm çıktısı ve sonucu şu dosyada: {path}";

// A run whose turn has come while a run of another Z47 centre of the same user goes on: it
// waits for that one, one run at a time for a user, and its window says so meanwhile.
inline constexpr const char* waiting_for_other_centre =
    "⏳ Başka bir Z47 Kurulum Merkezi penceresindeki işlem bitene kadar bekleniyor...";

// ---- the run log ($XDG_STATE_HOME/z47-kurulum-merkezi/betikler.log) -----------------------
// Each run: its heading, then each script that ran with what it wrote, then its result.
inline constexpr const char* log_run = "=== {time} ===";
inline constexpr const char* log_script = "--- {path}";
inline constexpr const char* log_output = "[çıktı]";
inline constexpr const char* log_errors = "[hata çıktısı]";
inline constexpr const char* log_left_out = "[… ilk {bytes} bayt yazılmadı]";
inline constexpr const char* log_result = "Sonuç: {message}";

// ---- the command line ----------------------------------------------------------------------
// What the command prints before any window is made (command_line.cpp), each a whole text
// ending without its line break.

// --help, -h: on standard output.
inline constexpr const char* usage =
    "Kullanım: z47-kurulum-merkezi [SEÇENEK]...\n"
    "Z47 masaüstü araçlarını tek pencereden kurup başlatmanızı ve kaldırmanızı sağlayan\n"
    "Z47 Kurulum Merkezi penceresini açar.\n"
    "\n"
    "Seçenekler:\n"
    "  -h, --help   bu yardımı gösterir ve çıkar\n"
    "  --version    sürümü gösterir ve çıkar\n"
    "  --           seçeneklerin sonu: ardından gelen sözcükler seçenek sayılmaz\n"
    "\n"
    "Qt'nin kendi seçenekleri de geçerlidir; örneğin -platform AD, -style AD,\n"
    "-stylesheet DOSYA, -reverse, -display EKRAN, -geometry GENİŞLİKxYÜKSEKLİK+X+Y.\n"
    "Değer alan bir seçenek -seçenek=DEĞER biçiminde de yazılabilir.\n"
    "\n"
    "Çıkış durumu: pencere kapandığında 0, hatalı bir seçenekte 2.";

// --version: on standard output.
inline constexpr const char* version_line = "z47-kurulum-merkezi " Z47_CENTRE_VERSION;

// A word that starts with "-" and is no option of the centre's or Qt's, and one of Qt's
// options that needs a value given none: one line on standard error, and the command ends.
inline constexpr const char* unknown_option =
    "z47-kurulum-merkezi: bilinmeyen seçenek '{option}'. Seçenekler için: z47-kurulum-merkezi --help";
inline constexpr const char* option_needs_value =
    "z47-kurulum-merkezi: '{option}' seçeneği bir değer ister. Seçenekler için: z47-kurulum-merkezi --help";

}  // namespace z47::texts
