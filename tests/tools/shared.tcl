# What the Linux and the Windows end-to-end harnesses share: a real drag with
# the pointer, writing fixture files, and reading what the fake adb recorded.

namespace eval drag {
  variable source_script [file join [file dirname [file normalize [info script]]] drag_source.tcl]
}

# Drags `paths` from a drag source in another process (offering them as a
# file manager does) to the screen point tx,ty, and drops them there. Keeps
# the source running until `arrived` (an expression, at global level) holds,
# since the target fetches the data from it during the drop.
proc drag::drop_files {paths tx ty arrived {seconds 30}} {
  variable source_script
  set source [open |[list wish $source_script {*}$paths] r]
  try {
    gets $source line
    lassign $line ready sx sy
    if {$ready ne "ready"} {error "drag source did not start: $line"}
    exec xdotool mousemove $sx $sy mousedown 1 sleep 0.1 \
        mousemove [expr {$sx - 20}] [expr {$sy - 10}] sleep 0.1 \
        mousemove [expr {($sx + $tx) / 2}] [expr {($sy + $ty) / 2}] sleep 0.1 \
        mousemove [expr {$tx + 5}] [expr {$ty + 5}] sleep 0.1 \
        mousemove $tx $ty sleep 0.2 mouseup 1
    set deadline [expr {[clock milliseconds] + $seconds * 1000}]
    while {![uplevel #0 [list expr $arrived]]} {
      if {[clock milliseconds] > $deadline} {error "timed out waiting for the drop to arrive"}
      after 25
      update
    }
  } finally {
    catch {exec kill [pid $source]}
    catch {close $source}
  }
}

# The calls a fake adb recorded in `file` (each argument ended by a NUL, an
# empty one ending the call): a list of argument lists.
proc drag::adb_calls {file} {
  if {![file exists $file]} {return {}}
  set f [open $file rb]
  set data [read $f]
  close $f
  set calls {}
  set call {}
  foreach arg [lrange [split $data \0] 0 end-1] {
    if {$arg eq ""} {lappend calls $call; set call {}} else {lappend call [encoding convertfrom utf-8 $arg]}
  }
  return $calls
}

# Writes `content` to `path` byte for byte, making its folder; returns `path`.
proc write_file {path content} {
  file mkdir [file dirname $path]
  set f [open $path wb]
  puts -nonewline $f $content
  close $f
  return $path
}
