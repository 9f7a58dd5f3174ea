#!/bin/bash
# The installer's and the uninstaller's knowledge of what a release installed,
# as NSIS code: every file on the lists of the earlier releases
# (packaging/windows/releases/*.txt) and in the folders this installer packs,
# and the uninstaller, each removed by its name, and each folder removed only
# when that leaves it empty. Nothing is removed by a pattern or with its
# contents, so that what a user put beside the program or into lib\ stays.
#   installed-files.sh OUT.nsh STAGE...
# OUT.nsh defines two macros (the installer includes it, makensis is given
# its path as INSTALLED_FILES):
#   remove_installed_files ROOT: deletes the files under ROOT, entering only
#     real folders (no junction or symbolic link: its target is never
#     touched), then the folders that are left empty, ROOT last;
#   layout_link ROOT RESULT: RESULT becomes the first path of this release's
#     layout under ROOT that is a junction or a link, "" when none is, so
#     that the installer writes nothing through one.
set -euo pipefail
out=$1
shift
lists=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../packaging/windows/releases" && pwd)

# One relative path a line, with "/" between folders.
layout=$(for stage; do (cd "$stage" && find . -type f | sed 's|^\./||'); done; echo uninstall.exe)
all=$({ grep -hv -e '^#' -e '^$' "$lists"/*.txt; printf '%s\n' "$layout"; } | LC_ALL=C sort -u)

# Windows' form of a path under ROOT, with NSIS's "$" doubled.
nsis_paths='function win(path) { gsub("/", "\\", path); gsub(/\$/, "$$", path); return path }'
{
  echo "; Made by scripts/windows/installed-files.sh: what the releases installed."
  echo '!macro remove_installed_files root'
  printf '%s\n' "$all" | awk -v q='"' "$nsis_paths"'
    {
      n = split($0, part, "/"); dir = ""
      for (i = 1; i < n; i++) {
        parent = dir; dir = (dir == "" ? part[i] : dir "/" part[i])
        if (!(dir in known)) { known[dir] = 1; subs[parent] = subs[parent] SUBSEP dir }
      }
      files[dir] = files[dir] SUBSEP $0
    }
    function emit(dir, indent,   list, k, i, path) {
      path = (dir == "" ? "${root}" : "${root}\\" win(dir))
      print indent "${If} ${RealFolder} " q path q
      k = split(files[dir], list, SUBSEP)
      for (i = 2; i <= k; i++) print indent "  Delete " q "${root}\\" win(list[i]) q
      k = split(subs[dir], list, SUBSEP)
      for (i = 2; i <= k; i++) emit(list[i], indent "  ")
      print indent "  RMDir " q path q
      print indent "${EndIf}"
    }
    END { emit("", "  ") }'
  echo '!macroend'
  cat <<'EOF'
!macro layout_link root result
  StrCpy ${result} ""
  ${If} ${IsLink} "${root}"
    StrCpy ${result} "${root}"
  ${EndIf}
EOF
  # every folder and file of the layout, parents first
  printf '%s\n' "$layout" | awk '{ n = split($0, part, "/"); p = ""; for (i = 1; i <= n; i++) { p = (p == "" ? part[i] : p "/" part[i]); if (!(p in seen)) { seen[p] = 1; print p } } }' |
    awk -v q='"' "$nsis_paths"'
      { path = "${root}\\" win($0)
        print "  ${If} ${result} == " q q
        print "  ${AndIf} ${IsLink} " q path q
        print "    StrCpy ${result} " q path q
        print "  ${EndIf}" }'
  echo '!macroend'
} >"$out"
