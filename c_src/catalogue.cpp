// The program catalogue: one record (a dict) per tool, in the order the window shows them.
// The texts are the tools' own names and descriptions, as their makers publish them.
#include "catalogue.hpp"

#include "module.hpp"
#include "names.hpp"

namespace z47 {
namespace {

struct Entry {
    const char* id;           // also the tool's folder beside the module
    const char* win_exe;
    const char* win_alt_exe = nullptr;  // none: the record has no such key at all
    const char* win_dir;
    const char* title;
    const char* version;
    const char* desc;
    const char* deb;
    const char* accent;
};

// The build reads each entry's id and title from this table (cmake/Z47Catalogue.cmake): it
// lays out the tool folders and their scripts from them, and ships those folders in the
// packages.  So each entry opens with its `{.id = "…",` line and has its `.title = "…",` line,
// each alone on its line; a title goes into the tools' Python and bash strings as written, so
// it holds none of " \ $ ` @ ;.  The reader stops the build with the line that breaks this.
const Entry entries[] = {
    {.id = "z47-linux-monitor",
     .win_exe = "Z47_Sistem_Monitoru.exe",
     .win_alt_exe = "Z47_System_Monitor.exe",
     .win_dir = "Z47_Sistem_Monitoru",
     .title = "Z47 Sistem Monitörü (Monitor)",
     .version = "v1.5.0",
     .desc = "Tek Simge + Üzerine Gelince Açılan Dikey Sistem Özeti ve Canlı Süreç Denetçisi",
     .deb = "z47-linux-monitor_1.5.0_amd64.deb / .AppImage / .exe",
     .accent = "#15803D"},
    {.id = "z47-vpn-adblocker",
     .win_exe = "Z47_Morvek_VPN_AdBlocker.exe",
     .win_dir = "Z47_Morvek_VPN_AdBlocker",
     .title = "Z47 Morvek — Reklam Engelleyici ve Güvenli Ağ",
     .version = "v2.0",
     .desc = "Sistem genelinde reklam ve izleyici engelleme, güvenli DNS koruması ve ağ trafiği kontrolü.",
     .deb = "z47-vpn-adblocker",
     .accent = "#0284C7"},
    {.id = "z47-delmo",
     .win_exe = "Z47_Delmo.exe",
     .win_dir = "Z47_Delmo",
     .title = "Z47 Delmo — Parola, Not Defteri ve Form Yöneticisi",
     .version = "v1.5",
     .desc = "Tarayıcı şifrelerini yönetme, güvenli not defteri, hızlı form kartları ve mobil cihaz eşitleme.",
     .deb = "z47-delmo",
     .accent = "#15803D"},
    {.id = "z47-system-network",
     .win_exe = "Z47_System_Network.exe",
     .win_dir = "Z47_System_Network",
     .title = "Z47 Sistem ve Ağ Kontrol Merkezi",
     .version = "v1.5",
     .desc = "Sistem hızlandırma ve bakım taraması, hızlı onarım araçları, yerel ağ cihaz keşfi ve bağlantı testleri.",
     .deb = "z47-system-network",
     .accent = "#D97706"},
    {.id = "z47-cloud",
     .win_exe = "Z47_Sevra.exe",
     .win_alt_exe = "Z47_Cloud.exe",
     .win_dir = "Z47_Sevra",
     .title = "Z47 Sevra — Bulut Dosya ve Yedekleme Merkezi",
     .version = "v1.5",
     .desc = "Microsoft OneDrive ve bulut hesapları arasında dosya aktarımı, medya galerisi ve otomatik klasör yedekleme.",
     .deb = "z47-cloud",
     .accent = "#0284C7"},
    {.id = "z47-remote-desktop",
     .win_exe = "Tevrix.exe",
     .win_alt_exe = "Z47_Remote_Desktop.exe",
     .win_dir = "Tevrix",
     .title = "Tevrix — Uzak Masaüstü ve Hızlı Destek",
     .version = "v3.1",
     .desc = "9 haneli cihaz koduyla anında uzak masaüstü bağlantısı, dosya paylaşımı ve sürekli erişim yönetimi.",
     .deb = "z47-remote-desktop",
     .accent = "#15803D"},
};

py::list run_cmd(const char* folder)
{
    py::object py_exec = global(names::PY_EXEC);
    py::object app = global(names::BASE_Z47_DIR) / py::str(folder) / py::str("app.py");
    py::list cmd;
    cmd.append(py_exec);
    cmd.append(py::str(app));
    return cmd;
}

py::dict record(const Entry& e)
{
    py::dict r;  // keys in this order: callers and tests see the insertion order
    r["id"] = e.id;
    r["win_exe"] = e.win_exe;
    if (e.win_alt_exe)
        r["win_alt_exe"] = e.win_alt_exe;
    r["win_dir"] = e.win_dir;
    r["title"] = e.title;
    r["version"] = e.version;
    r["desc"] = e.desc;
    r["folder"] = e.id;
    r["deb"] = e.deb;
    r["run_cmd"] = run_cmd(e.id);
    r["accent"] = e.accent;
    return r;
}

}  // namespace

py::list build_programs()
{
    py::list programs;
    for (const Entry& e : entries)
        programs.append(record(e));
    return programs;
}

}  // namespace z47
