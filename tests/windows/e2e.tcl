# The real install_apks.exe under wine on an X display: real drops made by a
# drag source in another process (wine turns the X11 drop into an OLE one),
# the log read back through the clipboard the way a user copies it, what the
# fake adb.exe received, the windows on the screen and the browser handoff.
#   wish e2e.tcl PROGRAM_DIR FAKE_ADB RUNNER_TEST SCRATCH
# Expects DISPLAY, WINEPREFIX and a fake xdg-open first on PATH that appends
# its arguments to $FAKE_BROWSER_LOG. Ends with "N passed, N failed".
wm withdraw .
lassign [lmap arg $argv {file normalize $arg}] program_dir fake_adb runner_test scratch
set here [file dirname [file normalize [info script]]]
source [file join $here .. tools shared.tcl]
set title 砚舟apk批量安装器
set passed 0
set failed 0
set app_pid {}

proc check {name body expected} {
  if {[catch {uplevel #0 $body} result options] == 1} {
    set result "error: $result\n[dict get $options -errorinfo]"
  }
  if {$result eq $expected} {
    incr ::passed
    puts "ok   $name"
  } else {
    incr ::failed
    puts "FAIL $name\n  expected: [list $expected]\n  got:      [list $result]"
  }
}

proc wait_until {condition seconds what} {
  set deadline [expr {[clock seconds] + $seconds}]
  while {![uplevel #0 [list expr $condition]]} {
    if {[clock seconds] > $deadline} {error "timed out waiting for $what"}
    after 100
    # Tk learns here that wine has taken the clipboard over
    update
  }
}

# Where wine shows a path of this machine.
proc win {path} {return Z:[string map {/ \\} [file normalize $path]]}

proc read_file {path} {
  if {![file exists $path]} {return ""}
  set f [open $path rb]
  set data [read $f]
  close $f
  return $data
}

proc main_window {} {
  set ids {}
  catch {set ids [exec xdotool search --onlyvisible --name "^$::title\$"]}
  lindex $ids 0
}
proc window_geometry {} {
  set info [exec xdotool getwindowgeometry --shell [main_window]]
  foreach line [split $info \n] {lassign [split $line =] key value; set g($key) $value}
  list $g(X) $g(Y) $g(WIDTH) $g(HEIGHT)
}

# Starts the program. `bin`: the folder wine adds to PATH (none: adb is
# missing); `cwd`: its current folder.
proc start_app {{bin {}} {cwd {}}} {
  stop_app
  set environment [list -u WINEPATH FAKE_ADB_LOG=[win $::adb_log]]
  if {$bin ne ""} {lappend environment WINEPATH=[win $bin]}
  set saved_cwd [pwd]
  cd [expr {$cwd ne "" ? $cwd : $::scratch}]
  set ::app_pid [exec env {*}$environment wine [file join $::program_dir install_apks.exe] \
      >@stdout 2>@stderr &]
  cd $saved_cwd
  wait_until {[main_window] ne ""} 60 "the main window"
}

proc stop_app {} {
  if {$::app_pid ne ""} {
    catch {exec kill $::app_pid}
    wait_until {[catch {exec kill -0 $::app_pid}]} 30 "the program to end"
    set ::app_pid {}
  }
}

# The log's text, copied as a user would: select all in the log, copy, and
# read the clipboard that wine hands over to X. Wine may miss a copy made
# right after we took the clipboard, so the copy is made again until it shows.
proc log_text {} {
  lassign [window_geometry] x y w h
  clipboard clear
  clipboard append ""
  update
  set ::copied ""
  for {set attempt 0} {$::copied eq ""} {incr attempt} {
    if {$attempt == 20} {error "the log never reached the clipboard"}
    exec xdotool mousemove [expr {$x + $w / 2}] [expr {$y + $h - 40}] click 1 \
        key ctrl+slash key ctrl+c
    for {set i 0} {$i < 10 && $::copied eq ""} {incr i} {
      after 100
      update
      if {[catch {clipboard get -type UTF8_STRING} ::copied]} {set ::copied ""}
    }
  }
  # the text widget's own final newline comes along
  string range [string map [list \r\n \n] $::copied] 0 end-1
}

proc wait_log {pattern {seconds 60}} {
  wait_until "\[string match [list $pattern] \[log_text\]\]" $seconds "the log to match $pattern"
  log_text
}

# Drags `paths` from another program onto the middle of the main window.
proc drop {paths} {
  file delete $::adb_log
  lassign [window_geometry] x y w h
  drag::drop_files $paths [expr {$x + $w / 2}] [expr {$y + $h / 2}] \
      {[string match *正在安装* [log_text]] || [string match *安装完成* [log_text]]}
}

# The calls the fake adb received: a list of argument lists.
proc adb_calls {} {drag::adb_calls $::adb_log}

# Top-level X windows that are on the screen.
proc visible_windows {} {
  set count 0
  foreach line [split [exec xwininfo -root -children] \n] {
    if {![regexp {^\s+(0x[0-9a-f]+)} $line -> id]} continue
    if {[catch {exec xwininfo -id $id} info]} continue
    if {[string match {*Map State: IsViewable*} $info]} {incr count}
  }
  return $count
}

proc start {n path} {return "$n. 正在安装：$path...\n"}
proc ok {n path} {return "[start $n $path]$n. 安装成功：$path\n"}
proc failed {n path} {return "[start $n $path]$n. 安装失败：$path\n"}
proc ignored {path} {return "忽略非APK文件：$path\n"}
proc summary {s f} {return "\n安装完成。成功：$s，失败：$f\n"}

file delete -force $scratch
file mkdir $scratch
set adb_log [file join $scratch adb.log]
set bin [file join $scratch "adb bin 工具"]
file mkdir $bin
file copy $fake_adb [file join $bin adb.exe]

start_app $bin

check "drop of files and folders with spaces and Chinese names: log and adb's arguments" {
  set a [write_file [file join $scratch "带 空格" "a b.apk"] ok]
  set b [write_file [file join $scratch "带 空格" "中文 名字.apk"] fail]
  set folder [file join $scratch "文件夹 one"]
  set c [write_file [file join $folder "x 中.apk"] failure0]
  write_file [file join $folder notes.txt] ok
  write_file [file join $folder sub deep.apk] ok
  set text [write_file [file join $scratch "说明 readme.txt"] ok]
  drop [list $a $b $folder $text]
  set log [wait_log *安装完成*]
  set expected "[ok 1 [win $a]][failed 2 [win $b]][failed 3 [win $c]][ignored [win $text]][summary 1 2]"
  list [expr {$log eq $expected ? "log ok" : $log}] [adb_calls]
} [list "log ok" [list [list install [win [file join $scratch "带 空格" "a b.apk"]]] \
    [list install [win [file join $scratch "带 空格" "中文 名字.apk"]]] \
    [list install [win [file join $scratch "文件夹 one" "x 中.apk"]]]]]

check "no console window appears while adb runs" {
  set held [write_file [file join $scratch held "等待 hold.apk"] hold]
  set before [visible_windows]
  drop [list $held]
  wait_until {[file exists $held.held]} 30 "adb to start"
  set during [visible_windows]
  write_file $held.release ""
  if {$during != $before} {return [list [expr {$during - $before}] "new windows while adb ran"]}
  set log [wait_log *安装完成*]
  list [expr {$during - $before}] [expr {$log eq "[ok 1 [win $held]][summary 1 0]"}]
} {0 1}

check "Help > 更新软件 hands the update page to the desktop's browser" {
  file delete $::env(FAKE_BROWSER_LOG)
  lassign [window_geometry] x y w h
  # the menu bar by keyboard: F10, open Help, its second item
  exec xdotool mousemove [expr {$x + $w / 2}] [expr {$y + $h / 2}] click 1 \
      key F10 sleep 0.3 key Down sleep 0.3 key Down sleep 0.3 key Return
  wait_until {[file exists $::env(FAKE_BROWSER_LOG)]} 30 "the browser to be started"
  read_file $::env(FAKE_BROWSER_LOG)
} "https://tools.yanzhou.example/apk_installer\n"

check "About window: its link hands the home page to the desktop's browser" {
  file delete $::env(FAKE_BROWSER_LOG)
  lassign [window_geometry] x y w h
  exec xdotool mousemove [expr {$x + $w / 2}] [expr {$y + $h / 2}] click 1 \
      key F10 sleep 0.3 key Down sleep 0.3 key Return
  wait_until {![catch {exec xdotool search --onlyvisible --name "^关于\$"}]} 30 "the About window"
  set about [lindex [exec xdotool search --onlyvisible --name "^关于\$"] 0]
  set info [exec xdotool getwindowgeometry --shell $about]
  foreach line [split $info \n] {lassign [split $line =] key value; set g($key) $value}
  # the link is the second line of the window
  exec xdotool mousemove [expr {$g(X) + $g(WIDTH) / 2}] [expr {$g(Y) + 55}] click 1
  wait_until {[file exists $::env(FAKE_BROWSER_LOG)]} 30 "the browser to be started"
  read_file $::env(FAKE_BROWSER_LOG)
} "https://yanzhou.example/\n" ;# winebrowser hands the address on in its canonical form

check "About window: the program's icon; the main window keeps Tk's own" {
  # the About window opened by the test before
  set about [lindex [exec xdotool search --onlyvisible --name "^关于\$"] 0]
  set icons [icons::of_window $about]
  set main [icons::of_window [main_window]]
  list [lsort -integer [dict keys $icons]] \
      [lmap size [lsort -integer [dict keys $icons]] {icons::differences $size [dict get $icons $size]}] \
      [expr {$main ne {} && $main ne $icons}]
} {{16 32} {0 0} 1}

check "adb missing from PATH, an adb.exe in the current folder: the system's message, nothing run" {
  # a dropped folder may hold an adb.exe; the current folder is never searched
  start_app {} $bin
  set message [exec wine $runner_test --message 2]
  set package [write_file [file join $scratch missing "无 adb.apk"] ok]
  drop [list $package]
  set log [wait_log *安装完成*]
  set expected "[start 1 [win $package]]1. 运行命令时出错：$message\n[summary 0 0]"
  list [expr {$message ne ""}] [expr {$log eq $expected ? "log ok" : $log}] [adb_calls]
} {1 {log ok} {}}

stop_app
puts "$passed passed, $failed failed"
exit [expr {$failed > 0}]
