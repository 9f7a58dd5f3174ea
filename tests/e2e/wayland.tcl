# What the Wayland suite and experiments by hand share: the program under
# XWayland beside a compositor started by tests/tools/compositor.sh, the GTK 4
# drag source, and the compositor's own pointer.
source [file join [file dirname [info script]] harness.tcl]

namespace eval wl {
  variable kind $::env(APK_COMPOSITOR)
  variable tools [file normalize [file join $harness::here .. tools]]
  variable python /usr/bin/python3
  # what the helpers print on standard error
  variable errors [file join $harness::scratch helpers.log]
  variable width 1280
  variable height 1024
  variable source {}
}

# A helper process whose standard output is gathered line by line into
# ::wl::out($chan) while the test waits.
proc wl::spawn {mode args} {
  set chan [open |[list {*}$args 2>>$::wl::errors] $mode]
  fconfigure $chan -blocking 0 -buffering line
  set ::wl::out($chan) {}
  fileevent $chan readable [list wl::gather $chan]
  return $chan
}
proc wl::gather {chan} {
  while {[gets $chan line] >= 0} {lappend ::wl::out($chan) $line}
  if {[eof $chan]} {
    fileevent $chan readable {}
    lappend ::wl::out($chan) <eof>
  }
}
# Waits for `line` from a helper and takes it and all before it.
proc wl::expect {chan line seconds what} {
  wait_until "\[lsearch -exact \$::wl::out($chan) [list $line]\] >= 0 || \"<eof>\" in \$::wl::out($chan)" \
      $seconds $what
  set at [lsearch -exact $::wl::out($chan) $line]
  if {$at < 0} {error "$what: the helper ended: [wl::helper_errors]"}
  set ::wl::out($chan) [lreplace $::wl::out($chan) 0 $at]
}
proc wl::stop {chan} {
  catch {exec kill [pid $chan]}
  catch {close $chan}
  unset -nocomplain ::wl::out($chan)
}
proc wl::helper_errors {} {
  if {![file exists $::wl::errors]} {return ""}
  set f [open $::wl::errors]
  set text [read $f]
  close $f
  return [string range $text end-2000 end]
}

# The compositor's pointer: "move X Y", "press", "release", each taken in
# before the next.
set wl::pointer [wl::spawn r+ $::wl::python [file join $::wl::tools pointer.py] \
    [expr {$::wl::kind eq "sway" ? "wlroots" : $::wl::kind}] $::wl::width $::wl::height]
wl::expect $::wl::pointer ready 15 "the pointer"
proc wl::pointer {args} {
  if {[catch {
    puts $::wl::pointer $args
    wl::expect $::wl::pointer ok 10 "the compositor to take \"$args\""
  } message]} {
    error "$message; the helpers said: [wl::helper_errors]"
  }
}

# Where an X window of the program is, as the X server says (Tk's own idea
# of a toplevel's place may be stale under XWayland): x y width height.
proc wl::x_rect {widget} {
  set text [exec xwininfo -id [app [list winfo id $widget]]]
  foreach {key name} {x {Absolute upper-left X} y {Absolute upper-left Y} w Width h Height} {
    regexp "$name: +(-?\\d+)" $text -> rect($key)
  }
  list $rect(x) $rect(y) $rect(w) $rect(h)
}

# Starts the drag source offering `paths` (byte strings) with GDK_BACKEND
# `backend` and finds a point on it: the source says "at" when the pointer is
# over it, wherever the compositor put it. Returns the point.
proc wl::start_source {paths backend} {
  set list [file join $harness::scratch source-list]
  set f [open $list wb]
  foreach path $paths {puts -nonewline $f $path\0}
  close $f
  variable source [wl::spawn r env GDK_BACKEND=$backend GTK_A11Y=none NO_AT_BRIDGE=1 \
      $::wl::python [file join $::wl::tools gtk_drag_source.py] $list]
  wl::expect $source ready 20 "the drag source"
  # A window that has just appeared may still be on its way to its place:
  # under sway an X11 window got the first motion there and then nothing
  # more. A point counts once the source has felt the pointer there twice,
  # a while apart.
  for {set round 0} {$round < 3} {incr round} {
    foreach fy {0.2 0.5 0.8} {
      foreach fx {0.85 0.15 0.5} {
        set px [expr {int($fx * $::wl::width)}]
        set py [expr {int($fy * $::wl::height)}]
        if {![wl::felt_at $px $py]} continue
        after 300
        if {[wl::felt_at [incr px 2] [incr py 2]]} {return [list $px $py]}
      }
    }
  }
  error "the pointer found the drag source nowhere"
}
# Whether the source says "at" when the pointer moves to x,y and on by one.
proc wl::felt_at {x y} {
  set ::wl::out($::wl::source) {}
  wl::pointer move $x $y
  wl::pointer move [expr {$x + 1}] [expr {$y + 1}]
  expr {![catch {wl::expect $::wl::source at 0.5 "the pointer over the source"}]}
}

# A drag with the button held from sx,sy to tx,ty in steps, and the drop.
proc wl::drag {sx sy tx ty} {
  wl::pointer move $sx $sy
  after 100
  wl::pointer press
  foreach {x y} [list [expr {$sx + 20}] [expr {$sy + 10}] [expr {$sx + 40}] [expr {$sy + 20}] \
      [expr {($sx + $tx) / 2}] [expr {($sy + $ty) / 2}] [expr {$tx + 5}] [expr {$ty + 5}] $tx $ty] {
    after 100
    wl::pointer move $x $y
  }
  after 200
  wl::pointer release
}

# The middle of the program's log area, where drops are made.
proc wl::target {} {
  lassign [wl::x_rect .frame.output] x y w h
  list [expr {$x + $w / 2}] [expr {$y + $h / 2}]
}

# What became of each XdndDrop that reached the program since the last call,
# kept by traces in its interpreter on the commands it hands a drop to:
# "copy" (delivered), "damaged" (refused with the one line), or the error. A
# drop refused without a line (its source refused or went away) is not seen.
# The traces only record: the program behaves as it does without them.
proc wl::watch_drops {} {
  app {
    if {![info exists ::xdnd_drops_seen]} {
      trace add execution ::apk::on_drop leave {apply {{command code result op} {
        lappend ::xdnd_drops_seen [expr {$code == 0 ? $result : "error: $result"}]
      }}}
      trace add execution ::apk::on_damaged_drop leave {apply {{command code result op} {
        lappend ::xdnd_drops_seen [expr {$code == 0 ? "damaged" : "error: $result"}]
      }}}
    }
    set ::xdnd_drops_seen {}
  }
}
proc wl::drops_seen {} {app {set ::xdnd_drops_seen}}

# Drags `paths` (byte strings) from the source under `backend` onto the
# program and waits for the batch's summary; the source is kept until then,
# as the program reads the data from it during the drop.
proc wl::drop {paths backend {seconds 20}} {
  # A drag that the source or the compositor cancels before its drop (GTK on
  # wlroots now and then) never reached the program, and is made again, at
  # most twice. GTK reports a drop that the program refused as cancelled
  # too: a drag is made again only when no XdndDrop reached the program.
  for {set attempt 1} {1} {incr attempt} {
    file delete $harness::adb_log
    app {.frame.output delete 1.0 end}
    wl::watch_drops
    lassign [wl::start_source $paths $backend] sx sy
    try {
      wl::drag $sx $sy {*}[wl::target]
      # the log's first and last lines: cheap to ask for many times
      wait_until {[string match *正在安装* [app {.frame.output get 1.0 2.0}]]} 20 "the drop to arrive"
      wait_until {[string match *安装完成* [app {.frame.output get end-3l end}]]} $seconds "the batch to end"
      break
    } on error {message} {
      # what the source saw of its drag says which side lost it
      set said [lsort -unique $::wl::out($wl::source)]
      set drops [wl::drops_seen]
      if {$attempt < 3 && [lsearch -glob $said cancel*] >= 0 && ![llength $drops]} {
        continue
      }
      error "$message (the drag source said: $said; the program's answers to XdndDrop: [expr {[llength $drops] ? $drops : "none came"}])"
    } finally {
      wl::stop $wl::source
    }
  }
  log_text
}

# What adb received, byte for byte: the argument vectors as the fake adb
# wrote them.
proc wl::adb_bytes {} {
  if {![file exists $harness::adb_log]} {return ""}
  set f [open $harness::adb_log rb]
  set data [read $f]
  close $f
  return $data
}
proc wl::expected_adb {paths} {
  set data ""
  foreach path $paths {append data install\0$path\0\0}
  return $data
}
