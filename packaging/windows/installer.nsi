; The Windows installer: the portable folder's files, a Start menu and a
; desktop shortcut with the program's Chinese name, and an uninstaller
; registered with Windows. One 32-bit installer for 32-bit and 64-bit Windows:
; it carries both builds and installs the one that matches the system.
;   makensis -INPUTCHARSET UTF8 -DVERSION=2.0 -DSTAGE64=<folder> -DSTAGE32=<folder>
;            -DSIDEBAR=<image.bmp> -DOUTFILE=<setup.exe> installer.nsi
;            [-DSTUB64]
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
!include "LogicLib.nsh"
!include "x64.nsh"

!define NAME "砚舟apk批量安装器"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\install_apks"

Name "${NAME}"
OutFile "${OUTFILE}"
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

; 1 when the installer may write for all users (MultiUser's Admin or Power:
; elevated, under UAC)
Var elevated
; The folders of earlier installs, "" where there is none: for all users,
; and for the user the installer runs as.
Var earlier_all
Var earlier_user

; The registry as the installed program's own architecture sees it, so that
; an all-users entry lands where 64-bit Windows lists 64-bit programs.
!macro registry_view
  ${If} ${IsNativeAMD64}
    SetRegView 64
  ${Else}
    SetRegView default
  ${EndIf}
!macroend

; ---- Earlier installs ----
; Every release registered itself under UNINSTALL_KEY: for all users in HKLM
; (the first releases with a 64-bit stub, into the 64-bit view; a 32-bit stub
; writes into the 32-bit view unless told otherwise), for one user in HKCU.
; All four places are read, so that whatever the way in, one program is left:
; an earlier install in the folder being installed to is upgraded in place,
; every other is removed.
!macro earlier_install root view result
  SetRegView ${view}
  ${If} ${result} == ""
    ReadRegStr ${result} ${root} "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
!macroend

Function find_earlier_installs
  StrCpy $earlier_all ""
  StrCpy $earlier_user ""
  !insertmacro earlier_install HKLM 64 $earlier_all
  !insertmacro earlier_install HKLM 32 $earlier_all
  !insertmacro earlier_install HKCU 64 $earlier_user
  !insertmacro earlier_install HKCU 32 $earlier_user
  !insertmacro registry_view
FunctionEnd

; Every file that any release installed into its folder (zlib1.dll until
; zlib went into tcl86.dll, the whole of Tcl's and Tk's library until it was
; made lean), and nothing else, so that nothing of the user's goes with it.
; Only in a folder that holds the program.
!macro remove_program_files folder
  ${If} ${FileExists} "${folder}\install_apks.exe"
  ${OrIf} ${FileExists} "${folder}\uninstall.exe"
    Delete "${folder}\install_apks.exe"
    Delete "${folder}\tcl86.dll"
    Delete "${folder}\tk86.dll"
    Delete "${folder}\zlib1.dll"
    RMDir /r "${folder}\lib"
    RMDir /r "${folder}\licenses"
  ${EndIf}
!macroend

; The earlier install registered under ROOT in VIEW: its files (the folder
; too, unless it is the one being installed to), its shortcuts and its entry.
!macro replace_earlier root view context
  SetRegView ${view}
  ReadRegStr $0 ${root} "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    !insertmacro remove_program_files $0
    ${If} $0 != $INSTDIR
      Delete "$0\uninstall.exe"
      RMDir "$0"
    ${EndIf}
    SetShellVarContext ${context}
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$DESKTOP\${NAME}.lnk"
    DeleteRegKey ${root} "${UNINSTALL_KEY}"
  ${EndIf}
!macroend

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

; Starts this installer again with administrator rights (the UAC prompt) and
; the same command line, and waits for it.
Function run_elevated
  ${GetParameters} $0
  ClearErrors
  ExecShellWait "runas" "$EXEPATH" "$0"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "为本机所有用户安装或升级 ${NAME} 需要管理员权限。没有得到权限，什么也没有安装。" /SD IDOK
    SetErrorLevel 2
  ${EndIf}
  Quit
FunctionEnd

Function .onInit
  !insertmacro registry_view
  ; a folder given with /D= wins (there is no InstallDir, so without /D= it
  ; is empty here)
  StrCpy $R9 $INSTDIR
  Call find_earlier_installs
  Call select_architecture
  UserInfo::GetAccountType
  Pop $0
  StrCpy $elevated 0
  ${If} $0 == "Admin"
  ${OrIf} $0 == "Power"
    StrCpy $elevated 1
  ${EndIf}
  ${GetParameters} $R8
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
  ${If} $R9 != ""
    StrCpy $INSTDIR $R9
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro registry_view
  ; An all-users install is removed with administrator rights: the uninstall
  ; entry's command asks for them when it runs without.
  UserInfo::GetAccountType
  Pop $0
  ${un.GetParameters} $1
  ${UnStrStr} $2 $1 "/AllUsers"
  ${UnStrStr} $3 $1 "/CurrentUser"
  ${If} $2 != ""
  ${AndIf} $0 != "Admin"
  ${AndIf} $0 != "Power"
    ExecShell "runas" "$INSTDIR\uninstall.exe" "$1"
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

Function start_program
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
  !insertmacro replace_earlier HKLM 64 all
  !insertmacro replace_earlier HKLM 32 all
  !insertmacro replace_earlier HKCU 64 current
  !insertmacro replace_earlier HKCU 32 current
  !insertmacro registry_view
  ${If} $MultiUser.InstallMode == AllUsers
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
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
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "砚舟"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\install_apks.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; the size that Programs and Features shows, in KiB
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"
  !insertmacro remove_program_files $INSTDIR
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
