# Drives the real program under Xvfb: starts it, drops files on it the way a
# file manager does (a drag source in another process, moved with xdotool),
# and reads its widgets back with Tk's send.
package require Tk
# The program to test comes first; the rest are tcltest's options.
set app_binary [file normalize [lindex $::argv 0]]
set ::argv [lrange $::argv 1 end]
package require tcltest 2.5
namespace import ::tcltest::*
wm withdraw .
source [file join [file dirname [file normalize [info script]]] .. tools shared.tcl]

namespace eval harness {
  variable here [file dirname [file normalize [info script]]]
  variable app_binary $::app_binary
  variable app_pid {}
  # outside the source tree, whatever folder the suite is started from
  variable scratch [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] apk-e2e-[pid]]
  file mkdir $scratch
  variable fake_bin [file join $here fake-bin]
  variable adb_log [file join $scratch adb.log]
  variable browser_log [file join $scratch browser.log]
  # what the program writes to standard error, sanitizer reports included
  variable app_stderr [file join $scratch app-stderr.log]
  set ::env(FAKE_ADB_LOG) $adb_log
  set ::env(FAKE_BROWSER_LOG) $browser_log
  variable system_path $::env(PATH)
}
configure {*}$::argv

proc alive {pid} {
  expr {$pid ne "" && ![catch {exec kill -0 $pid}] && ![zombie $pid]}
}
proc zombie {pid} {
  expr {![catch {open /proc/$pid/stat} f] && [lindex [read $f][close $f] 2] eq "Z"}
}

# Starts the program with `path` as its search path (fake adb by default),
# through `wrapper` (a command prefix that ends by exec'ing it) when given.
proc start_app {{path {}} {wrapper {}}} {
  if {$path eq {}} {set path [list $harness::fake_bin $harness::system_path]}
  stop_app
  file delete -force $harness::adb_log $harness::browser_log
  set saved $::env(PATH)
  set ::env(PATH) [join $path :]
  # another tkdnd for the program alone, never for this interpreter
  set saved_libpath [array get ::env TCLLIBPATH]
  if {[info exists ::env(APK_TKDND_LIBRARY)]} {set ::env(TCLLIBPATH) $::env(APK_TKDND_LIBRARY)}
  set harness::app_pid [exec {*}$wrapper $harness::app_binary >@stdout 2>>$harness::app_stderr &]
  unset -nocomplain ::env(TCLLIBPATH)
  array set ::env $saved_libpath
  set ::env(PATH) $saved
  wait_until {"install_apks" in [winfo interps]} 15 "the main window"
  # ready once the window is mapped
  wait_until {[app {winfo viewable .}]} 15 "the main window to be mapped"
  if {[info exists ::env(APK_TKDND_VERSION)] &&
      [set loaded [app {package present tkdnd}]] ne $::env(APK_TKDND_VERSION)} {
    error "the program loaded tkdnd $loaded, not $::env(APK_TKDND_VERSION)"
  }
}

proc stop_app {} {
  if {[alive $harness::app_pid]} {
    catch {send -async install_apks {destroy .}}
    wait_until {![alive $harness::app_pid]} 15 "the program to end"
  }
  catch {exec kill -9 $harness::app_pid}
  set harness::app_pid {}
}

# Runs a script in the program's interpreter.
proc app {script} {send install_apks $script}

# The log, read 500 lines at a time: Tk reads the reply to a send with one
# property read of at most 100,000 words, and a larger reply never arrives,
# leaving the caller waiting for ever (a log of 2,000 long names is enough).
proc log_text {} {
  set last [expr {int([app {.frame.output index end-1c}])}]
  set text ""
  for {set from 1} {$from <= $last} {incr from 500} {
    set to [expr {$from + 500 > $last ? "end-1c" : "[expr {$from + 500}].0"}]
    append text [app [list .frame.output get $from.0 $to]]
  }
  return $text
}

proc wait_log {pattern {seconds 30}} {
  wait_until "\[string match [list $pattern] \[log_text\]\]" $seconds "the log to match $pattern"
  log_text
}

# Screen position of the middle of a widget of the program.
proc widget_centre {widget} {
  list [expr {[app [list winfo rootx $widget]] + [app [list winfo width $widget]] / 2}] \
       [expr {[app [list winfo rooty $widget]] + [app [list winfo height $widget]] / 2}]
}

# Drags `paths` from another program onto `widget` of ours with the pointer,
# as a user does from a file manager.
proc drop {paths {widget .frame.output}} {
  file delete $harness::adb_log
  # The drop empties the log itself; emptied here too, the last batch's lines
  # cannot pass for this drop's arrival while the source is still needed.
  app {.frame.output delete 1.0 end}
  lassign [widget_centre $widget] tx ty
  drag::drop_files $paths $tx $ty {[string match *安装完成* [log_text]] || [string match *正在安装* [log_text]]}
}

# Drops what `offers` gives (pairs of a type and its bytes) on `widget` of
# ours with the XDND source of the tests (tests/tools/xdnd_source.cpp), with
# its `options`; returns what the source printed once it has ended.
proc xdnd_drop {offers {options {}} {widget .frame.output}} {
  file delete $harness::adb_log
  app {.frame.output delete 1.0 end}
  set command [list $::env(XDND_SOURCE) {*}$options]
  set i 0
  foreach {type data} $offers {
    lappend command --offer $type=[write_file [file join $harness::scratch offer-[incr i]] $data]
  }
  set source [open |[list {*}$command {*}[widget_centre $widget] 2>@stderr] r]
  set printed [read $source]
  close $source
  return $printed
}

# A text/uri-list of `paths`, each a file URI ended by CRLF, as bytes.
proc uri_list {paths} {
  set list ""
  foreach path $paths {append list [file_uri $path]\r\n}
  return $list
}

# The log of a batch in which every one of `paths` installed.
proc all_ok {paths} {
  set log ""
  set n 0
  foreach path $paths {append log [ok [incr n] $path]}
  return $log[summary [llength $paths] 0]
}

# A drop delivered straight to the handler, as the drop event would: for
# cases where a real drag adds nothing (many drops, exact data strings).
proc fake_drop {data} {
  file delete $harness::adb_log
  app [list ::apk::on_drop $data]
}

# The calls the fake adb received: a list of argument lists.
proc adb_calls {} {drag::adb_calls $harness::adb_log}

# A file with `content`, below the scratch folder.
proc make_file {relative {content ok}} {
  write_file [file join $harness::scratch $relative] $content
}

proc fresh_dir {name} {
  set dir [file join $harness::scratch $name]
  file delete -force $dir
  file mkdir $dir
  return $dir
}


# "" when `got` is `expected`; otherwise the first line where they part, so
# that a failure of a long log says what it expected and what it got.
proc log_difference {got expected} {
  if {$got eq $expected} {return ""}
  set got_lines [split $got \n]
  set expected_lines [split $expected \n]
  set n [expr {min([llength $got_lines], [llength $expected_lines])}]
  for {set i 0} {$i < $n && [lindex $got_lines $i] eq [lindex $expected_lines $i]} {incr i} {}
  set line {{lines i} {expr {$i < [llength $lines] ? [list [lindex $lines $i]] : "the end"}}}
  return "line [expr {$i + 1}]: expected [apply $line $expected_lines $i], got [apply $line $got_lines $i]"
}

proc finish {} {
  stop_app
  # the program writes nothing to standard error; a sanitizer report fails the run
  test stderr-clean "the program wrote nothing to standard error" -body {
    if {![file exists $harness::app_stderr]} {return ""}
    set f [open $harness::app_stderr]
    set text [read $f]
    close $f
    return $text
  } -result ""
  file delete -force $harness::scratch
  # cleanupTests sets the counts back to 0, and with Tk loaded it ends the
  # process with status 0 unless the run counts as interactive.
  set failed $::tcltest::numTests(Failed)
  testConstraint interactive 1
  cleanupTests
  exit [expr {$failed > 0}]
}
