; Every text the setup program and its uninstaller show a person, in one place, each written
; whole as it is shown, so that they can be read against each other and translated together.
; A place in a text is a name of the setup's (${PRODUCT}, ${VERSION}, ...) or a variable filled
; in where the text is shown; the comment above a text says what its variables hold.  $\r$\n
; is a line break, $\" a quotation mark.  The texts are UTF-8 and must stay exactly as they
; are: the tests compare them.  Included by windows_setup.nsi once VERSION, UNINSTALLER and
; DEEPEST_FOLDER are defined.  The wizard's own buttons and captions are NSIS's Turkish ones.

; --- names ---------------------------------------------------------------------------------

; The package, as the wizard, the Start menu and Windows' list of apps name it.
!define PRODUCT "Z47 Masaüstü Araçları Tam Paketi"
; The centre, as the shortcuts describe it.
!define CENTRE "Z47 Masaüstü Araçları Kurulum ve Yönetim Merkezi"
; The publisher and the copyright, in the uninstall entry and the version resource.
!define PUBLISHER "Z47 Yazılım Ekibi"
!define COPYRIGHT "© Z47 Yazılım Ekibi ve Tevrix Geliştiricileri"
; The setup program's description in its version resource.
!define TEXT_FILE_DESCRIPTION "${PRODUCT} Kurulumu"

; --- the wizard's pages --------------------------------------------------------------------

!define TEXT_WELCOME_TITLE "${PRODUCT} Kurulumuna Hoş Geldiniz"
!define TEXT_WELCOME "Bu sihirbaz ${CENTRE}'ni ve altı aracını bilgisayarınıza kuracak.$\r$\n$\r$\nKurulum için yönetici izni gerekmez: paket yalnızca sizin için, kendi kullanıcı klasörünüze kurulur. Merkez açıksa kurulumdan önce kapatın.$\r$\n$\r$\nDevam etmek için İleri'ye tıklayın."
; Who the package is for: a page shown only to an administrator.
!define TEXT_MODE_PAGE_TITLE "Kurulum Türü"
!define TEXT_MODE_PAGE_SUBTITLE "Paketin kimin için kurulacağını seçin."
!define TEXT_MODE_QUESTION "${PRODUCT} yalnızca sizin için mi, yoksa bu bilgisayarı kullanan herkes için mi kurulsun?"
!define TEXT_MODE_CURRENT_USER "Yalnızca benim için (kullanıcı klasörüme)"
!define TEXT_MODE_ALL_USERS "Bu bilgisayarı kullanan herkes için (Program Files klasörüne)"
; The folder page.
!define TEXT_FOLDER_PAGE "${PRODUCT} paketinin kurulacağı klasörü seçin."
; The last page, with its two choices.
!define TEXT_FINISH_TITLE "Kurulum Tamamlandı"
!define TEXT_FINISH "${PRODUCT} bilgisayarınıza kuruldu. Merkezi Başlat menüsünden açabilirsiniz.$\r$\n$\r$\nSihirbazı kapatmak için Bitir'e tıklayın."
!define TEXT_FINISH_START_CENTRE "Merkezi şimdi başlat"
!define TEXT_FINISH_DESKTOP_SHORTCUT "Masaüstüne kısayol oluştur"
; The uninstaller's two pages.
!define TEXT_UNINSTALL_CONFIRM_PAGE "${PRODUCT} bilgisayarınızdan kaldırılacak."
!define TEXT_UNINSTALL_PROGRESS_PAGE "Lütfen ${PRODUCT} kaldırılırken bekleyin."

; --- what stops the setup before it changes anything ---------------------------------------

; A command-line argument the setup or the uninstaller does not know ($R8, as given).
!define TEXT_UNKNOWN_SWITCH_SETUP "Kurulum bu komut satırı anahtarını tanımıyor: $R8$\r$\n$\r$\nKurulumun anahtarları: /S, /AllUsers, /CurrentUser, /AllowDowngrade ve en sonda /D=<klasör>. Hiçbir şey değiştirilmedi."
!define TEXT_UNKNOWN_SWITCH_UNINSTALL "Kaldırma programı bu komut satırı anahtarını tanımıyor: $R8$\r$\n$\r$\nKaldırma programının tek anahtarı /S. Hiçbir şey değiştirilmedi."
; Another setup or uninstaller of the package holds the setups' lock.
!define TEXT_OTHER_SETUP_RUNS "${PRODUCT} için başka bir kurulum ya da kaldırma programı şu anda çalışıyor.$\r$\n$\r$\nO bitince Yeniden Dene'ye tıklayın."
; /AllUsers without administrator rights.
!define TEXT_ALL_USERS_NEEDS_ADMIN "Bu bilgisayarı kullanan herkes için kurulum (/AllUsers) yönetici izni ister.$\r$\n$\r$\nKurulumu yönetici olarak çalıştırın ya da /AllUsers olmadan yalnızca kendiniz için kurun."
; The folder cannot be used; $INSTDIR is the folder asked for, $2 the length of its path.
!define TEXT_FOLDER_NOT_A_FULL_PATH "Kurulum klasörü tam bir yol olmalı (örneğin C:\Z47): $\"$INSTDIR$\""
!define TEXT_FOLDER_TOO_DEEP "Kurulum klasörünün yolu çok uzun: $2 karakter, en fazla ${DEEPEST_FOLDER}. Python 3.12 daha uzun yollu bir klasörden başlayamaz.$\r$\n$\r$\nDaha kısa yollu bir klasör seçin (örneğin C:\Z47)."
!define TEXT_FOLDER_IS_A_FILE "$\"$INSTDIR$\" bir dosya, klasör değil. Kurulum için bir klasör seçin."
; The folder /D= gave ($FolderText) holds a word that begins with "/" ($R8): a switch written
; after /D=.
!define TEXT_FOLDER_HOLDS_SWITCH "Kurulum klasörünün adında bir komut satırı anahtarı var ($R8): $\"$FolderText$\"$\r$\n$\r$\n/D=<klasör> komut satırında en sonda olmalı; ondan sonra yazılan her şey klasörün adı sayılır."
; The folder holds files and is no installation of the package: its files are another
; program's or the user's, and the setup would replace them.
!define TEXT_FOLDER_NOT_EMPTY "$\"$INSTDIR$\" klasöründe başka dosyalar var ve bu klasör ${PRODUCT} paketinin bir kurulumu değil. Kurulum oradaki dosyaların üzerine yazmaz.$\r$\n$\r$\nBoş ya da yeni bir klasör seçin."
; The folder is the installation of the other kind: for all users, or for the current user.
!define TEXT_FOLDER_OF_ALL_USERS "$\"$INSTDIR$\" klasörü, ${PRODUCT} paketinin bu bilgisayarı kullanan herkes için yapılmış kurulumuna ait.$\r$\n$\r$\nO kurulumu güncellemek için kurulumu /AllUsers ile yönetici olarak çalıştırın ya da başka bir klasör seçin."
!define TEXT_FOLDER_OF_CURRENT_USER "$\"$INSTDIR$\" klasörü, ${PRODUCT} paketinin yalnızca bu kullanıcı için yapılmış kurulumuna ait.$\r$\n$\r$\nO kurulumu güncellemek için kurulumu /AllUsers olmadan çalıştırın ya da başka bir klasör seçin."
!define TEXT_FOLDER_NOT_WRITABLE "$\"$INSTDIR$\" klasörüne yazılamıyor.$\r$\n$\r$\nBaşka bir klasör seçin ya da kurulumu yönetici olarak çalıştırın."
; A newer version is installed, $R9; asked Yes or No.
!define TEXT_NEWER_INSTALLED "Bu bilgisayarda ${PRODUCT} paketinin daha yeni bir sürümü kurulu ($R9).$\r$\n$\r$\nOnu kaldırıp bu daha eski sürümü (${VERSION}) kurmak istiyor musunuz?"
; The centre is open, or a file of the package is in use ($InUse), while the setup or the
; uninstaller would go on: the user closes it and retries, or cancels.
!define TEXT_CENTRE_OPEN_SETUP "${CENTRE} şu anda açık.$\r$\n$\r$\nPaketin kurulabilmesi için önce merkezi kapatın, sonra Yeniden Dene'ye tıklayın."
!define TEXT_CENTRE_OPEN_UNINSTALL "${CENTRE} şu anda açık.$\r$\n$\r$\nPaketin kaldırılabilmesi için önce merkezi kapatın, sonra Yeniden Dene'ye tıklayın."
!define TEXT_FILE_IN_USE_SETUP "${PRODUCT} paketinin bir dosyası şu anda kullanılıyor:$\r$\n$InUse$\r$\n$\r$\nPaketin kurulabilmesi için merkezden başlatılan araçları ve paketin öteki programlarını kapatın, sonra Yeniden Dene'ye tıklayın."
!define TEXT_FILE_IN_USE_UNINSTALL "${PRODUCT} paketinin bir dosyası şu anda kullanılıyor:$\r$\n$InUse$\r$\n$\r$\nPaketin kaldırılabilmesi için merkezden başlatılan araçları ve paketin öteki programlarını kapatın, sonra Yeniden Dene'ye tıklayın."
; A file of the package that may not be changed at all ($Blocked).
!define TEXT_FILE_BLOCKED "Bu dosya değiştirilemiyor:$\r$\n$Blocked$\r$\n$\r$\nDosyanın izinlerini denetleyin ya da programı yönetici olarak çalıştırın."

; --- while the setup installs --------------------------------------------------------------

; The earlier installation in the folder $R0 is removed by its own uninstaller (a line in the
; details); that failed with the exit code $R1 (the box, and the line in the details).
!define TEXT_REMOVING_EARLIER "Önceki kurulum kaldırılıyor: $R0"
!define TEXT_EARLIER_NOT_REMOVED "Önceki kurulum kaldırılamadı ($R0, çıkış kodu $R1)."
!define TEXT_EARLIER_NOT_REMOVED_DETAIL "Önceki kurulum kaldırılamadı."
; The line in the details when the uninstaller cannot be written into $INSTDIR.
!define TEXT_UNINSTALLER_NOT_WRITTEN "$INSTDIR\${UNINSTALLER} yazılamadı."

; --- the uninstaller -----------------------------------------------------------------------

; An installation for all users, removed without administrator rights.
!define TEXT_UNINSTALL_NEEDS_ADMIN "${PRODUCT} bu bilgisayarı kullanan herkes için kurulu: kaldırmak için kaldırma programını yönetici olarak çalıştırın."
; The uninstaller was pointed at a folder ($INSTDIR) that no installation of the package owns:
; no uninstall entry names it, so nothing there is removed.
!define TEXT_NOT_AN_INSTALLATION "$\"$INSTDIR$\" klasörü ${PRODUCT} paketinin bir kurulumu değil: kaldırma programı oradan hiçbir dosya silmez."
; A file in $INSTDIR could not be removed: the box, and the line in the details.
!define TEXT_FILES_STAYED "${PRODUCT} paketinin bazı dosyaları kaldırılamadı ($INSTDIR).$\r$\n$\r$\nPaketin programlarını kapatıp kaldırma programını yeniden çalıştırın."
!define TEXT_FILES_STAYED_DETAIL "Bazı dosyalar kaldırılamadı."
