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

; ---- For whom: the current user, unless asked otherwise ----
; Per user by default, the way current Windows tools install: into
; %LOCALAPPDATA%\Programs, with the uninstall entry and the shortcuts of the
; user, and no UAC prompt. For all users only when the installer was started
; as administrator: then its first page offers the choice, or /AllUsers on the
; command line makes it.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "${NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_FUNCTION all_users_folder
!include "MultiUser.nsh"
; MultiUser's Highest asks every administrator for elevation before the first
; page; the installer starts with the user's own rights instead, and an
; elevated one is the user's choice.
RequestExecutionLevel user

; The 64-bit program goes under the 64-bit Program Files, which this 32-bit
; installer has to name itself.
Function all_users_folder
  ${If} ${IsNativeAMD64}
  ${AndIf} $INSTDIR == "$PROGRAMFILES\${NAME}"
    StrCpy $INSTDIR "$PROGRAMFILES64\${NAME}"
  ${EndIf}
FunctionEnd

; The registry as the installed program's own architecture sees it, so that
; an all-users entry lands where 64-bit Windows lists 64-bit programs.
!macro registry_view
  ${If} ${IsNativeAMD64}
    SetRegView 64
  ${EndIf}
!macroend

Function .onInit
  !insertmacro registry_view
  ; MultiUser sets the folder for the mode; one given with /D= wins (there is
  ; no InstallDir, so without /D= it is empty here).
  StrCpy $R9 $INSTDIR
  !insertmacro MULTIUSER_INIT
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
  ${If} $2 != ""
  ${AndIf} $0 != "Admin"
  ${AndIf} $0 != "Power"
    ExecShell "runas" "$INSTDIR\uninstall.exe" "$1"
    Quit
  ${EndIf}
  !insertmacro MULTIUSER_UNINIT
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

Function finish_page_text
  StrCpy $finish_text "$(MUI_TEXT_FINISH_INFO_TEXT)"
  !insertmacro adb_on_path $0
  ${If} $0 = 0
    StrCpy $finish_text "$finish_text$\r$\n$\r$\n\
      注意：PATH 中没有找到 adb.exe，本程序要用它来安装 APK。$\r$\n\
      请下载 Google 的“SDK Platform-Tools”并解压（例如到 C:\platform-tools），\
      然后在“设置 → 系统 → 关于 → 高级系统设置 → 环境变量”中，\
      把该文件夹加入用户变量 Path，再重新启动本程序。"
  ${EndIf}
FunctionEnd

; An installer that runs as administrator would start the program elevated,
; and Explorer cannot drop files on an elevated window. Then Explorer, which
; runs as the user who logged in, starts it.
Function start_program
  ${If} $MultiUser.Privileges == "Admin"
  ${OrIf} $MultiUser.Privileges == "Power"
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\install_apks.exe"'
  ${Else}
    Exec '"$INSTDIR\install_apks.exe"'
  ${EndIf}
FunctionEnd

; ---- Installing and uninstalling ----
Section
  SetOutPath "$INSTDIR"
  ${If} ${IsNativeAMD64}
    File /r "${STAGE64}\*"
  ${Else}
    File /r "${STAGE32}\*"
  ${EndIf}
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
  ; only what the installer put there
  Delete "$INSTDIR\install_apks.exe"
  Delete "$INSTDIR\tcl86.dll"
  Delete "$INSTDIR\tk86.dll"
  RMDir /r "$INSTDIR\lib"
  RMDir /r "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
