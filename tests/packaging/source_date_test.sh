#!/bin/bash
# The date that builds give their outputs (scripts/source-date.sh, which
# build.sh and cpack read): the caller's SOURCE_DATE_EPOCH, else the last
# commit's time, else, in a source archive without git's history, the
# changelog's latest entry's, as dpkg-parsechangelog reads it, even when the
# archive is unpacked inside another repository's work tree.
#   source_date_test.sh SOURCE_DIR SCRATCH_DIR   (ends "N passed, N failed")
set -uo pipefail
source=$1 scratch=$2
source "$source/tests/tools/checks.sh"
rm -rf "$scratch"
mkdir -p "$scratch/home"
# git reads and writes no configuration of the user's
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config
unset SOURCE_DATE_EPOCH GIT_DIR GIT_WORK_TREE

# copy_of DIR: what the date is read from, as an archive holds it
copy_of() {
  mkdir -p "$1/scripts" "$1/packaging/linux" "$1/cmake"
  cp "$source/scripts/source-date.sh" "$1/scripts/"
  cp "$source/packaging/linux/changelog" "$1/packaging/linux/"
  cp "$source/cmake/cpack-date.cmake" "$1/cmake/"
}
# A repository whose one commit is dated 2001-09-09 01:46:40 UTC, with an
# archive unpacked inside its work tree.
repo=$scratch/repo
copy_of "$repo"
git -C "$repo" init -q &&
  git -C "$repo" add . &&
  GIT_COMMITTER_DATE=@1000000000 GIT_AUTHOR_DATE=@1000000000 \
    git -C "$repo" -c user.name=test -c user.email=test@example.invalid commit -q -m test ||
  echo "source_date_test.sh: no test repository" >&2
archive=$repo/unpacked/install-apks-2.0
copy_of "$archive"
changelog_time=$(dpkg-parsechangelog -l "$source/packaging/linux/changelog" -STimestamp)

# equals EXPECTED COMMAND...: the command prints EXPECTED
equals() {
  local expected=$1 got
  shift
  got=$("$@") || return 1
  [ "$got" = "$expected" ] || { echo "expected $expected, got $got"; return 1; }
}
# The date cpack gives the package's files, from SOURCE_DIR.
cpack_date() {
  printf 'include("%s/cmake/cpack-date.cmake")\nmessage("$ENV{SOURCE_DATE_EPOCH}")\n' "$1" \
    >"$scratch/cpack_date.cmake"
  cmake -DCPACK_APK_SOURCE_DIR="$1" -P "$scratch/cpack_date.cmake" 2>&1
}

check "the caller's SOURCE_DATE_EPOCH first" \
  equals 1234 env SOURCE_DATE_EPOCH=1234 "$archive/scripts/source-date.sh"
check "in a git work tree: the last commit's time" equals 1000000000 "$repo/scripts/source-date.sh"
check "in an archive inside another work tree: the changelog's latest entry ($changelog_time)" \
  equals "$changelog_time" "$archive/scripts/source-date.sh"
check "cpack dates the package so too, from an archive" equals "$changelog_time" cpack_date "$archive"
check "cpack, from a git work tree" equals 1000000000 cpack_date "$repo"

rm -rf "$scratch"
checks_done
