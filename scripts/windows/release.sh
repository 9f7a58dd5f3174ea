# What makes a built Windows folder a release, one function per step, each
# taking the folder (and the compiler's host triplet where it matters), so
# that every architecture's folder goes through the same steps. Sourced by
# build.sh.

release_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# release_lean FOLDER: keeps under lib\ only the files that
# packaging/windows/runtime-files.txt lists: what the program was measured to
# open. Tcl's time zones, tcltest, http, Tk's demos and images go.
release_lean() {
  local folder=$1 file keep pattern
  local patterns=()
  while read -r pattern; do
    [[ -z $pattern || $pattern == \#* ]] || patterns+=("$pattern")
  done <"$release_dir/packaging/windows/runtime-files.txt"
  while IFS= read -r -d '' file; do
    file=${file#"$folder"/}
    keep=
    for pattern in "${patterns[@]}"; do
      # shellcheck disable=SC2053  # the pattern is a glob on purpose
      if [[ $file == $pattern ]]; then keep=1; break; fi
    done
    [ -n "$keep" ] || rm -f "$folder/$file"
  done < <(find "$folder/lib" -type f -print0)
  find "$folder/lib" -depth -type d -empty -delete
}

# release_strip FOLDER HOST: no symbols or debug sections in any executable
# or DLL. --strip-all: --strip-unneeded leaves a DLL's import symbols.
release_strip() {
  local folder=$1 host=$2
  find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -exec "$host-strip" --strip-all {} +
}

# release_licenses FOLDER TCLTK: licenses\ with the notices of every
# part from others that the folder holds: Tcl and Tk (their DLLs and
# scripts), zlib (inside tcl86.dll), MinGW-w64's runtime and winpthreads and
# GCC's runtime libraries (linked into the program).
release_licenses() {
  local folder=$1 tcltk=$2
  local out=$folder/licenses gcc_copyright=/usr/share/doc/gcc-mingw-w64-base/copyright
  rm -rf "$out"
  mkdir -p "$out"
  cp "$tcltk/licenses/Tcl.txt" "$tcltk/licenses/Tk.txt" "$out/"
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$out/zlib.txt"
  cp /usr/share/doc/mingw-w64-common/copyright "$out/MinGW-w64.txt"
  {
    echo "install_apks.exe contains parts of GCC's runtime libraries (libstdc++ and"
    echo "libgcc), which are licensed under the GNU General Public License, version 3,"
    echo "with the GCC Runtime Library Exception, version 3.1, that follows; the"
    echo "GPL's text is at its end."
    echo
    sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/^requirements of the license of GCC\.$/p' "$gcc_copyright"
    echo
    echo
    cat /usr/share/common-licenses/GPL-3
  } >"$out/GCC-runtime.txt"
  grep -q '^requirements of the license of GCC\.$' "$out/GCC-runtime.txt" || {
    echo "release.sh: no GCC Runtime Library Exception in $gcc_copyright" >&2
    return 1
  }
  cp "$release_dir/packaging/windows/licenses-README.txt" "$out/README.txt"
}

# release_sign FILE...: signs them when the maker gave a certificate
# (scripts/windows/sign.sh says how).
release_sign() { "$release_dir/scripts/windows/sign.sh" "$@"; }

# release_sign_folder FOLDER: every executable and DLL in it.
release_sign_folder() {
  local files=()
  mapfile -d '' files < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
  release_sign "${files[@]}"
}

# release_installer SETUP VERSION STAGE64 STAGE32 SIDEBAR [MAKENSIS_ARGS...]:
# the installer of both folders, signed with the uninstaller inside it when
# the maker gave a certificate. makensis writes it under another name, which
# becomes SETUP only once makensis and both signatures have succeeded: after
# a failed signature makensis leaves behind the installer it made, unsigned
# or carrying an unsigned uninstaller. What the installer and the
# uninstaller remove, by name, is every file of the folders and of the lists
# of earlier releases (scripts/windows/installed-files.sh).
release_installer() {
  local setup=$1 version=$2 stage64=$3 stage32=$4 sidebar=$5 partial=$1.partial log
  local removals=$1.files.nsh
  rm -f "$setup" "$partial"
  if ! log=$("$release_dir/scripts/windows/installed-files.sh" "$removals" "$stage64" "$stage32" 2>&1 &&
      makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE64="$stage64" \
      -DSTAGE32="$stage32" -DSIDEBAR="$sidebar" -DOUTFILE="$partial" -DINSTALLED_FILES="$removals" \
      ${SIGN_PKCS12:+-DSIGN_SCRIPT="$release_dir/scripts/windows/sign.sh"} "${@:6}" \
      "$release_dir/packaging/windows/installer.nsi" 2>&1); then
    rm -f "$partial" "$removals"
    printf '%s\nrelease.sh: making or signing %s failed\n' "$log" "$setup" >&2
    return 1
  fi
  rm -f "$removals"
  mv "$partial" "$setup"
}

# release_zip PARENT NAME ZIP: the folder PARENT/NAME as a zip whose entries
# are sorted and dated SOURCE_DATE_EPOCH, with nothing else of the file
# system in it (scripts/windows/zip.tcl), so that one commit gives one zip.
release_zip() {
  local parent=$1 name=$2 zip=$3
  rm -f "$zip"
  (cd "$parent" && find "$name" -type f | LC_ALL=C sort |
    tclsh8.6 "$release_dir/scripts/windows/zip.tcl" "$zip" "$SOURCE_DATE_EPOCH")
}

# release_folder FOLDER HOST TCLTK: all the steps above, in order, and every
# file dated SOURCE_DATE_EPOCH (the installer keeps the files' times).
release_folder() {
  local folder=$1 host=$2 tcltk=$3
  [ "${APK_WIN_LEAN:-1}" = 0 ] || release_lean "$folder"
  release_strip "$folder" "$host"
  release_licenses "$folder" "$tcltk"
  release_sign_folder "$folder"
  find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
