; The Windows installer: the portable folder's files under Program Files, a
; Start menu and a desktop shortcut with the program's Chinese name, and an
; uninstaller registered with Windows.
;   makensis -INPUTCHARSET UTF8 -DVERSION=2.0 -DSTAGE=<folder> -DOUTFILE=<setup.exe> installer.nsi
; 64-bit and Unicode, like the program
Target amd64-unicode

; Signing: build.sh names its signing script when the maker gives a
; certificate. The uninstaller is signed before it is packed into the
; installer, the installer once it is made.
!ifdef SIGN_SCRIPT
!uninstfinalize '"${SIGN_SCRIPT}" "%1"'
!finalize '"${SIGN_SCRIPT}" "%1"'
!endif
!include "MUI2.nsh"
!include "FileFunc.nsh"

!define NAME "砚舟apk批量安装器"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\install_apks"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "砚舟"
VIAddVersionKey /LANG=2052 "LegalCopyright" "© 2026 砚舟"

; the program's icon on the installer and the uninstaller (makensis runs in
; this file's folder)
!define MUI_ICON "..\icons\install_apks.ico"
!define MUI_UNICON "..\icons\install_apks.ico"

!define MUI_FINISHPAGE_RUN "$INSTDIR\install_apks.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\install_apks.exe"
  CreateShortCut "$DESKTOP\${NAME}.lnk" "$INSTDIR\install_apks.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "砚舟"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\install_apks.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; the size that Programs and Features shows, in KiB
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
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
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
