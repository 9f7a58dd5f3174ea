#!/bin/bash
# Cross-builds Tcl/Tk 8.6 for Windows from Debian's source packages and
# installs it into a folder named after their versions, the architecture and
# the recipe, which later runs reuse. Prints that folder on its last line.
#   deps.sh [x86_64|i686]   64-bit (the default) or 32-bit Windows
#   APK_WIN_DEPS_DIR  where the builds are kept (default: build-win/deps)
set -euo pipefail
source "$(dirname "$0")/../apt.sh"

root=$(cd "$(dirname "$0")/../.." && pwd)
deps_dir=${APK_WIN_DEPS_DIR:-$root/build-win/deps}
arch=${1:-x86_64}
case $arch in
  x86_64|i686) ;;
  *) echo "deps.sh: no such architecture: $arch" >&2; exit 2 ;;
esac
host=$arch-w64-mingw32
# What this script does to the sources beyond the plain build, with the icon it
# gives Tk: a build made another way, or with another icon, is not reused.
# 3: Tk with our icon, Debian's zlib linked into tcl86.dll, hardened and
# stripped DLLs, their licences beside them.
recipe=3
tk_icon=$root/packaging/icons/install_apks.ico
recipe_key=r$recipe-$(sha256sum "$tk_icon" | cut -c1-8)

# Tk's windows take their default icon from the "tk" icon of tk86.dll, made
# from win/rc/tk.ico: ours, so that the main window, which sets none of its
# own, shows the program's icon in its title bar, the taskbar and Alt-Tab.
use_program_icon() {
  cp "$tk_icon" tk/win/rc/tk.ico
}
# Tcl's configure builds 32-bit unless told otherwise.
word_size_option() {
  if [ "$arch" = x86_64 ]; then echo --enable-64bit; fi
}

source_version() {
  # The candidate binary's version without a binNMU suffix is its source's.
  apt-cache policy "$1" | sed -n 's/^ *Candidate: //p' | sed 's/+b[0-9]*$//'
}
tcl_version=$(source_version tcl8.6)
tk_version=$(source_version tk8.6)
if [ -z "$tcl_version" ] || [ -z "$tk_version" ]; then
  echo "deps.sh: no tcl8.6/tk8.6 known to apt" >&2
  exit 1
fi
prefix=$deps_dir/tcltk-$tcl_version-$tk_version-$host-$recipe_key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$deps_dir/src-$host
# the source packages, fetched once for both architectures
downloads=$deps_dir/sources-$tcl_version-$tk_version
rm -rf "$work" "$prefix"
mkdir -p "$work"
fetch_sources() {

# Source packages need a deb-src entry; it is added for the download only.
sources=/etc/apt/sources.list.d/install-apks-deb-src.sources
restore_sources() {
  if [ -f "$sources" ]; then
    rm -f "$sources"
    apt_get update -q </dev/null >/dev/null || true
  fi
}
trap restore_sources EXIT
if [ "$(id -u)" -ne 0 ]; then
  echo "deps.sh: run as root the first time, to fetch the Tcl/Tk sources" >&2
  exit 1
fi
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types:[[:space:]]*deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$sources"
else
  sources=/etc/apt/sources.list.d/install-apks-deb-src.list
  sed -n 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$sources"
fi
echo "deps.sh: fetching tcl8.6 $tcl_version and tk8.6 $tk_version sources" >&2
apt_get update -q </dev/null >/dev/null
mkdir -p "$downloads.part"
(cd "$downloads.part" && apt_get source -q --download-only -o APT::Sandbox::User=root "tcl8.6=$tcl_version" "tk8.6=$tk_version" \
  </dev/null >/dev/null)
restore_sources
trap - EXIT
mv "$downloads.part" "$downloads"
}
[ -d "$downloads" ] || fetch_sources

# Only the upstream tarballs: Debian's patches are for its own Unix build.
cd "$work"
mkdir tcl tk
tar -xf "$downloads"/tcl8.6_"${tcl_version%-*}".orig.tar.* -C tcl --strip-components=1
tar -xf "$downloads"/tk8.6_"${tk_version%-*}".orig.tar.* -C tk --strip-components=1
use_program_icon

jobs=${APK_JOBS:-2}
build_type=$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)
# No build folder's path in the DLLs.
export CC="$host-gcc-posix -ffile-prefix-map=$work=tcltk"
# The DLLs must not need libgcc's; ASLR (with high entropy for 64-bit
# images) and NX for each.
LDFLAGS="-static-libgcc -Wl,--dynamicbase,--nxcompat"
case $host in x86_64-*) LDFLAGS+=",--high-entropy-va" ;; esac
export LDFLAGS
# configure && make && make install in DIR, quietly; the log is shown on failure.
build_in() {  # build_in NAME DIR CONFIGURE_ARGS...
  local name=$1 dir=$2 log=$deps_dir/build-$1-$host.log
  shift 2
  echo "deps.sh: building $name for $host" >&2
  if ! (cd "$dir" && ./configure --build="$build_type" --host=$host --enable-threads \
          $(word_size_option) --prefix="$prefix" "$@" && configured "$name" &&
          make -j"$jobs" && make install) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "deps.sh: building $name failed; see $log" >&2
    exit 1
  fi
}
# Tcl's Windows build links a zlib1.dll that comes prebuilt in its tarball.
# It gets Debian's MinGW zlib (kept up to date by Debian) linked into
# tcl86.dll instead: one DLL fewer to ship, harden and sign. Tk reaches zlib
# only through Tcl.
configured() {  # configured NAME: run in the configured folder
  [ "$1" = Tcl ] || return 0
  sed -i -e "s#'[^']*/\(libz\.dll\.a\|zdll\.lib\)'#'-l:libz.a'#" \
    -e 's|-I"${ZLIB_DIR_NATIVE}" ||' \
    -e 's|^SHARED_LIBRARIES[[:space:]]*=.*|SHARED_LIBRARIES = $(TCL_DLL_FILE)|' Makefile
  grep -q "^LIBS.*'-l:libz\.a'" Makefile && ! grep -q 'I"${ZLIB_DIR_NATIVE}"' Makefile
}
build_in Tcl tcl/win
build_in Tk tk/win --with-tcl="$work/tcl/win"
"$host-strip" --strip-all "$prefix"/bin/*.dll "$prefix"/bin/*.exe
# Their licences travel with the DLLs (scripts/windows/release.sh).
mkdir -p "$prefix/licenses"
cp "$work/tcl/license.terms" "$prefix/licenses/Tcl.txt"
cp "$work/tk/license.terms" "$prefix/licenses/Tk.txt"
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
