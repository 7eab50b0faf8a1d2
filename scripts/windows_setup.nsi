; The Windows setup program of the package: Z47_Masaustu_Araclari_Tam_Paketi-<version>-setup.exe.
;
; Built by scripts/make_windows_setup.py (the build's windows_setup target) with makensis 3.08
; or later, which passes:
;   VERSION        three numbers, as the project has it (2.0.0)
;   FILES_INCLUDE  setup_files.nsh, written from the package folder: the File lines, the Delete
;                  and RMDir lines of the uninstaller, and PACKAGE_SIZE_KB
;   ICON           the launcher's icon (z47_centre.ico of the Windows build)
;   OUTFILE        where the setup goes
; The texts it shows are in windows_setup_texts.nsh, beside it.  The script and the texts are
; UTF-8; makensis reads them so with -INPUTCHARSET UTF8.
;
; What it does:
;   - reads its switches as Windows programs read theirs, without regard to letter case (/s is
;     /S), an argument in quotes as one: /S, /AllUsers, /CurrentUser, /AllowDowngrade, NSIS's
;     /NCRC and, last, /D=<folder>, which takes all that follows it (in quotes too).  Any other
;     argument ends it before anything changes, with a box naming it (not when silent); so does
;     one in the uninstaller, which knows /S and /NCRC.
;   - installs for the current user, without administrator rights, into
;     %LOCALAPPDATA%\Programs\Z47_Masaustu_Araclari_Tam_Paketi (another folder on the directory
;     page, or /D=<folder>, last on the command line: a switch after it would be part of the
;     folder, so a /D= folder with a word that begins with "/" is refused); the uninstall entry
;     in HKCU, the shortcut in the user's Start menu.
;   - for all users, into $PROGRAMFILES64, with HKLM and the common Start menu: only when the
;     setup runs with administrator rights and that is chosen, on the page that asks (shown
;     only then) or with /AllUsers.  /CurrentUser chooses the default.
;   - /S installs without a question.  Over an earlier installation (the uninstall entry of the
;     same mode), it first runs that installation's own uninstaller silently and waits for it,
;     so no file of the old version stays that the new one does not have.  The shortcuts the
;     installation had stay: the desktop one, asked for on the last page, is remembered in the
;     uninstall entry (DesktopShortcut) and read before that uninstaller removes it.
;   - fills only a folder that is its own: new, empty, the earlier installation of the same kind
;     (even a partly deleted one), or this kind's own folder named after the package.  A folder
;     that holds other files (another program's, the user's) is refused, and so is the folder of
;     the installation of the other kind (for all users, or for the current user): one folder
;     never has two uninstall entries.  The uninstaller removes files only from a folder an
;     uninstall entry of the package names.
;   - checks everything it can before it changes anything: no other setup or uninstaller of the
;     package runs, the folder is usable, no newer version is installed (/AllowDowngrade
;     replaces one all the same), the centre is closed and no file it would replace or remove
;     is in use (a tool the centre started runs the package's pythonw.exe).
;   - the uninstall entry's commands (UninstallString, QuietUninstallString with /S) run the
;     uninstaller in its folder, with _?=<folder>, and end when the removal has ended, with its
;     exit code; at the end the uninstaller moves itself out of the folder (un.RemoveUninstaller).
;     Started without _?=, NSIS's uninstaller starts a copy of itself from the temporary folder
;     and ends at once with 0, whatever the copy does.
;   - once it has begun to change things, the installation stays listed in Windows' apps with
;     its uninstaller, whatever fails later: the uninstaller and the entry are written before
;     the files.  Its uninstaller likewise keeps the entry when a file stays behind.
;
; Exit codes of the setup and of its uninstaller:
;   0  done
;   1  the user cancelled
;   2  failed: the folder cannot be used (not a full path, a file, deeper than the runtime starts
;      from, not writable, a switch after /D= in its text, holds other files, is the other kind's
;      installation; the uninstaller's: no installation of the package): nothing changed; or a
;      file could not be written or removed, or the earlier version's uninstaller failed: the
;      installation stays listed, to be removed or installed again
;   3  the centre or another program of the installation is running (a file of the package is
;      in use) and was not closed: nothing changed
;   4  an installation for all users was asked for without administrator rights: nothing changed
;   5  a newer version is installed and /AllowDowngrade was not given (or the question was
;      answered No): nothing changed
;   6  another setup or uninstaller of the package is running, and still was a minute later:
;      nothing changed
;   7  an unknown or misspelt switch: nothing changed

Unicode true
Target amd64-unicode

!ifndef VERSION | FILES_INCLUDE | ICON | OUTFILE
  !error "windows_setup.nsi needs VERSION, FILES_INCLUDE, ICON and OUTFILE (scripts/make_windows_setup.py passes them)"
!endif

!define NAME "Z47_Masaustu_Araclari_Tam_Paketi"
!define LAUNCHER "${NAME}.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

; A signing build (scripts/authenticode.py) passes SIGN, SIGNATURES and SETUP_NAME: the
; uninstaller is signed before it is packed into the setup, the setup once it is written.
!ifdef SIGN
  !uninstfinalize '${SIGN} "%1" --name ${UNINSTALLER} --signatures "${SIGNATURES}"' = 0
  !finalize '${SIGN} "%1" --name "${SETUP_NAME}" --signatures "${SIGNATURES}"' = 0
!endif

; The centre holds this mutex while it runs: the launcher's own name for it, read from its
; header, where C writes the backslash twice.
!searchparse /file "${__FILEDIR__}/../launcher/src/instance_guard_name.h" \
  `#define Z47_INSTANCE_GUARD_NAME "` CENTRE_MUTEX_IN_C `"`
!searchreplace CENTRE_MUTEX "${CENTRE_MUTEX_IN_C}" "\\" "\"
; Each setup and uninstaller holds this one while it runs, in every session of the machine.
!define SETUP_MUTEX "Global\${NAME}_setup"
!define OTHER_SETUP_WAIT_S 60
!define SYNCHRONIZE 0x00100000
!define EXIT_FAILED 2
!define EXIT_IN_USE 3
!define EXIT_NEEDS_ADMIN 4
!define EXIT_NEWER_INSTALLED 5
!define EXIT_OTHER_SETUP 6
!define EXIT_UNKNOWN_SWITCH 7
; The deepest folder the runtime starts from, as the launcher has it.
!searchparse /file "${__FILEDIR__}/../launcher/src/deepest_runtime_folder.h" "#define Z47_DEEPEST_RUNTIME_FOLDER " DEEPEST_FOLDER
; Every text the setup and its uninstaller show, and the names in them (PRODUCT, CENTRE, ...).
!include "${__FILEDIR__}/windows_setup_texts.nsh"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WordFunc.nsh
!include "${FILES_INCLUDE}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; The same package gives the same setup, whenever its files were laid out.
SetDateSave off
; A file that cannot be written (in use) stops the setup instead of being skipped.
AllowSkipFiles off
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

Var Mode            ; CurrentUser or AllUsers
Var AccountType     ; what UserInfo says of this process: Admin, Power, User, Guest
Var UserDefaultDir
Var MachineDefaultDir
Var DirGiven        ; 1 when /D= named the folder
Var ModePage.CurrentUser
Var ModePage.AllUsers
Var SetupLock       ; SETUP_MUTEX, owned until the program ends
Var CheckDir        ; the folder FileInUse looks in
Var InUse           ; the first file found in use there
Var Blocked         ; the first file found that may not be changed
Var DowngradeAgreed ; 1 once a newer installation may be replaced
Var SilentAsked     ; 1 when the command line says /S, in any letter case
Var AllUsersAsked   ; 1 with /AllUsers
Var CurrentUserAsked ; 1 with /CurrentUser
Var DowngradeAsked  ; 1 with /AllowDowngrade
Var UpgradeRun      ; the uninstaller's 1 with /Z47Upgrade: run by a setup
Var UnknownSwitch   ; the first argument that is no switch of the program's, as given
Var FolderText      ; what follows /D= (the setup) or _?= (the uninstaller), unquoted, as given
Var FolderGiven     ; 1 when the command line has /D= or _?=
Var KeepDesktopShortcut ; 1 when the installation this one replaces had its desktop shortcut

; --- pages ---------------------------------------------------------------------------------

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!define MUI_WELCOMEPAGE_TITLE "${TEXT_WELCOME_TITLE}"
!define MUI_WELCOMEPAGE_TEXT "${TEXT_WELCOME}"
!insertmacro MUI_PAGE_WELCOME
Page custom InstallModePage InstallModePageLeave
!define MUI_PAGE_HEADER_SUBTEXT "${TEXT_FOLDER_PAGE}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${TEXT_FINISH_TITLE}"
!define MUI_FINISHPAGE_TEXT "${TEXT_FINISH}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "${TEXT_FINISH_START_CENTRE}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartCentre
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "${TEXT_FINISH_DESKTOP_SHORTCUT}"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION MakeDesktopShortcut
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FinishPageLeave
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_SUBTEXT "${TEXT_UNINSTALL_CONFIRM_PAGE}"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_SUBTEXT "${TEXT_UNINSTALL_PROGRESS_PAGE}"
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Turkish"

; --- the version resource, with the launcher's texts (launcher/windows/launcher.rc) ----------

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_TURKISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_TURKISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_TURKISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_TURKISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_TURKISH} "FileDescription" "${TEXT_FILE_DESCRIPTION}"
VIAddVersionKey /LANG=${LANG_TURKISH} "LegalCopyright" "${COPYRIGHT}"

; --- the command line ------------------------------------------------------------------------

; Takes the next argument off the command line in $0 (what follows goes back into $0): $1 is the
; argument as Windows programs read it (spaces and tabs between quotes kept, the quotes
; dropped), $2 the rest of the line from where the argument starts, as NSIS reads /D= and _?=:
; unquoted, to its end.  $2 is empty when no argument is left.
!macro NEXT_ARGUMENT_FUNCTION UN
Function ${UN}NextArgument
  Push $3
  Push $4
  Push $5
  Push $6
  StrLen $4 $0
  StrCpy $3 0
  ${DoWhile} $3 < $4
    StrCpy $5 $0 1 $3
    ${If} $5 != " "
    ${AndIf} $5 != "$\t"
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  StrCpy $0 $0 "" $3
  StrCpy $2 $0
  StrCpy $1 ""
  StrLen $4 $0
  StrCpy $3 0
  StrCpy $6 0  ; 1 between quotes
  ${DoWhile} $3 < $4
    StrCpy $5 $0 1 $3
    ${If} $5 == '"'
      IntOp $6 1 - $6
    ${ElseIf} $6 == 0
    ${AndIf} $5 == " "
      ${Break}
    ${ElseIf} $6 == 0
    ${AndIf} $5 == "$\t"
      ${Break}
    ${Else}
      StrCpy $1 "$1$5"
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  StrCpy $0 $0 "" $3
  Pop $6
  Pop $5
  Pop $4
  Pop $3
FunctionEnd
!macroend
!insertmacro NEXT_ARGUMENT_FUNCTION ""
!insertmacro NEXT_ARGUMENT_FUNCTION "un."

; Reads the command line (GetCommandLineW: NSIS keeps its own copy of it cut short) as Windows
; programs read theirs: each switch without regard to letter case, an argument in quotes as one.
; The setup knows /S, /NCRC, /AllUsers, /CurrentUser, /AllowDowngrade and, last, /D=<folder>;
; the uninstaller /S, /NCRC, /Z47Upgrade (a setup's) and, last, _?=<folder>, NSIS's own.  The
; folder is all that follows /D= or _?=, unquoted, as NSIS takes it (a quoted "/D=<folder>"
; too, without its quotes); words after the uninstaller's _?=<folder> that begin with "/" are
; switches (a tool may add /S to the uninstall entry's command).  Sets the *Asked variables,
; $FolderGiven and $FolderText, and $UnknownSwitch to the first argument it does not know.
!macro READ_COMMAND_LINE_FUNCTION UN
Function ${UN}ReadCommandLine
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $SilentAsked 0
  StrCpy $AllUsersAsked 0
  StrCpy $CurrentUserAsked 0
  StrCpy $DowngradeAsked 0
  StrCpy $UpgradeRun 0
  StrCpy $UnknownSwitch ""
  StrCpy $FolderGiven 0
  StrCpy $FolderText ""
  System::Call 'kernel32::GetCommandLineW() w .r0'
  Call ${UN}NextArgument  ; the program itself
  ${Do}
    Call ${UN}NextArgument
    ${IfThen} $2 == "" ${|} ${Break} ${|}
    !if "${UN}" == ""
      StrCpy $3 $2 3
      ${If} $3 == "/D="
        StrCpy $FolderText $2 "" 3
        StrCpy $FolderGiven 1
        ${Break}
      ${EndIf}
      StrCpy $3 $2 4
      ${If} $3 == '"/D='
        StrCpy $FolderText $2 "" 4
        StrCpy $3 $FolderText 1 -1
        ${IfThen} $3 == '"' ${|} StrCpy $FolderText $FolderText -1 ${|}
        StrCpy $FolderGiven 1
        ${Break}
      ${EndIf}
    !else
      StrCpy $3 $2 3
      ${If} $3 == "_?="
        StrCpy $FolderText $2 "" 3
        StrCpy $FolderGiven 1
        ; Switches after the folder: "/" never begins a word of a Windows path.
        StrLen $1 $FolderText
        ${For} $3 0 $1
          StrCpy $2 $FolderText 2 $3
          ${IfThen} $2 == " /" ${|} ${ExitFor} ${|}
        ${Next}
        ${IfThen} $3 > $1 ${|} ${Break} ${|}
        StrCpy $0 $FolderText "" $3
        StrCpy $FolderText $FolderText $3
        ${Continue}
      ${EndIf}
    !endif
    ${If} $1 == "/S"
      StrCpy $SilentAsked 1
    ${ElseIf} $1 == "/NCRC"
    !if "${UN}" == ""
    ${ElseIf} $1 == "/AllUsers"
      StrCpy $AllUsersAsked 1
    ${ElseIf} $1 == "/CurrentUser"
      StrCpy $CurrentUserAsked 1
    ${ElseIf} $1 == "/AllowDowngrade"
      StrCpy $DowngradeAsked 1
    !else
    ${ElseIf} $1 == "/Z47Upgrade"
      StrCpy $UpgradeRun 1
    !endif
    ${ElseIf} $1 == ""
      ; an empty argument ("") says nothing
    ${ElseIf} $UnknownSwitch == ""
      StrCpy $UnknownSwitch $1
    ${EndIf}
  ${Loop}
  ; A folder's trailing backslashes say nothing.
  ${Do}
    StrCpy $3 $FolderText 1 -1
    ${IfThen} $3 != "\" ${|} ${Break} ${|}
    StrCpy $FolderText $FolderText -1
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro READ_COMMAND_LINE_FUNCTION ""
!insertmacro READ_COMMAND_LINE_FUNCTION "un."

; --- shared by the setup and its uninstaller -------------------------------------------------

; Takes SETUP_MUTEX: one setup or uninstaller of the package at a time, so that two never
; replace or remove the same installation at once.  While another one holds it, a silent run
; waits up to OTHER_SETUP_WAIT_S seconds for it, then ends with EXIT_OTHER_SETUP; a person is
; asked to retry or cancel.  A mutex left by a program that ended without letting go of it is
; ours (WAIT_ABANDONED).
!macro SETUP_LOCK_FUNCTION UN
Function ${UN}TakeSetupLock
  Push $0
  Push $1
  Push $2
  StrCpy $2 0  ; seconds waited
  ${Do}
    System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r0, i 1000) i .r1'
      ${If} $1 <> 0x102  ; not WAIT_TIMEOUT: ours
        StrCpy $SetupLock $0
        ${Break}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r0)'
    ${Else}
      Sleep 1000  ; no handle: the mutex is another account's, whose setup runs
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} ${Silent}
    ${AndIf} $2 < ${OTHER_SETUP_WAIT_S}
      ${Continue}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${TEXT_OTHER_SETUP_RUNS}" /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_OTHER_SETUP}
    Quit
    retry:
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro SETUP_LOCK_FUNCTION ""
!insertmacro SETUP_LOCK_FUNCTION "un."

; Called by Z47_FOR_EACH_FILE with a file of the package (relative) on the stack: notes it in
; $InUse when a program holds it in $CheckDir (a running program's own files, its DLLs), and in
; $Blocked when it may not be changed at all.  A file that is not there is neither.
!macro FILE_IN_USE_FUNCTION UN
Function ${UN}FileInUse
  Exch $0
  Push $1
  Push $2
  ${If} $InUse == ""
  ${AndIf} $Blocked == ""
    ; Asked for writing and deleting, sharing everything: only a program that holds the file
    ; without letting others write or delete it (as Windows holds a running program's files)
    ; makes this fail with a sharing violation.
    System::Call 'kernel32::CreateFileW(w "$CheckDir\$0", i 0x40010000, i 7, p 0, i 3, i 0, p 0) p .r1 ?e'
    Pop $2
    ${If} $1 P<> -1
      System::Call 'kernel32::CloseHandle(p r1)'
    ${ElseIf} $2 = 32  ; ERROR_SHARING_VIOLATION
    ${OrIf} $2 = 33    ; ERROR_LOCK_VIOLATION
      StrCpy $InUse "$CheckDir\$0"
    ${ElseIf} $2 = 5   ; ERROR_ACCESS_DENIED: a read-only file is replaced all the same
      ${GetFileAttributes} "$CheckDir\$0" "READONLY" $1
      ${If} $1 != 1
        StrCpy $Blocked "$CheckDir\$0"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro FILE_IN_USE_FUNCTION ""
!insertmacro FILE_IN_USE_FUNCTION "un."

; Looks at the package's files in the folder $0 (when it exists).
!macro CHECK_FOLDER_FILES UN
Function ${UN}CheckFolderFiles
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\*.*"
    StrCpy $CheckDir $0
    !insertmacro Z47_FOR_EACH_FILE ${UN}FileInUse
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CHECK_FOLDER_FILES ""
!insertmacro CHECK_FOLDER_FILES "un."

; Sets $2 to 1 when the paths $0 and $1 name the same folder, 0 otherwise.  The system names
; an open folder by its final path, whichever path led to it: another drive letter for it
; (subst, a mapped drive), a junction, a short 8.3 name.  A folder that cannot be opened is
; compared by its text.
!macro SAME_FOLDER_FUNCTION UN
Function ${UN}SameFolder
  Push $3
  Push $4
  Push $5
  StrCpy $2 0
  StrCpy $4 ""
  StrCpy $5 ""
  ${If} $0 == $1
    StrCpy $2 1
  ${ElseIf} $0 != ""
  ${AndIf} $1 != ""
    System::Call 'kernel32::CreateFileW(w r0, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .r3'
    ${If} $3 P<> -1
      System::Call 'kernel32::GetFinalPathNameByHandleW(p r3, w .r4, i ${NSIS_MAX_STRLEN}, i 0)'
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
    System::Call 'kernel32::CreateFileW(w r1, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .r3'
    ${If} $3 P<> -1
      System::Call 'kernel32::GetFinalPathNameByHandleW(p r3, w .r5, i ${NSIS_MAX_STRLEN}, i 0)'
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
    ${If} $4 != ""
    ${AndIf} $4 == $5  ; NSIS compares without regard to letter case, as Windows names do
      StrCpy $2 1
    ${EndIf}
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
FunctionEnd
!macroend
!insertmacro SAME_FOLDER_FUNCTION ""
!insertmacro SAME_FOLDER_FUNCTION "un."

; Waits until the centre is closed and no file the program would change (in the folders $R6
; and $R7) is in use: the user closes them and retries, or cancels and the program ends with
; EXIT_IN_USE before it has changed anything.  Silent: ends at once so.  A file that may not be
; changed at all ends it with EXIT_FAILED.  CENTRE_OPEN and FILE_IN_USE are the texts that ask
; for the centre or the program to be closed, in the words of the setup or of the uninstaller.
!macro PROGRAMS_CLOSED_FUNCTION UN CENTRE_OPEN FILE_IN_USE
Function ${UN}ProgramsClosed
  Push $0
  ${Do}
    StrCpy $InUse ""
    StrCpy $Blocked ""
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${CENTRE_MUTEX}") p .r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $0 "${CENTRE_OPEN}"
    ${Else}
      StrCpy $0 $R6
      Call ${UN}CheckFolderFiles
      StrCpy $0 $R7
      Call ${UN}CheckFolderFiles
      ${If} $Blocked != ""
        MessageBox MB_OK|MB_ICONSTOP "${TEXT_FILE_BLOCKED}" /SD IDOK
        SetErrorLevel ${EXIT_FAILED}
        Quit
      ${EndIf}
      ${If} $InUse == ""
        ${Break}
      ${EndIf}
      StrCpy $0 "${FILE_IN_USE}"
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION $0 /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_IN_USE}
    Quit
    retry:
  ${Loop}
  Pop $0
FunctionEnd
!macroend
!insertmacro PROGRAMS_CLOSED_FUNCTION "" "${TEXT_CENTRE_OPEN_SETUP}" "${TEXT_FILE_IN_USE_SETUP}"
!insertmacro PROGRAMS_CLOSED_FUNCTION "un." "${TEXT_CENTRE_OPEN_UNINSTALL}" "${TEXT_FILE_IN_USE_UNINSTALL}"

; --- the setup -----------------------------------------------------------------------------

; Sets the shell folders, the registry root (SHCTX) and, unless /D= named it, the folder to the
; mode in $0: where an earlier installation of that mode is, else the mode's default.
Function UseMode
  StrCpy $Mode $0
  ${If} $Mode == AllUsers
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ${If} $DirGiven != 1
    ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != ""
      StrCpy $INSTDIR $1
    ${ElseIf} $Mode == AllUsers
      StrCpy $INSTDIR $MachineDefaultDir
    ${Else}
      StrCpy $INSTDIR $UserDefaultDir
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R8: the first word of the folder /D= gave that begins with "/", else empty.  No name of a
; Windows folder begins so: it is a switch that came after /D=, which takes all that follows it.
; (NSIS drops such characters from $INSTDIR: the text is read as the command line has it.)
Function SwitchInFolder
  Push $0
  Push $1
  Push $2
  StrCpy $R8 ""
  StrCpy $0 ""
  ${IfThen} $DirGiven == 1 ${|} StrCpy $0 " $FolderText" ${|}
  StrLen $1 $0
  ${For} $2 0 $1
    StrCpy $R8 $0 2 $2
    ${If} $R8 == " /"
      IntOp $2 $2 + 1
      StrCpy $R8 $0 "" $2
      ${WordFind} $R8 " " "+1" $R8
      ${ExitFor}
    ${EndIf}
    StrCpy $R8 ""
  ${Next}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $2: 1 when the folder $INSTDIR holds anything (a file or a folder), 0 when it is empty or
; missing.
Function FolderHoldsFiles
  Push $3
  Push $4
  StrCpy $2 0
  ClearErrors
  FindFirst $3 $4 "$INSTDIR\*"
  ${DoUntil} ${Errors}
    ${If} $4 != "."
    ${AndIf} $4 != ".."
    ${AndIf} $4 != ""
      StrCpy $2 1
      ${Break}
    ${EndIf}
    FindNext $3 $4
  ${Loop}
  FindClose $3
  ClearErrors
  Pop $4
  Pop $3
FunctionEnd

; $R9 (as CheckFolder has it): why $INSTDIR is not this setup's to fill, else empty.  The
; installation of the other kind (for all users, or for the current user) owns it: one folder
; never has two uninstall entries.  Or it holds files, and it is neither the earlier
; installation of this kind (which its own uninstaller replaces) nor this kind's own folder, the
; one named after the package: the files are another program's or the user's, and the setup
; would write over them and its uninstaller would remove them.  An empty folder is the setup's.
Function FolderNotOurs
  Push $0
  Push $1
  Push $2
  StrCpy $R9 ""
  StrCpy $1 $INSTDIR
  ${If} $Mode == AllUsers
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${Else}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  Call SameFolder
  ${If} $2 == 1
    ${If} $Mode == AllUsers
      StrCpy $R9 "${TEXT_FOLDER_OF_CURRENT_USER}"
    ${Else}
      StrCpy $R9 "${TEXT_FOLDER_OF_ALL_USERS}"
    ${EndIf}
  ${Else}
    Call FolderHoldsFiles
    ${If} $2 == 1
      ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
      Call SameFolder
      ${If} $2 != 1
        ${If} $Mode == AllUsers
          StrCpy $0 $MachineDefaultDir
        ${Else}
          StrCpy $0 $UserDefaultDir
        ${EndIf}
        Call SameFolder
        ${IfThen} $2 != 1 ${|} StrCpy $R9 "${TEXT_FOLDER_NOT_EMPTY}" ${|}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Whether the package can go into $INSTDIR: $R9 says why not, empty when it can.  Nothing is
; left changed: a folder made to try writing is removed again.
Function CheckFolder
  Push $0
  Push $1
  Push $2
  StrCpy $R9 ""
  StrCpy $0 $INSTDIR 2 1
  StrCpy $1 $INSTDIR 2
  StrLen $2 $INSTDIR
  Call SwitchInFolder
  ${If} $R8 != ""
    StrCpy $R9 "${TEXT_FOLDER_HOLDS_SWITCH}"
  ${ElseIf} $0 != ":\"
  ${AndIf} $1 != "\\"
    StrCpy $R9 "${TEXT_FOLDER_NOT_A_FULL_PATH}"
  ${ElseIf} $2 > ${DEEPEST_FOLDER}
    StrCpy $R9 "${TEXT_FOLDER_TOO_DEEP}"
  ${ElseIf} ${FileExists} "$INSTDIR"
  ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R9 "${TEXT_FOLDER_IS_A_FILE}"
  ${Else}
    Call FolderNotOurs
  ${EndIf}
  ${If} $R9 == ""
    ; Writable?  The highest folder of the path that is missing now is removed afterwards.
    StrCpy $0 $INSTDIR
    StrCpy $1 ""
    ${DoUntil} ${FileExists} "$0\*.*"
      StrCpy $1 $0
      ${GetParent} $0 $0
      ${IfThen} $0 == "" ${|} ${Break} ${|}
    ${Loop}
    ClearErrors
    CreateDirectory "$INSTDIR"
    FileOpen $2 "$INSTDIR\z47-yazma-denemesi.tmp" w
    ${If} ${Errors}
      StrCpy $R9 "${TEXT_FOLDER_NOT_WRITABLE}"
    ${Else}
      FileClose $2
      Delete "$INSTDIR\z47-yazma-denemesi.tmp"
    ${EndIf}
    ${If} $1 != ""
      RMDir /r "$1"  ; only what this test made: it was missing before
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R9: the installed version of this mode when it is newer than this setup's, else empty.
Function NewerInstalled
  Push $0
  Push $1
  StrCpy $R9 ""
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} $0 "${VERSION}" $1
    ${IfThen} $1 == 1 ${|} StrCpy $R9 $0 ${|}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Refuses to put an older version over a newer one, unless /AllowDowngrade says to or the user
; agrees when asked.
Function NoDowngrade
  Call NewerInstalled
  ${If} $R9 == ""
  ${OrIf} $DowngradeAgreed == 1
    Return
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "${TEXT_NEWER_INSTALLED}" /SD IDNO IDYES agreed
  SetErrorLevel ${EXIT_NEWER_INSTALLED}
  Quit
  agreed:
  StrCpy $DowngradeAgreed 1
FunctionEnd

; The earlier installation's folder and the chosen one: the folders whose files ProgramsClosed
; looks at.
Function FoldersToCheck
  Push $0
  Push $1
  Push $2
  ReadRegStr $R6 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $R7 $INSTDIR
  StrCpy $0 $R6
  StrCpy $1 $R7
  Call SameFolder
  ${IfThen} $2 == 1 ${|} StrCpy $R7 "" ${|}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Everything that can stop the setup, checked before it changes anything (silent: the first
; that fails ends it with its exit code).
Function Preflight
  Call CheckFolder
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONSTOP "$R9" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  Call NoDowngrade
  Call FoldersToCheck
  Call ProgramsClosed
FunctionEnd

Function .onInit
  SetShellVarContext current
  StrCpy $UserDefaultDir "$LOCALAPPDATA\Programs\${NAME}"
  StrCpy $MachineDefaultDir "$PROGRAMFILES64\${NAME}"
  ; The command line first: an argument the setup does not know ends it before anything.
  Call ReadCommandLine
  ${If} $SilentAsked == 1
    SetSilent silent  ; NSIS itself reads only an upper-case /S, and not in quotes
  ${EndIf}
  ${If} $UnknownSwitch != ""
    StrCpy $R8 $UnknownSwitch
    MessageBox MB_OK|MB_ICONSTOP "${TEXT_UNKNOWN_SWITCH_SETUP}" /SD IDOK
    SetErrorLevel ${EXIT_UNKNOWN_SWITCH}
    Quit
  ${EndIf}
  Call TakeSetupLock
  ; The folder as /D= gives it (NSIS itself quietly puts its default in the place of one it
  ; cannot take, a relative one, and reads only an upper-case /D=).
  StrCpy $DirGiven $FolderGiven
  ${If} $DirGiven == 1
    StrCpy $INSTDIR $FolderText
  ${EndIf}
  UserInfo::GetAccountType
  Pop $AccountType

  StrCpy $0 CurrentUser
  ${If} $AllUsersAsked == 1
    ${If} $AccountType != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "${TEXT_ALL_USERS_NEEDS_ADMIN}" /SD IDOK
      SetErrorLevel ${EXIT_NEEDS_ADMIN}
      Quit
    ${EndIf}
    StrCpy $0 AllUsers
  ${EndIf}
  ${IfThen} $CurrentUserAsked == 1 ${|} StrCpy $0 CurrentUser ${|}
  StrCpy $DowngradeAgreed $DowngradeAsked
  Call UseMode

  ${If} ${Silent}
    Call Preflight
  ${Else}
    ; A person chooses the folder on its page; a /D= folder that cannot be used is said now,
    ; and the page starts from the usual one.
    ${If} $DirGiven == 1
      Call CheckFolder
      ${If} $R9 != ""
        MessageBox MB_OK|MB_ICONEXCLAMATION "$R9"
        StrCpy $DirGiven 0
        StrCpy $0 $Mode
        Call UseMode
      ${EndIf}
    ${EndIf}
    Call FoldersToCheck
    Call ProgramsClosed
  ${EndIf}
FunctionEnd

; Who the package is for: asked only when the setup runs with administrator rights.
Function InstallModePage
  ${If} $AccountType != "Admin"
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "${TEXT_MODE_PAGE_TITLE}" "${TEXT_MODE_PAGE_SUBTITLE}"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 30u "${TEXT_MODE_QUESTION}"
  Pop $0
  ${NSD_CreateRadioButton} 10u 40u -10u 12u "${TEXT_MODE_CURRENT_USER}"
  Pop $ModePage.CurrentUser
  ${NSD_CreateRadioButton} 10u 58u -10u 12u "${TEXT_MODE_ALL_USERS}"
  Pop $ModePage.AllUsers
  ${If} $Mode == AllUsers
    ${NSD_Check} $ModePage.AllUsers
  ${Else}
    ${NSD_Check} $ModePage.CurrentUser
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function InstallModePageLeave
  ${NSD_GetState} $ModePage.AllUsers $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $0 AllUsers
  ${Else}
    StrCpy $0 CurrentUser
  ${EndIf}
  Call UseMode
FunctionEnd

; A folder that cannot be used is said here, and the page stays for another choice.
Function DirectoryPageLeave
  Call CheckFolder
  ${If} $R9 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "$R9"
    Abort
  ${EndIf}
  Call NoDowngrade
  Call FoldersToCheck
  Call ProgramsClosed
FunctionEnd

; Runs the uninstaller of the installation this one replaces (the uninstall entry of the same
; mode) in its own folder and waits for it: _?= keeps it from copying itself away and
; returning at once, /Z47Upgrade from waiting for this setup's own lock.  It removes only what
; that setup installed.  When it fails, its installation stays listed (an uninstaller of 2.0.0
; dropped the entry all the same).
Function RemoveEarlierInstallation
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == ""
  ${OrIfNot} ${FileExists} "$R0\${UNINSTALLER}"
    Return
  ${EndIf}
  DetailPrint "${TEXT_REMOVING_EARLIER}"
  ClearErrors
  ExecWait '"$R0\${UNINSTALLER}" /S /Z47Upgrade _?=$R0' $R1
  ${If} ${Errors}
  ${OrIf} $R1 != 0
    ${If} $R1 == ${EXIT_IN_USE}
      SetErrorLevel ${EXIT_IN_USE}
    ${Else}
      SetErrorLevel ${EXIT_FAILED}
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "${TEXT_EARLIER_NOT_REMOVED}" /SD IDOK
    Abort "${TEXT_EARLIER_NOT_REMOVED_DETAIL}"
  ${EndIf}
  ; Run in place, the uninstaller cannot remove itself.
  Delete "$R0\${UNINSTALLER}"
  RMDir "$R0"
FunctionEnd

; The installation as Windows' list of apps and the Start menu know it.
Function WriteEntry
  ; The shortcut starts in the package folder ($OUTDIR), with the launcher's icon.
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${LAUNCHER}" "" "$INSTDIR\${LAUNCHER}" 0 \
    SW_SHOWNORMAL "" "${CENTRE}"

  FileOpen $0 "$INSTDIR\${UNINSTALLER}" r
  FileSeek $0 0 END $1
  FileClose $0
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  IntOp $1 $1 + ${PACKAGE_SIZE_KB}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${LAUNCHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The uninstaller runs in its folder and removes itself (un.MoveSelfAway): whoever runs these
  ; commands waits for the removal itself and reads its exit code.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" _?=$INSTDIR'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
FunctionEnd

Section "-${PRODUCT}"
  ; A program may have started since the pages: nothing has changed yet.
  Call FoldersToCheck
  Call ProgramsClosed
  ; The earlier installation's uninstaller removes its desktop shortcut: whether it had one
  ; (made on the last page, and still there) is read before.
  StrCpy $KeepDesktopShortcut 0
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
  ${If} $0 = 1
  ${AndIf} ${FileExists} "$DESKTOP\${PRODUCT}.lnk"
    StrCpy $KeepDesktopShortcut 1
  ${EndIf}
  Call RemoveEarlierInstallation

  ; From here on the installation stays in Windows' list of apps with its uninstaller, whatever
  ; fails: those two come before the files.  A file that cannot be written ends the setup
  ; (AllowSkipFiles off) with EXIT_FAILED.
  SetOutPath "$INSTDIR"
  ClearErrors
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} ${Errors}
    SetErrorLevel ${EXIT_FAILED}
    Abort "${TEXT_UNINSTALLER_NOT_WRITTEN}"
  ${EndIf}
  Call WriteEntry
  SetErrorLevel ${EXIT_FAILED}
  !insertmacro Z47_INSTALL_FILES
  ; An upgrade or a repair keeps the shortcuts the installation had.
  ${If} $KeepDesktopShortcut == 1
    Call MakeDesktopShortcut
  ${EndIf}
  SetErrorLevel 0
SectionEnd

Function StartCentre
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${LAUNCHER}"'
FunctionEnd

; The desktop shortcut, asked for on the last page (or kept by an upgrade): the uninstall entry
; remembers it for the next upgrade.
Function MakeDesktopShortcut
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${LAUNCHER}" "" "$INSTDIR\${LAUNCHER}" 0 \
    SW_SHOWNORMAL "" "${CENTRE}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DesktopShortcut" 1
FunctionEnd

; The last page's desktop choice starts as the installation had it.
Function FinishPageShow
  ${If} $KeepDesktopShortcut == 1
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_CHECKED} 0
  ${EndIf}
FunctionEnd

; A kept desktop shortcut the person unticks goes.
Function FinishPageLeave
  ${NSD_GetState} $mui.FinishPage.ShowReadme $0
  ${If} $0 != ${BST_CHECKED}
  ${AndIf} $KeepDesktopShortcut == 1
    Delete "$DESKTOP\${PRODUCT}.lnk"
    DeleteRegValue SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
  ${EndIf}
FunctionEnd

; --- the uninstaller -----------------------------------------------------------------------

; The uninstall entry's commands run the uninstaller in its folder (with _?=, without which NSIS
; would start a copy of it from the temporary folder and end at once, before the removal, with
; 0): the program the caller waits for is the one that removes, and its exit code is the
; removal's.  Windows removes no program file while it runs, but lets it be renamed: at the end
; the uninstaller moves itself out of the folder into the temporary folder, to be deleted when
; Windows next starts (with administrator rights; otherwise it is left there, as NSIS leaves its
; own copies), so that the folder goes.  NSIS keeps its program file open without letting
; others rename it: that handle is closed first (nothing is read from the file any more).
Function un.RemoveUninstaller
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $0 $EXEDIR
  StrCpy $1 $INSTDIR
  Call un.SameFolder
  ${If} $2 != 1
  ${OrIf} $EXEFILE != "${UNINSTALLER}"
    Delete "$INSTDIR\${UNINSTALLER}"  ; a copy of it runs, or a setup runs it to replace it
    Goto done
  ${EndIf}
  StrCpy $1 ""
  System::Call 'kernel32::CreateFileW(w "$EXEPATH", i 0x80, i 7, p 0, i 3, i 0, p 0) p .r0'
  ${If} $0 P<> -1
    System::Call 'kernel32::GetFinalPathNameByHandleW(p r0, w .r1, i ${NSIS_MAX_STRLEN}, i 0)'
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  ${If} $1 != ""
    ; The handles of this process that name the program file: a handle is a multiple of 4.
    ${For} $2 1 2048
      IntOp $3 $2 * 4
      System::Call 'kernel32::GetFileType(p r3) i .r4'
      ${If} $4 = 1  ; FILE_TYPE_DISK
        StrCpy $4 ""
        System::Call 'kernel32::GetFinalPathNameByHandleW(p r3, w .r4, i ${NSIS_MAX_STRLEN}, i 0)'
        ${If} $4 == $1
          System::Call 'kernel32::CloseHandle(p r3)'
        ${EndIf}
      ${EndIf}
    ${Next}
  ${EndIf}
  ; Renamed into the temporary folder, on the same volume; else left for Windows' next start.
  GetTempFileName $0
  System::Call 'kernel32::MoveFileExW(w "$EXEPATH", w r0, i 1) i .r1'  ; MOVEFILE_REPLACE_EXISTING
  ${If} $1 <> 0
    System::Call 'kernel32::MoveFileExW(w r0, p 0, i 4)'  ; MOVEFILE_DELAY_UNTIL_REBOOT
  ${Else}
    Delete $0
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
  done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The uninstaller's folder is $INSTDIR, whatever path led to it.  It belongs to all users when
; the machine's uninstall entry names that folder; removing it then needs administrator rights.
Function un.onInit
  Call un.ReadCommandLine
  ${If} $SilentAsked == 1
    SetSilent silent
  ${EndIf}
  ${If} $UnknownSwitch != ""
    StrCpy $R8 $UnknownSwitch
    MessageBox MB_OK|MB_ICONSTOP "${TEXT_UNKNOWN_SWITCH_UNINSTALL}" /SD IDOK
    SetErrorLevel ${EXIT_UNKNOWN_SWITCH}
    Quit
  ${EndIf}
  ${If} $FolderGiven == 1
    StrCpy $INSTDIR $FolderText  ; without switches a tool put after _?=<folder>
  ${EndIf}
  ${If} $UpgradeRun != 1
    Call un.TakeSetupLock  ; run by a setup, which holds it already
  ${EndIf}
  SetShellVarContext all
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $1 $INSTDIR
  Call un.SameFolder
  ${If} $2 == 1
    UserInfo::GetAccountType
    Pop $AccountType
    ${If} $AccountType != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "${TEXT_UNINSTALL_NEEDS_ADMIN}" /SD IDOK
      SetErrorLevel ${EXIT_NEEDS_ADMIN}
      Quit
    ${EndIf}
  ${Else}
    ; Otherwise the user's own entry must name it: a folder no installation of the package owns
    ; (the uninstaller pointed elsewhere with _?=) may hold another program's files of the
    ; same names, and nothing there is removed.
    SetShellVarContext current
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    Call un.SameFolder
    ${If} $2 != 1
      MessageBox MB_OK|MB_ICONSTOP "${TEXT_NOT_AN_INSTALLATION}" /SD IDOK
      SetErrorLevel ${EXIT_FAILED}
      Quit
    ${EndIf}
  ${EndIf}
  StrCpy $R6 $INSTDIR
  StrCpy $R7 ""
  Call un.ProgramsClosed
FunctionEnd

Section "Uninstall"
  StrCpy $R6 $INSTDIR
  StrCpy $R7 ""
  Call un.ProgramsClosed
  ; The shortcuts and the entry are this installation's only while the entry names its folder
  ; (compared while the folder is still there to be named).
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $1 $INSTDIR
  Call un.SameFolder
  StrCpy $R5 $2

  ClearErrors
  !insertmacro Z47_UNINSTALL_FILES
  ${If} ${Errors}
    ; A file stayed: the installation stays listed, with this uninstaller, to be tried again.
    !insertmacro Z47_UNINSTALL_FOLDERS
    MessageBox MB_OK|MB_ICONSTOP "${TEXT_FILES_STAYED}" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Abort "${TEXT_FILES_STAYED_DETAIL}"
  ${EndIf}
  !insertmacro Z47_UNINSTALL_FOLDERS
  Call un.RemoveUninstaller
  SetOutPath "$TEMP"  ; out of the folder, which is removed now
  RMDir "$INSTDIR"
  ${If} $R5 == 1
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$DESKTOP\${PRODUCT}.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
