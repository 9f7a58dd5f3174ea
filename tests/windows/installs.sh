# The installs under wine as Windows records them, for the package tests
# (sourced; WINEPREFIX and name set).

# wine's steps that may fail for a moment on a busy machine
wine_step() { "$(dirname "${BASH_SOURCE[0]}")/wine_step.sh" "$@" </dev/null; }
# A folder of wine's user as Windows names it: user_folder LOCALAPPDATA
user_folder() { wine_step wine cmd /c echo "%$1%" | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }

# The uninstall entry as regedit exports it from HIVE (HKEY_CURRENT_USER or
# HKEY_LOCAL_MACHINE), under SOFTWARE (by default Software; the 32-bit view
# of HKLM is Software\Wow6432Node): "Name"=value lines.
uninstall_entry() {
  local hive=$1 software=${2:-Software} export=$WINEPREFIX/drive_c/uninstall-entry.reg attempt
  rm -f "$export"
  # regedit's first run in a fresh prefix now and then ends without writing
  # the file; it is asked again
  for attempt in 1 2 3 4 5; do
    wine regedit /E 'C:\uninstall-entry.reg' \
      "$hive\\$software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\install_apks" \
      </dev/null >/dev/null 2>&1
    wineserver -w
    [ -s "$export" ] && break
    sleep 1
  done
  [ -s "$export" ] && iconv -f UTF-16 -t UTF-8 "$export" | tr -d '\r'
}
# An entry of ours: named for the program, with the mode it was installed for
# in brackets since the entries are told apart by it.
registered() { uninstall_entry "$@" | grep -qx "\"DisplayName\"=\"$name\(（.*）\)\?\""; }
not_registered() { ! registered "$@"; }
