#!/bin/sh
# Builds tkdnd from its source archive into a folder of the build, for the
# drop tests against a tkdnd other than the system's; never into the
# system's Tcl folders.
# Usage: build_tkdnd.sh ARCHIVE SHA256 FOLDER  (-> FOLDER/root/usr/lib/tkdnd<version>)
set -eu
archive=$1 sha256=$2 folder=$3

echo "$sha256  $archive" | sha256sum -c --quiet - || {
  echo "build_tkdnd.sh: $archive is not the archive that third_party/README.md names" >&2
  exit 1
}
rm -rf "$folder/src" "$folder/root"
mkdir -p "$folder/src"
tar xzf "$archive" -C "$folder/src" --strip-components=1
cd "$folder/src"
./configure --with-tcl=/usr/lib/tcl8.6 --with-tk=/usr/lib/tk8.6 >configure.log 2>&1 || {
  cat configure.log >&2
  exit 1
}
make -j2 >make.log 2>&1 || {
  cat make.log >&2
  exit 1
}
make install DESTDIR="$folder/root" >install.log 2>&1 || {
  cat install.log >&2
  exit 1
}
