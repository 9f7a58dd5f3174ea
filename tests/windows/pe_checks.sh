# The Windows files checked as files, for the build that wine64 cannot run
# (the 32-bit one) as for the other: each executable's machine type, the DLLs
# it imports (all of them in Windows 7 SP1, no api-ms-win-* sets), the
# program's Windows version fields, and the installer: a 32-bit stub that runs
# on every Windows, asks for no elevation, and carries both programs.
# Sourced by package_test.sh, which sets stage, stage32 and setup.

machine() { objdump -f "$1" | sed -n 's/.*file format //p'; }
all_of_machine() {  # all_of_machine FOLDER FORMAT
  local f bad=0
  while IFS= read -r -d '' f; do
    [ "$(machine "$f")" = "$2" ] || { echo "$f: $(machine "$f")"; bad=1; }
  done < <(find "$1" \( -name '*.exe' -o -name '*.dll' \) -print0)
  return $bad
}
# What Windows 7 SP1 has for every program, and the DLLs shipped beside it.
windows7_dlls=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll
  netapi32.dll ole32.dll oleaut32.dll shell32.dll user32.dll userenv.dll ws2_32.dll
  tcl86.dll tk86.dll zlib1.dll "
windows7_dlls=" $(echo $windows7_dlls) "
imports_in_windows7() {  # imports_in_windows7 FOLDER
  local f dll bad=0
  while IFS= read -r -d '' f; do
    for dll in $(objdump -p "$f" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z'); do
      [[ $windows7_dlls == *" $dll "* ]] || { echo "$f imports $dll"; bad=1; }
    done
  done < <(find "$1" \( -name '*.exe' -o -name '*.dll' \) -print0)
  return $bad
}
windows7_headers() {  # windows7_headers EXE: GUI program, OS and subsystem 6.1
  local headers
  headers=$(objdump -p "$1")
  for field in "MajorOSystemVersion	6" "MinorOSystemVersion	1" "MajorSubsystemVersion	6" \
      "MinorSubsystemVersion	1" "Subsystem		00000002	(Windows GUI)"; do
    grep -qxF -- "$field" <<<"$headers" || { echo "no $field"; return 1; }
  done
}
as_invoker() { wrestool -x --raw -t24 "$1" | grep -q 'level="asInvoker"'; }
# Both programs, byte for byte as staged, are inside the installer.
carries_both() {
  local unpacked=$WINEPREFIX/drive_c/setup-contents
  rm -rf "$unpacked"
  # -aou: the second install_apks.exe gets a name of its own
  7zz x -aou -o"$unpacked" "$setup" install_apks.exe install_apks_1.exe >/dev/null 2>&1
  local found=0 f
  for f in "$unpacked"/install_apks*.exe; do
    if cmp -s "$f" "$stage/install_apks.exe"; then found=$((found | 1))
    elif cmp -s "$f" "$stage32/install_apks.exe"; then found=$((found | 2)); fi
  done
  rm -rf "$unpacked"
  [ "$found" -eq 3 ] || { echo "found: $found (1: 64-bit, 2: 32-bit)"; return 1; }
}
check "64-bit folder: every executable and DLL is x86-64" all_of_machine "$stage" pei-x86-64
check "32-bit folder: every executable and DLL is i386" all_of_machine "$stage32" pei-i386
check "64-bit folder: imports only DLLs of Windows 7 SP1 and its own" imports_in_windows7 "$stage"
check "32-bit folder: imports only DLLs of Windows 7 SP1 and its own" imports_in_windows7 "$stage32"
check "64-bit program: a GUI program for Windows 6.1 (7 SP1) and later" windows7_headers "$stage/install_apks.exe"
check "32-bit program: a GUI program for Windows 6.1 (7 SP1) and later" windows7_headers "$stage32/install_apks.exe"
check "installer: a 32-bit stub, which every Windows runs" test "$(machine "$setup")" = pei-i386
check "installer: asks for no elevation (asInvoker)" as_invoker "$setup"
check "installer: carries the 64-bit and the 32-bit program" carries_both
