; The Windows installer: the portable folder's files, a Start menu and a
; desktop shortcut with the program's Chinese name, and an uninstaller
; registered with Windows. One 32-bit installer for 32-bit and 64-bit Windows:
; it carries both builds and installs the one that matches the system.
;   makensis -INPUTCHARSET UTF8 -DVERSION=2.0 -DSTAGE64=<folder> -DSTAGE32=<folder>
;            -DSIDEBAR=<image.bmp> -DOUTFILE=<setup.exe>
;            -DINSTALLED_FILES=<files.nsh> installer.nsi [-DSTUB64]
; files.nsh is what scripts/windows/installed-files.sh makes of the lists of
; earlier releases and the two folders: what the releases installed.
; A 32-bit stub runs on every Windows; Unicode, like the program. STUB64
; makes its twin with a 64-bit stub, which the tests run under wine64, where
; no 32-bit program can run.
!ifdef STUB64
  Target amd64-unicode
!else
  Target x86-unicode
!endif

; Signing: build.sh names its signing script when the maker gives a
; certificate. The uninstaller is signed before it is packed into the
; installer, the installer once it is made. makensis ignores the command's
; exit status unless told what it must be; with "= 0" a failed signature
; fails the build (the installer it made is left behind, unsigned:
; release.sh removes it).
!ifdef SIGN_SCRIPT
!uninstfinalize '"${SIGN_SCRIPT}" "%1"' = 0
!finalize '"${SIGN_SCRIPT}" "%1"' = 0
!endif
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define NAME "砚舟apk批量安装器"
; The names in Apps / Programs and Features
!define DISPLAY_NAME_ALL "${NAME}（所有用户）"
!define DISPLAY_NAME_USER "${NAME}（仅当前用户）"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\install_apks"

Name "${NAME}"
OutFile "${OUTFILE}"
; Only for Browse..., which appends the folder's last part ("${NAME}") to the
; folder chosen, so that the program never lands loose in a folder that
; others share; .onInit sets the folder itself.
InstallDir "$PROGRAMFILES64\${NAME}"
SetCompressor /SOLID lzma
ManifestDPIAware true
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "砚舟"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© 2026 砚舟"

; ---- For whom ----
; Started without elevation (a double-click), for the user who runs it: into
; %LOCALAPPDATA%\Programs, with the user's uninstall entry and shortcuts, and
; no UAC prompt. Started elevated (以管理员身份运行, a deployment tool, the
; system account), for all users: into Program Files, with the entry and the
; shortcuts of all users. Elevated by an administrator's password, the
; installer runs as that administrator, whose profile the user who asked
; cannot read; run as the system account, it would install into the
; system's profile. /AllUsers and /CurrentUser choose either way, and an
; elevated run's first page offers the choice. An earlier install decides
; when neither is given (below).
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${NAME}"
!define MULTIUSER_INSTALLMODE_FUNCTION mode_folder
!include "MultiUser.nsh"
; MultiUser's Highest asks every administrator for elevation before the first
; page; the installer starts with the user's own rights instead, and asks
; for more only when all users are concerned.
RequestExecutionLevel user

; 1 when the installer may write for all users (see rights)
Var elevated
; The folders of earlier installs, "" where there is none: for all users,
; and for the user the installer runs as.
Var earlier_all
Var earlier_user
; The folder given with /D=, "" when none was
Var given_folder

; The registry as the installed program's own architecture sees it, so that
; an all-users entry lands where 64-bit Windows lists 64-bit programs.
!macro registry_view
  ${If} ${IsNativeAMD64}
    SetRegView 64
  ${Else}
    SetRegView default
  ${EndIf}
!macroend

; ---- What may be removed, and where ----
; A folder that is one, not a junction, symbolic link or other reparse point
; (the attributes of a missing one, -1, have both bits): files are removed
; only along paths of such folders, so that no link leads a deletion to its
; target.
!macro _RealFolder _a _b _t _f
  !insertmacro _LOGICLIB_TEMP
  Push `${_b}`
  System::Call 'kernel32::GetFileAttributesW(w s) i .s'
  Pop $_LOGICLIB_TEMP
  IntOp $_LOGICLIB_TEMP $_LOGICLIB_TEMP & 0x410
  IntCmp $_LOGICLIB_TEMP 0x10 `${_t}` `${_f}` `${_f}`
!macroend
!define RealFolder `"" RealFolder`
; A file or folder that is a reparse point (0x80000000 is set only in -1,
; the attributes of a missing one).
!macro _IsLink _a _b _t _f
  !insertmacro _LOGICLIB_TEMP
  Push `${_b}`
  System::Call 'kernel32::GetFileAttributesW(w s) i .s'
  Pop $_LOGICLIB_TEMP
  IntOp $_LOGICLIB_TEMP $_LOGICLIB_TEMP & 0x80000400
  IntCmp $_LOGICLIB_TEMP 0x400 `${_t}` `${_f}` `${_f}`
!macroend
!define IsLink `"" IsLink`

!ifndef INSTALLED_FILES
  !error "INSTALLED_FILES: the file that scripts/windows/installed-files.sh makes"
!endif
!include "${INSTALLED_FILES}"

; In: $ours_folder. Out: $ours, 1 when the folder holds this program: an
; install_apks.exe whose version resource names it (every release wrote its
; strings in the block of Chinese (PRC), UTF-16: 080404b0). Any other
; uninstall.exe or folder is someone else's.
Var ours_folder
Var ours
; In: $md_folder, $md_per_user (1: the user's own install for one user).
; Out: $may_delete, 1 when this run may delete there. An elevated run deletes
; only where no standard user can write: under the machine's Program Files,
; or, for the current user's own install, under that user's profile (his
; own files, which he could delete himself). The folder and the roots are
; compared as the file system resolves them, so that no link, 8.3 name or
; ".." leads out of a root.
Var md_folder
Var md_per_user
Var may_delete
; In and out of final_path.
Var fp
; The folder whose listed files remove_listed deletes.
Var removal_root

!macro installer_functions un
; $fp: a folder in, the path the file system resolves it to out (links,
; 8.3 names and ".." resolved, without "\\?\"), "" when it cannot be opened.
Function ${un}final_path
  Push $0
  Push $1
  Push $2
  Push $fp
  ; no access asked, any sharing, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS
  ; (needed to open a folder)
  System::Call 'kernel32::CreateFileW(w s, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .r0'
  StrCpy $fp ""
  ${If} $0 <> -1
    System::Call 'kernel32::GetFinalPathNameByHandleW(p r0, w .r1, i ${NSIS_MAX_STRLEN}, i 0) i .r2'
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $2 > 0
    ${AndIf} $2 < ${NSIS_MAX_STRLEN}
      StrCpy $0 $1 8
      StrCpy $2 $1 4
      ${If} $0 == "\\?\UNC\"
        StrCpy $fp $1 "" 8
        StrCpy $fp "\\$fp"
      ${ElseIf} $2 == "\\?\"
        StrCpy $fp $1 "" 4
      ${Else}
        StrCpy $fp $1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $fp: a folder in, whether it exists or not; out, as final_path resolves
; it: its nearest ancestor that exists resolved, the rest appended (after
; GetFullPathNameW has taken out ".." by the letters, so that the rest has
; none). "" when nothing of it exists below a drive's root.
Function ${un}resolved_path
  Push $0
  Push $1
  Push $2
  Push $3
  Push $fp
  System::Call 'kernel32::GetFullPathNameW(w s, i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
  StrCpy $fp ""
  StrCpy $2 ""
  ${If} $1 > 0
  ${AndIf} $1 < ${NSIS_MAX_STRLEN}
    ${Do}
      StrCpy $fp $0
      Call ${un}final_path
      ${If} $fp != ""
        ${If} $2 != ""
          StrCpy $fp "$fp\$2"
        ${EndIf}
        ${Break}
      ${EndIf}
      ; one folder up: the part after the last "\" goes to the rest
      StrLen $1 $0
      ${Do}
        IntOp $1 $1 - 1
        ${IfThen} $1 <= 0 ${|} ${Break} ${|}
        StrCpy $3 $0 1 $1
      ${LoopUntil} $3 == "\"
      ${If} $1 <= 2
        ; a drive's root or no folder at all: no root of ours lies there
        ${Break}
      ${EndIf}
      IntOp $3 $1 + 1
      StrCpy $3 $0 "" $3
      ${If} $2 == ""
        StrCpy $2 $3
      ${Else}
        StrCpy $2 "$3\$2"
      ${EndIf}
      StrCpy $0 $0 $1
    ${Loop}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $0 (a resolved path) lies under the folder named by $1 (not resolved yet):
; $2 is 1, else 0.
Function ${un}lies_under
  Push $3
  StrCpy $2 0
  StrCpy $fp $1
  Call ${un}final_path
  ${If} $fp != ""
    StrLen $3 "$fp\"
    StrCpy $3 $0 $3
    ${If} $3 == "$fp\"
      StrCpy $2 1
    ${EndIf}
  ${EndIf}
  Pop $3
FunctionEnd

Function ${un}may_delete_in
  Push $0
  Push $1
  Push $2
  StrCpy $may_delete 1
  ${If} $elevated == 1
    StrCpy $may_delete 0
    StrCpy $fp $md_folder
    Call ${un}resolved_path
    StrCpy $0 $fp
    ${If} $0 != ""
      StrCpy $1 $PROGRAMFILES64
      Call ${un}lies_under
      ${If} $2 != 1
        StrCpy $1 $PROGRAMFILES32
        Call ${un}lies_under
      ${EndIf}
      ${If} $2 != 1
      ${AndIf} $md_per_user == 1
        StrCpy $1 $PROFILE
        Call ${un}lies_under
      ${EndIf}
      StrCpy $may_delete $2
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function ${un}remove_listed
  !insertmacro remove_installed_files $removal_root
FunctionEnd
!macroend
!insertmacro installer_functions ""
!insertmacro installer_functions "un."

Function is_ours
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $ours 0
  ${If} ${RealFolder} $ours_folder
  ${AndIf} ${FileExists} "$ours_folder\install_apks.exe"
    Push "$ours_folder\install_apks.exe"
    System::Call 'version::GetFileVersionInfoSizeW(w s, p 0) i .r1'
    ${If} $1 > 0
      System::Alloc $1
      Pop $2
      Push "$ours_folder\install_apks.exe"
      System::Call 'version::GetFileVersionInfoW(w s, i 0, i r1, p r2) i .r0'
      ${If} $0 <> 0
        System::Call 'version::VerQueryValueW(p r2, w "\StringFileInfo\080404b0\ProductName", *p .r3, *i .r1) i .r0'
        ${If} $0 <> 0
        ${AndIf} $1 > 0
          System::Call 'kernel32::lstrcpynW(w .r0, p r3, i ${NSIS_MAX_STRLEN}) p'
          ${If} $0 S== "${NAME}"
            StrCpy $ours 1
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Free $2
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; ---- Earlier installs ----
; Every release registered itself under UNINSTALL_KEY: for all users in HKLM
; (the first releases with a 64-bit stub, into the 64-bit view; a 32-bit stub
; writes into the 32-bit view unless told otherwise), for one user in HKCU
; (one key in both views). An entry counts only when the folder it names
; holds this program: a stale entry, or one that another program wrote, is
; left alone. Whatever the way in, one program is left: an earlier install
; in the folder being installed to is upgraded in place, every other is
; removed.
; An install that this run may not remove (see may_delete_in) is not
; upgraded either: the new one goes to the mode's own folder.
!macro earlier_install root view result per_user
  SetRegView ${view}
  ${If} ${result} == ""
    ReadRegStr $ours_folder ${root} "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $ours_folder != ""
      Call is_ours
      StrCpy $md_folder $ours_folder
      StrCpy $md_per_user ${per_user}
      Call may_delete_in
      ${If} $ours == 1
      ${AndIf} $may_delete == 1
        StrCpy ${result} $ours_folder
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

Function find_earlier_installs
  StrCpy $earlier_all ""
  StrCpy $earlier_user ""
  !insertmacro earlier_install HKLM 64 $earlier_all 0
  !insertmacro earlier_install HKLM 32 $earlier_all 0
  !insertmacro earlier_install HKCU 64 $earlier_user 1
  !insertmacro registry_view
FunctionEnd

; The earlier install registered under ROOT in VIEW, when it is one of ours
; and this run may delete there: its files (those that some release
; installed, by name), the folders they leave empty, its shortcuts and its
; entry. Anything else stays, and the details say why.
!macro replace_earlier root view context per_user
  SetRegView ${view}
  ReadRegStr $0 ${root} "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $ours_folder $0
    Call is_ours
    StrCpy $md_folder $0
    StrCpy $md_per_user ${per_user}
    Call may_delete_in
    ; the page stays after such a line, so that it can be read
    ${If} $ours != 1
      DetailPrint "保留 ${root} 中的安装记录：它指向的文件夹 $0 里没有 ${NAME}，其中的文件一个也没有删除。"
      SetAutoClose false
    ${ElseIf} $may_delete != 1
      DetailPrint "保留 $0 中以前的安装：以管理员身份运行时，不删除普通用户也能写入的文件夹中的文件。"
      SetAutoClose false
    ${Else}
      StrCpy $removal_root $0
      Call remove_listed
      SetShellVarContext ${context}
      Delete "$SMPROGRAMS\${NAME}.lnk"
      Delete "$DESKTOP\${NAME}.lnk"
      DeleteRegKey ${root} "${UNINSTALL_KEY}"
    ${EndIf}
  ${EndIf}
!macroend

; The chosen folder: $0 is 1 when it is empty, missing, an install of this
; program, or named for it (what a user kept there after an uninstall); 0
; when it holds files of someone else's (another program's folder, or one of
; the user's); 2 when this run is elevated and the folder
; is where a standard user can write: later upgrades and the uninstaller
; could not remove anything there; 3 when a file or folder of this release's
; layout there is a junction or a link ($link_path), through which the
; install would write into its target.
Var link_path
Function folder_acceptable
  Push $1
  Push $2
  StrCpy $0 1
  StrCpy $ours_folder $INSTDIR
  Call is_ours
  StrLen $1 "\${NAME}"
  StrCpy $2 $INSTDIR "" -$1
  ${If} $2 == "\${NAME}"
    StrCpy $ours 1
  ${EndIf}
  ${If} $ours != 1
    FindFirst $1 $2 "$INSTDIR\*"
    ${DoWhile} $2 != ""
      ${If} $2 != "."
      ${AndIf} $2 != ".."
        StrCpy $0 0
        ${Break}
      ${EndIf}
      FindNext $1 $2
    ${Loop}
    FindClose $1
  ${EndIf}
  ${If} $0 == 1
    StrCpy $md_folder $INSTDIR
    StrCpy $md_per_user 0
    ${If} $MultiUser.InstallMode == CurrentUser
      StrCpy $md_per_user 1
    ${EndIf}
    Call may_delete_in
    ${If} $may_delete != 1
      StrCpy $0 2
    ${EndIf}
  ${EndIf}
  ${If} $0 == 1
    !insertmacro layout_link $INSTDIR $link_path
    ${If} $link_path != ""
      StrCpy $0 3
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

!macro refuse_folder
  ${If} $0 == 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "文件夹 $INSTDIR 里已经有别的文件，又不是 ${NAME} 以前的安装。为了不和其中的文件混在一起，请选择一个空的或新的文件夹。" /SD IDOK
  ${ElseIf} $0 == 3
    MessageBox MB_OK|MB_ICONEXCLAMATION "$link_path 是一个链接（junction 或符号链接）：安装程序不通过链接写入或删除文件。请选择别的文件夹。" /SD IDOK
  ${Else}
    MessageBox MB_OK|MB_ICONEXCLAMATION "以管理员身份安装时，文件夹要在 Program Files 里（只为自己安装时，也可以在你自己的用户文件夹里）：$INSTDIR 普通用户也能写入，以后升级和卸载都不能从那里删除文件。" /SD IDOK
  ${EndIf}
!macroend

Function folder_page_leave
  Call folder_acceptable
  ${If} $0 != 1
    !insertmacro refuse_folder
    Abort
  ${EndIf}
FunctionEnd

; The folder for the mode just chosen: an earlier install's of that mode, to
; upgrade it in place; else the mode's own (for all users, the 64-bit program
; under the 64-bit Program Files, which this 32-bit installer has to name).
Function mode_folder
  ${If} $MultiUser.InstallMode == AllUsers
    ${If} $earlier_all != ""
      StrCpy $INSTDIR $earlier_all
    ${ElseIf} ${IsNativeAMD64}
      StrCpy $INSTDIR "$PROGRAMFILES64\${NAME}"
    ${EndIf}
  ${ElseIf} $earlier_user != ""
    StrCpy $INSTDIR $earlier_user
  ${EndIf}
FunctionEnd

; SHELLEXECUTEINFOW: a 64-bit stub aligns the pointers after nShow and after
; dwHotKey to 8 bytes.
!if ${NSIS_PTR_SIZE} > 4
  !define SEI_PAD "i 0,"
  !define SEI_SKIP "i,"
!else
  !define SEI_PAD ""
  !define SEI_SKIP ""
!endif

; The switch with which the tests under wine, where every process is
; elevated, take the path of a standard user: the copy given it counts as
; one without administrator rights, and does not hand it on.
!define TEST_AS_STANDARD_USER "/TestAsStandardUser"

!macro elevation_functions un
; $R0: a program, $R1: its command line. Starts it with administrator rights
; (the UAC prompt) and waits for it: $0 is its exit status, "" when it did
; not start (elevation refused or failed). ExecShellWait would wait too, but
; gives no exit status: the copy that started it would end with NSIS's 2,
; "nothing installed", whatever the elevated one did.
Function ${un}run_as_administrator
  Push $1
  Push $2
  StrCpy $0 ""
  ; SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI,
  ; SW_SHOWNORMAL
  System::Call '*(&l4, i 0x540, p $HWNDPARENT, w "runas", w R0, w R1, p 0, i 1, ${SEI_PAD} p 0, p 0, p 0, p 0, i 0, ${SEI_PAD} p 0, p 0) p .r1'
  System::Call 'shell32::ShellExecuteExW(p r1) i .r2'
  ${If} $2 <> 0
    System::Call '*$1(i, i, p, p, p, p, p, i, ${SEI_SKIP} p, p, p, p, i, ${SEI_SKIP} p, p .r2)'
    ${If} $2 <> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i -1) i'
      System::Call 'kernel32::GetExitCodeProcess(p r2, *i .r0) i'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
  ${EndIf}
  System::Free $1
  Pop $2
  Pop $1
FunctionEnd

; Out: $elevated, 1 when the installer may write for all users (MultiUser's
; Admin or Power: elevated, under UAC); $R9, the command line without the
; tests' switch.
Function ${un}rights
  UserInfo::GetAccountType
  Pop $0
  StrCpy $elevated 0
  ${If} $0 == "Admin"
  ${OrIf} $0 == "Power"
    StrCpy $elevated 1
  ${EndIf}
  ${${un}GetParameters} $R9
  ClearErrors
  ${${un}GetOptions} $R9 "${TEST_AS_STANDARD_USER}" $0
  ${IfNot} ${Errors}
    StrCpy $elevated 0
    ${${un}WordReplace} $R9 "${TEST_AS_STANDARD_USER}" "" "+" $R9
  ${EndIf}
FunctionEnd
!macroend
!insertmacro elevation_functions ""
!insertmacro elevation_functions "un."

; Starts this installer again with administrator rights and the same
; command line, waits for it and ends with its exit status. The copy carries
; /Elevated: when it still has no rights (UAC off, a standard account), it
; says so and stops with exit status 2 instead of asking again, and again.
Function run_elevated
  ${StrStr} $1 $R9 "/Elevated"
  ${If} $1 != ""
    MessageBox MB_OK|MB_ICONSTOP "以管理员身份重新启动的安装程序仍然没有管理员权限，什么也没有安装。" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  StrCpy $R1 "$R9 /Elevated"
  ; NSIS takes /D= off the command line it hands on; it must come last
  ${If} $given_folder != ""
    StrCpy $R1 "$R1 /D=$given_folder"
  ${EndIf}
  StrCpy $R0 $EXEPATH
  Call run_as_administrator
  ${If} $0 == ""
    MessageBox MB_OK|MB_ICONSTOP "为本机所有用户安装或升级 ${NAME} 需要管理员权限。没有得到权限，什么也没有安装。" /SD IDOK
    StrCpy $0 2
  ${EndIf}
  SetErrorLevel $0
  Quit
FunctionEnd

Function .onInit
  !insertmacro registry_view
  ; a folder given with /D= wins (without it, $INSTDIR is InstallDir's here)
  StrCpy $given_folder $INSTDIR
  ${If} $INSTDIR == "$PROGRAMFILES64\${NAME}"
    StrCpy $given_folder ""
  ${EndIf}
  Call rights
  Call find_earlier_installs
  Call select_architecture
  StrCpy $R8 $R9
  ${StrStr} $R7 $R8 "/AllUsers"
  ${StrStr} $R6 $R8 "/CurrentUser"
  ; All users concern an unelevated run when it is asked for them, or when
  ; there is an install for all users to upgrade.
  ${If} $elevated != 1
    ${If} $R7 != ""
      Call run_elevated
    ${ElseIf} $earlier_all != ""
      ${If} $R6 != ""
        ; a copy for this user beside it would make two programs
        MessageBox MB_OK|MB_ICONSTOP "本机已经为所有用户安装了 ${NAME}。要改为只为你自己安装，需要先移除那一份，这要用管理员权限：请以管理员身份运行本安装程序。" /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
      Call run_elevated
    ${EndIf}
  ${EndIf}
  !insertmacro MULTIUSER_INIT
  ${If} $R7$R6 == ""
    ${If} $earlier_all != ""
      Call MultiUser.InstallMode.AllUsers
    ${ElseIf} $earlier_user != ""
      Call MultiUser.InstallMode.CurrentUser
    ${EndIf}
  ${EndIf}
  ${If} $given_folder != ""
    StrCpy $INSTDIR $given_folder
  ${EndIf}
  ; a silent run has no folder page to say it on
  ${If} ${Silent}
    Call folder_acceptable
    ${If} $0 != 1
      !insertmacro refuse_folder
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro registry_view
  ; An all-users install is removed with administrator rights: the uninstall
  ; entry's command asks for them when it runs without, once (/Elevated, as
  ; the installer's).
  Call un.rights
  StrCpy $1 $R9
  ${UnStrStr} $2 $1 "/AllUsers"
  ${UnStrStr} $3 $1 "/CurrentUser"
  ${If} $2 != ""
  ${AndIf} $elevated != 1
    ${UnStrStr} $4 $1 "/Elevated"
    ${If} $4 != ""
      MessageBox MB_OK|MB_ICONSTOP "以管理员身份重新启动的卸载程序仍然没有管理员权限，什么也没有卸载。" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    ; This copy runs from %TEMP% (or in place, with _?=): the elevated one is
    ; the same file, in place too, so that it ends only when the uninstall
    ; is done, and can still delete the installed uninstall.exe.
    StrCpy $R0 $EXEPATH
    StrCpy $R1 "$1 /Elevated _?=$INSTDIR"
    Call un.run_as_administrator
    ${If} $0 == ""
      MessageBox MB_OK|MB_ICONSTOP "卸载为本机所有用户安装的 ${NAME} 需要管理员权限。没有得到权限，什么也没有卸载。" /SD IDOK
      StrCpy $0 2
    ${EndIf}
    SetErrorLevel $0
    Quit
  ${EndIf}
  !insertmacro MULTIUSER_UNINIT
  ; Started without either switch (by hand, or by a script that did not read
  ; UninstallString): the mode whose entry names this folder.
  ${If} $2$3 == ""
    ReadRegStr $4 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $4 == $INSTDIR
      Call un.MultiUser.InstallMode.CurrentUser
    ${EndIf}
  ${EndIf}
  StrCpy $md_folder $INSTDIR
  StrCpy $md_per_user 0
  ${If} $MultiUser.InstallMode == CurrentUser
    StrCpy $md_per_user 1
  ${EndIf}
  Call un.may_delete_in
  ${If} $may_delete != 1
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR 不在 Program Files 或你自己的用户文件夹里，普通用户也能写入：以管理员身份运行时不从那里删除文件。什么也没有卸载。" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; ---- What a user sees ----
Var finish_text
!define MUI_ICON "..\icons\install_apks.ico"
!define MUI_UNICON "..\icons\install_apks.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDEBAR}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDEBAR}"
BrandingText "${NAME} ${VERSION}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE folder_page_leave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE finish_page_text
!define MUI_PAGE_CUSTOMFUNCTION_SHOW finish_page_layout
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "$finish_text"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION start_program
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; ---- The finish page: adb, and the first start ----

; Whether adb.exe is in one of the folders on PATH, the only place where the
; program looks for it.
!macro adb_on_path result
  StrCpy ${result} 0
  System::Alloc 65536
  Pop $R0
  System::Call 'kernel32::GetEnvironmentVariableW(w "PATH", p R0, i 32768) i .R1'
  ${If} $R1 <> 0
    System::Call 'kernel32::SearchPathW(p R0, w "adb.exe", p 0, i ${NSIS_MAX_STRLEN}, w .R2, p 0) i .R1'
    ${If} $R1 <> 0
      StrCpy ${result} 1
    ${EndIf}
  ${EndIf}
  System::Free $R0
!macroend

; The hint in short lines, the folder's path on a line of its own so that it
; is not broken at its backslash.
Function finish_page_text
  StrCpy $finish_text "$(MUI_TEXT_FINISH_INFO_TEXT)"
  !insertmacro adb_on_path $0
  ${If} $0 = 0
    StrCpy $finish_text "$finish_text$\r$\n$\r$\n\
      注意：PATH 中没有找到 adb.exe，本程序要用它来安装 APK。$\r$\n\
      请下载 Google 的“SDK Platform-Tools”并解压，例如到$\r$\n\
      C:\platform-tools$\r$\n\
      再把这个文件夹加入用户变量 Path（设置 → 系统 → 关于 → 高级系统设置 → 环境变量），\
      然后重新启动本程序。"
  ${EndIf}
  Call kept_entries_text
FunctionEnd

; An entry under our key that names another folder, which the installer
; left (replace_earlier): it is listed beside ours, often under the same
; name, and its command runs whatever uninstall.exe that folder holds. The
; finish page says so; the details list, which says it too, is left at
; 下一步.
!macro kept_entry root
  ReadRegStr $1 ${root} "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $2 ${root} "${UNINSTALL_KEY}" "DisplayName"
  ${If} $2 != ""
  ${AndIf} $1 != $INSTDIR
    StrCpy $finish_text "$finish_text$\r$\n$\r$\n\
      注意：“应用”列表里另有一项“$2”，$\r$\n\
      它指向的文件夹$\r$\n\
      $1$\r$\n\
      里没有本程序，安装程序没有改动它。请不要用它卸载；本程序的一项是“$3”。"
  ${EndIf}
!macroend

Function kept_entries_text
  StrCpy $3 "${DISPLAY_NAME_USER}"
  ${If} $MultiUser.InstallMode == AllUsers
    StrCpy $3 "${DISPLAY_NAME_ALL}"
  ${EndIf}
  ; HKLM's two views on 64-bit Windows, the one elsewhere (a 64-bit stub
  ; runs only on the first)
  !if ${NSIS_PTR_SIZE} > 4
    StrCpy $4 1
  !else
    StrCpy $4 0
    ${IfThen} ${RunningX64} ${|} StrCpy $4 1 ${|}
  !endif
  ${If} $4 = 1
    SetRegView 64
    !insertmacro kept_entry HKLM
    SetRegView 32
  ${EndIf}
  !insertmacro kept_entry HKLM
  ; one key in both views
  !insertmacro kept_entry HKCU
  !insertmacro registry_view
FunctionEnd

; MUI's largest text box on a page with a check box holds 60 dialog units,
; seven lines, and the hint takes more: the text gets the page's height down
; to the check box, which moves to the page's foot (the page is 193 units
; high, its image's height). Dialog units are the installer window's, as
; nsDialogs counts them; they grow with the dialog's font, and so with the
; DPI.
!macro place_in_dialog_units control left top width height
  !define /math place_right ${left} + ${width}
  !define /math place_bottom ${top} + ${height}
  System::Call '*(i ${left}, i ${top}, i ${place_right}, i ${place_bottom}) p .R0'
  !undef place_right
  !undef place_bottom
  System::Call 'user32::MapDialogRect(p $HWNDPARENT, p R0)'
  System::Call '*$R0(i .R1, i .R2, i .R3, i .R4)'
  System::Free $R0
  IntOp $R3 $R3 - $R1
  IntOp $R4 $R4 - $R2
  System::Call 'user32::SetWindowPos(p ${control}, p 0, i R1, i R2, i R3, i R4, i 0x14)'
!macroend

Function finish_page_layout
  !insertmacro place_in_dialog_units $mui.FinishPage.Text 120 45 195 125
  !insertmacro place_in_dialog_units $mui.FinishPage.Run 120 175 195 10
FunctionEnd

; An installer that runs as administrator would start the program elevated,
; and Explorer cannot drop files on an elevated window. Then the shell, which
; runs as the user who logged in, starts it, the documented way: its own
; ShellExecute, reached from the desktop's folder view (IShellWindows, the
; desktop's IShellBrowser and IShellView, IShellFolderViewDual,
; IShellDispatch2). Where that fails (no shell that offers it), Explorer is
; asked to start it, which it does as the user but by behaviour it does not
; document, and which splits a folder name at commas.
!define CLSID_ShellWindows {9BA05972-F6A8-11CF-A442-00A0C90A8F39}
!define IID_IShellWindows {85CB6900-4D95-11CF-960C-0080C7F4EE85}
!define IID_IServiceProvider {6D5140C1-7436-11CE-8034-00AA006009FA}
!define SID_STopLevelBrowser {4C96BE40-915C-11CF-99D3-00AA004AE837}
!define IID_IShellBrowser {000214E2-0000-0000-C000-000000000046}
!define IID_IDispatch {00020400-0000-0000-C000-000000000046}
!define IID_IShellFolderViewDual {E7A1AF80-4D96-11CF-960C-0080C7F4EE85}
!define IID_IShellDispatch2 {A4C6892C-3BA9-11D2-9DEA-00C04FB16162}

; One step of the way to the shell's ShellExecute, taken while every step
; before it succeeded (its HRESULT, in $R9, is S_OK).
!macro shell_step call
  ${If} $R9 = 0
    System::Call '${call} i .R9'
  ${EndIf}
!macroend
!macro shell_release interface
  ${If} ${interface} != 0
    System::Call '${interface}->2()'
  ${EndIf}
!macroend

; $0: 1 when the shell started the program.
Function start_as_desktop_user
  StrCpy $0 0
  StrCpy $R9 0
  StrCpy $R0 0
  StrCpy $R1 0
  StrCpy $R2 0
  StrCpy $R3 0
  StrCpy $R4 0
  StrCpy $R5 0
  StrCpy $R6 0
  StrCpy $R7 0
  ; VARIANTs, 24 bytes (a 64-bit one's size): CSIDL_DESKTOP (VT_I4, 0), empty
  System::Call '*(i 3, i 0, i 0, i 0, i 0, i 0) p .r1'
  System::Call '*(i 0, i 0, i 0, i 0, i 0, i 0) p .r2'
  System::Call 'oleaut32::SysAllocString(w "$INSTDIR\install_apks.exe") p .r3'
  !insertmacro shell_step 'ole32::CoCreateInstance(g "${CLSID_ShellWindows}", p 0, i 0x17, g "${IID_IShellWindows}", *p .R0)'
  ; FindWindowSW(CSIDL_DESKTOP, empty, SWC_DESKTOP, hwnd, SWFO_NEEDDISPATCH, dispatch): S_FALSE when none
  !insertmacro shell_step '$R0->15(p r1, p r2, i 8, *i .r4, i 1, *p .R1)'
  !insertmacro shell_step '$R1->0(g "${IID_IServiceProvider}", *p .R2)'
  !insertmacro shell_step '$R2->3(g "${SID_STopLevelBrowser}", g "${IID_IShellBrowser}", *p .R3)'
  !insertmacro shell_step '$R3->15(*p .R4)'
  ; GetItemObject(SVGIO_BACKGROUND): the view's automation object
  !insertmacro shell_step '$R4->15(i 0, g "${IID_IDispatch}", *p .R5)'
  !insertmacro shell_step '$R5->0(g "${IID_IShellFolderViewDual}", *p .R6)'
  ; get_Application: the shell's IShellDispatch
  !insertmacro shell_step '$R6->7(*p .r5)'
  ${If} $R9 = 0
    !insertmacro shell_step '$5->0(g "${IID_IShellDispatch2}", *p .R7)'
    !insertmacro shell_release $5
  ${EndIf}
  ; ShellExecute(file, args, dir, verb, show): the VARIANTs, all empty, go by
  ; value, on the stack for a 32-bit call, by the address of a copy for a
  ; 64-bit one
  !if ${NSIS_PTR_SIZE} > 4
    !insertmacro shell_step '$R7->31(p r3, p r2, p r2, p r2, p r2)'
  !else
    !insertmacro shell_step '$R7->31(p r3, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0)'
  !endif
  ${If} $R9 = 0
    StrCpy $0 1
  ${EndIf}
  !insertmacro shell_release $R7
  !insertmacro shell_release $R6
  !insertmacro shell_release $R5
  !insertmacro shell_release $R4
  !insertmacro shell_release $R3
  !insertmacro shell_release $R2
  !insertmacro shell_release $R1
  !insertmacro shell_release $R0
  System::Call 'oleaut32::SysFreeString(p r3)'
  System::Free $1
  System::Free $2
FunctionEnd

; Windows lets a process take the foreground when the foreground process
; started it; the shell, which starts the program for an elevated installer,
; is not that process, and the program would open behind the installer's
; window. The installer, in the foreground at its last click, hands the
; right on.
Function start_program
  ; ASFW_ANY
  System::Call 'user32::AllowSetForegroundWindow(i -1) i'
  ${If} $elevated == 1
    Call start_as_desktop_user
    ${If} $0 != 1
      Exec '"$WINDIR\explorer.exe" "$INSTDIR\install_apks.exe"'
    ${EndIf}
  ${Else}
    Exec '"$INSTDIR\install_apks.exe"'
  ${EndIf}
FunctionEnd

; ---- Installing and uninstalling ----
Section "-earlier installs"
  !insertmacro replace_earlier HKLM 64 all 0
  !insertmacro replace_earlier HKLM 32 all 0
  !insertmacro replace_earlier HKCU 64 current 1
  !insertmacro registry_view
  ${If} $MultiUser.InstallMode == AllUsers
    SetShellVarContext all
    StrCpy $md_per_user 0
  ${Else}
    SetShellVarContext current
    StrCpy $md_per_user 1
  ${EndIf}
  ; the chosen folder: an install of ours that no entry names (a portable
  ; copy, an entry lost) loses the files no release ships any more too
  StrCpy $ours_folder $INSTDIR
  Call is_ours
  StrCpy $md_folder $INSTDIR
  Call may_delete_in
  ${If} $ours == 1
  ${AndIf} $may_delete == 1
    StrCpy $removal_root $INSTDIR
    Call remove_listed
  ${EndIf}
SectionEnd

; One section for each build; .onInit selects the one for this system only,
; so that the folder page asks for the space of one program.
Section "-64-bit program" program64
  SetOutPath "$INSTDIR"
  File /r "${STAGE64}\*"
SectionEnd

Section "-32-bit program" program32
  SetOutPath "$INSTDIR"
  File /r "${STAGE32}\*"
SectionEnd

Function select_architecture
  ${If} ${IsNativeAMD64}
    SectionSetFlags ${program32} 0
  ${Else}
    SectionSetFlags ${program64} 0
  ${EndIf}
FunctionEnd

Section "-shortcuts and uninstall entry"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\install_apks.exe"
  CreateShortCut "$DESKTOP\${NAME}.lnk" "$INSTDIR\install_apks.exe"
  ; HKLM for all users, HKCU for one: MultiUser's choice
  ; The mode in the name tells this entry apart from one named like it that
  ; the installer left (see replace_earlier), which runs another program's
  ; uninstaller.
  ${If} $MultiUser.InstallMode == AllUsers
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME_ALL}"
  ${Else}
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME_USER}"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "砚舟"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\install_apks.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; the size that Programs and Features shows, in KiB: the files installed,
  ; not what the user keeps beside them (and no English line of GetSize's)
  ${If} ${IsNativeAMD64}
    SectionGetSize ${program64} $0
  ${Else}
    SectionGetSize ${program32} $0
  ${EndIf}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The files that some release installed, by name, and the folders that
; leaves empty: what the user put beside the program or into lib\ stays.
Section "Uninstall"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"
  StrCpy $removal_root $INSTDIR
  Call un.remove_listed
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
