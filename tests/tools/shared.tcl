# What the Linux and the Windows end-to-end harnesses and the benchmarks
# share: waiting for a condition, the log's lines, a real drag with the
# pointer, writing fixture files, reading what the fake adb recorded, and
# the icons a window shows.

# Polls `condition` (an expression, evaluated at global level) every `step`
# milliseconds (by default ::wait_step, or 25), handling events in between,
# until it holds; an error that names `what` after `seconds`.
proc wait_until {condition {seconds 30} {what ""} {step ""}} {
  if {$step eq ""} {set step [expr {[info exists ::wait_step] ? $::wait_step : 25}]}
  set deadline [expr {[clock milliseconds] + $seconds * 1000}]
  while {![uplevel #0 [list expr $condition]]} {
    if {[clock milliseconds] > $deadline} {
      error "timed out waiting for [expr {$what ne "" ? $what : $condition}]"
    }
    after $step
    update
  }
}

# The lines of a batch's log, as the program writes them.
proc start {n path} {return "$n. 正在安装：$path...\n"}
proc ok {n path} {return "[start $n $path]$n. 安装成功：$path\n"}
proc failed {n path} {return "[start $n $path]$n. 安装失败：$path\n"}
proc ignored {path} {return "忽略非APK文件：$path\n"}
proc summary {successes failures} {return "\n安装完成。成功：$successes，失败：$failures\n"}
proc damaged {} {return "拖入的文件列表在传递中损坏，未安装任何文件。请重新拖入（文件较多时请分几次拖入）。\n"}

# A path as a file manager offers it: a file:// URI with every byte but
# letters, digits and / . _ ~ - escaped.
proc file_uri {path} {
  set uri file://
  foreach byte [split [encoding convertto utf-8 $path] ""] {
    if {[string match {[A-Za-z0-9/._~-]} $byte]} {
      append uri $byte
    } else {
      append uri [format %%%02X [scan $byte %c]]
    }
  }
  return $uri
}

namespace eval drag {
  variable source_script [file join [file dirname [file normalize [info script]]] drag_source.tcl]
}

# Starts a drag source in another process (a wish script that prints
# "ready X Y" once it can be dragged from) with `args`; returns its channel
# and the point to press on.
proc drag::start_source {script args} {
  set source [open |[list wish $script {*}$args] r]
  gets $source line
  lassign $line ready sx sy
  if {$ready ne "ready"} {
    catch {close $source}
    error "drag source did not start: $line"
  }
  return [list $source $sx $sy]
}

# Presses the button at sx,sy and moves the pointer to tx,ty in steps, the
# way a user drags; the button stays down.
proc drag::move {sx sy tx ty} {
  exec xdotool mousemove $sx $sy mousedown 1 sleep 0.1 \
      mousemove [expr {$sx - 20}] [expr {$sy - 10}] sleep 0.1 \
      mousemove [expr {($sx + $tx) / 2}] [expr {($sy + $ty) / 2}] sleep 0.1 \
      mousemove [expr {$tx + 5}] [expr {$ty + 5}] sleep 0.1 mousemove $tx $ty
}

# Drags `paths` from a drag source in another process (offering them as a
# file manager does) to the screen point tx,ty, and drops them there. Keeps
# the source running until `arrived` (an expression, at global level) holds,
# since the target fetches the data from it during the drop.
proc drag::drop_files {paths tx ty arrived {seconds 30}} {
  variable source_script
  lassign [start_source $source_script {*}$paths] source sx sy
  try {
    move $sx $sy $tx $ty
    exec xdotool sleep 0.2 mouseup 1
    wait_until $arrived $seconds "the drop to arrive"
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

namespace eval icons {
  variable pngs [file join [file dirname [file normalize [info script]]] .. .. packaging icons]
}

# The icons of the X window `id` (_NET_WM_ICON): a dict of size to ARGB values.
proc icons::of_window {id} {
  set text [exec xprop -id $id -notype -f _NET_WM_ICON 32c _NET_WM_ICON]
  if {![regexp {= (.*)} $text -> values]} {return {}}
  set values [lmap v [split $values ,] {string trim $v}]
  set icons {}
  while {[llength $values] > 2} {
    lassign $values width height
    set count [expr {$width * $height}]
    dict set icons $width [lrange $values 2 [expr {$count + 1}]]
    set values [lrange $values [expr {$count + 2}] end]
  }
  return $icons
}

# The pixels of a window's icon (ARGB values) that differ from the program's
# PNG of that size: a transparent pixel must be transparent, any other must
# have its colour (Tk's photo images give no alpha of their own).
proc icons::differences {size argb} {
  variable pngs
  set png [image create photo -file [file join $pngs install_apks-$size.png]]
  set differences 0
  for {set y 0} {$y < $size} {incr y} {
    for {set x 0} {$x < $size} {incr x} {
      set value [lindex $argb [expr {$y * $size + $x}]]
      set alpha [expr {($value >> 24) & 0xff}]
      set rgb [list [expr {($value >> 16) & 0xff}] [expr {($value >> 8) & 0xff}] [expr {$value & 0xff}]]
      if {[$png transparency get $x $y] ? $alpha != 0 : $rgb ne [$png get $x $y]} {incr differences}
    }
  }
  image delete $png
  return $differences
}
