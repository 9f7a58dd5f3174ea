# The real install_apks.exe under wine on an X display: real drops made by a
# drag source in another process (wine turns the X11 drop into an OLE one),
# the log read back through the clipboard the way a user copies it, what the
# fake adb.exe received, the windows on the screen and the browser handoff.
#   wish e2e.tcl PROGRAM_DIR FAKE_ADB RUNNER_TEST SCRATCH ?main-path?
# With main-path only the main path: start, drops, adb's arguments, the
# menu and the About window. Expects DISPLAY, WINEPREFIX and a fake xdg-open
# first on PATH that appends its arguments to $FAKE_BROWSER_LOG. Ends with
# "N passed, N failed".
wm withdraw .
lassign [lmap arg [lrange $argv 0 3] {file normalize $arg}] program_dir fake_adb runner_test scratch
set main_path_only [expr {[lindex $argv 4] eq "main-path"}]
set drag_source [file join [file dirname $runner_test] drag_source.exe]
set probe [file join [file dirname $runner_test] window_probe.exe]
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

# The log is read through wine's clipboard: not too often. Tk learns of
# wine's taking the clipboard over in wait_until's `update`.
set wait_step 100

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
# Where the main window is. After a large drop from an X drag source, wine
# leaves the window unviewable for a moment (about 0.1 s, seen under load):
# only a window that stays away fails.
proc window_geometry {} {
  wait_until {[set ::shown_window [main_window]] ne ""} 10 "the main window to be shown"
  set info [exec xdotool getwindowgeometry --shell $::shown_window]
  foreach line [split $info \n] {lassign [split $line =] key value; set g($key) $value}
  list $g(X) $g(Y) $g(WIDTH) $g(HEIGHT)
}

# Starts the program. `bin`: the folder wine adds to PATH (none: adb is
# missing); `cwd`: its current folder.
proc start_app {{bin {}} {cwd {}}} {
  stop_app
  set environment [list -u WINEPATH FAKE_ADB_LOG=[win $::adb_log] \
      FAKE_TASKBAR_LOG=[win $::taskbar_log]]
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
      if {[catch {clipboard get -type UTF8_STRING} ::copied]} {
        # Tk takes at most 400,000 bytes in one piece, which wine sends unsplit
        if {[string match "*too large*" $::copied]} {
          # wine now and then never answers for a log this large: the copy is
          # made again rather than waited for without end
          if {[catch {exec -keepnewline timeout 60 xclip -o -selection clipboard \
                          -t UTF8_STRING} ::copied]} {
            set ::copied ""
          }
        } else {
          set ::copied ""
        }
      }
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
# Returns once the log shows `arrived` (by default any start or summary line).
proc drop {paths {arrived {}} {seconds 30}} {
  file delete $::adb_log
  lassign [window_geometry] x y w h
  set ::arrived $arrived
  drag::drop_files $paths [expr {$x + $w / 2}] [expr {$y + $h / 2}] {$::arrived eq ""
      ? [string match *正在安装* [log_text]] || [string match *安装完成* [log_text]]
      : [string first $::arrived [log_text]] >= 0} $seconds
}

# A drop of many files from an X drag source: the button is released only
# once wine, having read all the data, has said it takes the drop.
proc drop_when_accepted {paths arrived seconds} {
  file delete $::adb_log
  lassign [window_geometry] x y w h
  set tx [expr {$x + $w / 2}]
  set ty [expr {$y + $h / 2}]
  lassign [drag::start_source [file join $::here x_drag_source.tcl] {*}$paths] source sx sy
  try {
    drag::move $sx $sy $tx $ty
    fconfigure $source -blocking 0
    set deadline [expr {[clock seconds] + $seconds}]
    while {[gets $source line] < 0 || $line ne "accepted"} {
      if {[eof $source] || [clock seconds] > $deadline} {
        exec xdotool mouseup 1
        error "the target never took the drag"
      }
      after 100
    }
    exec xdotool mouseup 1
    wait_until {[string first $::arrived [log_text]] >= 0} $seconds "the drop to arrive"
  } finally {
    catch {exec kill [pid $source]}
    catch {close $source}
  }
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

# Drags from a Windows program (drag_source.exe) onto the middle of the main
# window: the OLE drag that Explorer makes, with the effects `effects` allows
# (copy, move, link joined by "+"). `names` are byte strings in WTF-8, so that
# a name may hold what no X file name can. Returns the source's report: a dict
# with the effect the target answered and the milliseconds its Drop took.
proc windows_drag {effects names} {
  file delete $::adb_log
  set list [write_file [file join $::scratch drag-list.txt] [join $names \n]]
  lassign [window_geometry] x y w h
  set tx [expr {$x + $w / 2}]
  set ty [expr {$y + $h / 2}]
  set source [open |[list wine $::drag_source $effects [win $list] 2>@stderr] r]
  try {
    gets $source line
    lassign $line ready sx sy
    if {$ready ne "ready"} {error "drag source did not start: $line"}
    # wine shows the window on the X display a little later
    wait_until {![catch {exec xdotool search --onlyvisible --name "^windows drag source\$"}]} 30 \
        "the drag source's window"
    exec xdotool mousemove $sx $sy mousedown 1 sleep 0.2 \
        mousemove [expr {$sx - 20}] [expr {$sy - 10}] sleep 0.2 \
        mousemove [expr {($sx + $tx) / 2}] [expr {($sy + $ty) / 2}] sleep 0.2 \
        mousemove [expr {$tx + 5}] [expr {$ty + 5}] sleep 0.2 \
        mousemove $tx $ty sleep 0.3 mouseup 1
    set report [dict create]
    while {[gets $source line] >= 0} {
      lassign $line key value
      dict set report $key $value
    }
  } finally {
    catch {close $source}
  }
  return $report
}

# A path as the Windows program sees it, in WTF-8.
proc win_bytes {path} {encoding convertto utf-8 [win $path]}

# Folders nested until the path is at least `length` characters long in its
# Windows form; returns the deepest.
proc deep_folder {base length} {
  set dir $base
  for {set i 0} {[string length [win $dir]] < $length} {incr i} {
    set dir [file join $dir "深层 folder $i [string repeat 长 40]"]
  }
  file mkdir $dir
  return $dir
}


file delete -force $scratch
file mkdir $scratch
set adb_log [file join $scratch adb.log]
set taskbar_log [file join $scratch taskbar.log]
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

check "About window and main window: the program's icon, as wine hands it to X" {
  # the About window opened by the test before; the main window sets no icon
  # and shows Tk's default, which the Tk we ship has from the program
  set about [lindex [exec xdotool search --onlyvisible --name "^关于\$"] 0]
  lmap window [list $about [main_window]] {
    set icons [icons::of_window $window]
    lmap size [lsort -integer [dict keys $icons]] {
      list $size [icons::differences $size [dict get $icons $size]]
    }
  }
} {{{16 0} {32 0}} {{16 0} {32 0}}}

check "main window: the icons Windows shows for it (title bar, taskbar, Alt-Tab) are the program's" {
  exec wine $probe icon $title [win [file join $here .. .. packaging icons install_apks.ico]]
} "32 same\n16 same"

check "WM_DROPFILES with a real HDROP, the shell's way to an elevated window: the batch exact" {
  # what Explorer sends when OLE cannot reach the window; wine has no UIPI,
  # so the message is posted from inside the program's process
  set dir [file join $scratch "dropfiles 旧式"]
  set a [write_file [file join $dir "a b.apk"] ok]
  set b [write_file [file join $dir "中文 名字.apk"] fail]
  set c [write_file [file join $dir "文件夹 two" "x 中.apk"] ok]
  set text [write_file [file join $dir "说明.txt"] ok]
  set lone [win_bytes $dir]\\a\xED\xA0\x80b.apk
  set list [write_file [file join $scratch dropfiles-list.txt] \
      [join [list [win_bytes $a] [win_bytes $b] [win_bytes [file dirname $c]] [win_bytes $text] $lone] \n]]
  file delete $::adb_log
  set posted [exec wine $probe dropfiles $title [win $list]]
  set log [wait_log *安装完成*]
  set expected "[ok 1 [win $a]][failed 2 [win $b]][ok 3 [win $c]][ignored [win $text]]"
  set first_lines [string range $log 0 [string length $expected]-1]
  set rest [string range $log [string length $expected] end]
  list $posted [expr {$first_lines eq $expected ? "log ok" : $log}] \
      [string match "忽略非APK文件：*b.apk\n[summary 2 1]" $rest] [adb_calls]
} [list posted "log ok" 1 [list [list install [win [file join $scratch "dropfiles 旧式" "a b.apk"]]] \
    [list install [win [file join $scratch "dropfiles 旧式" "中文 名字.apk"]]] \
    [list install [win [file join $scratch "dropfiles 旧式" "文件夹 two" "x 中.apk"]]]]]

if {$main_path_only} {
  stop_app
  puts "$passed passed, $failed failed"
  exit [expr {$failed > 0}]
}

# A fresh start: the About window, still open, covers the main window's middle.
start_app $bin

check "a drag allowing move only is refused; link or copy is taken, copy first" {
  set results {}
  foreach effects {move link copy+move copy+move+link} {
    set package [write_file [file join $scratch effects "效果 $effects.apk"] ok]
    set before [log_text]
    set report [windows_drag $effects [list [win_bytes $package]]]
    # A drop empties the log before the drag source hears back, and each
    # drag's package has a name of its own.
    set dropped [expr {[log_text] ne $before}]
    if {$dropped} {wait_log *安装完成*}
    lappend results $effects [dict get $report effect] $dropped [llength [adb_calls]]
  }
  set results
} {move 0 0 0 link 4 1 1 copy+move 1 1 1 copy+move+link 1 1 1}

check "a dropped name with an unpaired surrogate gets a line; the batch goes on" {
  # wine keeps names as UTF-8 on the disk and cannot store one, so it is
  # dropped from a Windows drag source, where names are UTF-16 as on NTFS
  set dir [file join $scratch surrogate]
  set after [write_file [file join $dir "之后 after.apk"] ok]
  set lone [win_bytes $dir]\\a\xED\xA0\x80b.apk
  set report [windows_drag copy [list $lone [win_bytes $after]]]
  set log [wait_log *安装完成*]
  set first [string range $log 0 [string first \n $log]]
  puts "     (its line: [string trimright $first])"
  list [dict get $report effect] [string match "忽略非APK文件：*b.apk\n" $first] \
      [expr {[string range $log [string length $first] end] eq "[ok 1 [win $after]][summary 1 0]"}] \
      [adb_calls] [expr {[main_window] ne ""}]
} [list 1 1 1 [list [list install [win [file join $scratch surrogate "之后 after.apk"]]]] 1]

check "a path of 300 characters and more, dropped and inside a dropped folder" {
  set deep [deep_folder [file join $scratch long] 300]
  set a [write_file [file join $deep "深 a.apk"] ok]
  set b [write_file [file join $deep "sub" "深 b.apk"] fail]
  drop [list $a [file dirname $b]] [start 1 [win $a]]
  set log [wait_log *安装完成*]
  set expected "[ok 1 [win $a]][failed 2 [win $b]][summary 1 1]"
  list [expr {[string length [win $b]] >= 300}] [expr {$log eq $expected ? "log ok" : $log}] \
      [expr {[adb_calls] eq [list [list install [win $a]] [list install [win $b]]]}]
} {1 {log ok} 1}

# Ten thousand files: the first, the middle and the last are packages, the
# others are ignored, so the log shows every path the drop carried.
set many_dir [file join $scratch "many 大量"]
file mkdir $many_dir
set many {}
set many_expected ""
set many_packages {}
for {set i 0} {$i < 10000} {incr i} {
  set ext [expr {$i in {0 5000 9999} ? "apk" : "txt"}]
  set path [file join $many_dir [format "文件 %05d.%s" $i $ext]]
  lappend many $path
  if {$ext eq "apk"} {
    lappend many_packages $path
    append many_expected [ok [llength $many_packages] [win $path]]
  } else {
    append many_expected [ignored [win $path]]
  }
}
foreach path $many {
  set f [open $path w]
  close $f
}
foreach path $many_packages {write_file $path ok}
append many_expected [summary 3 0]

check "a drop of 10000 files from a Windows drag source: every path, in order" {
  set report [windows_drag copy [lmap path $many {win_bytes $path}]]
  set log [wait_log *安装完成* 600]
  puts "     (the program's Drop took [dict get $report drop_ms] ms)"
  list [dict get $report effect] [expr {$log eq $many_expected}] [llength [adb_calls]]
} {1 1 3}

check "a drop of 10000 files from an X drag source: every path, in order" {
  set started [clock milliseconds]
  set ::arrived [start 1 [win [lindex $many 0]]]
  drop_when_accepted $many $::arrived 600
  puts "     (from the drag to the first line: [expr {[clock milliseconds] - $started}] ms)"
  set log [wait_log *安装完成* 600]
  list [expr {$log eq $many_expected}] [llength [adb_calls]]
} {1 3}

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

# ---- The taskbar button ----
# Wine's own taskbar list takes every call and shows nothing, and wine has no
# shell that says when a button exists; so the taskbar list's COM class is,
# for these checks, fake_taskbar.dll, which writes down each call, and the
# shell's TaskbarButtonCreated comes from window_probe.
set taskbar_class "HKLM\\Software\\Classes\\CLSID\\{56FDF344-FD6D-11D0-958A-006097C9A090}\\InprocServer32"
proc taskbar_calls {} {
  split [string trimright [encoding convertfrom utf-8 [read_file $::taskbar_log]] \n] \n
}
# Lists a batch of `paths` for window_probe's dropfiles.
proc dropfiles_list {paths} {
  write_file [file join $::scratch taskbar-list.txt] \
      [join [lmap path $paths {encoding convertto utf-8 [win $path]}] \n]
}
# What wine asks the window manager for: _NET_WM_STATE requests sent to the
# root window, which no window manager takes up on this display.
proc start_state_watch {} {
  set ::state_watch [open |[list python3 [file join $::here net_wm_state.py] 2>@stderr] r]
  fconfigure $::state_watch -blocking 0 -buffering line
  wait_until {[gets $::state_watch line] >= 0 && $line eq "ready"} 10 "the state watch"
}
proc attention_requests {} {
  set requests {}
  while {[gets $::state_watch line] >= 0} {
    if {[string match "add * _NET_WM_STATE_DEMANDS_ATTENTION" $line]} {lappend requests $line}
  }
  return $requests
}

set saved_taskbar_class [lindex [regexp -inline {REG_SZ\s+(.*\S)} \
    [exec wine reg query $taskbar_class /ve 2>/dev/null]] 1]
# wine's own, unless a run that was stopped left ours in its place
if {[string match -nocase *fake_taskbar.dll $saved_taskbar_class]} {
  set saved_taskbar_class {C:\windows\system32\explorerframe.dll}
}
exec wine reg add $taskbar_class /ve /d [win [file join [file dirname $runner_test] fake_taskbar.dll]] \
    /f >/dev/null 2>@1
start_app $bin
start_state_watch

check "taskbar: nothing before the shell says the button exists; then a batch's progress, red after a failure, removed after the summary" {
  file delete $::taskbar_log
  set dir [file join $scratch taskbar]
  set first [write_file [file join $dir "早 early.apk"] ok]
  exec wine $probe dropfiles $title [win [dropfiles_list [list $first]]]
  wait_log *安装完成*
  set before [taskbar_calls]
  set created [exec wine $probe taskbar-created $title]
  set paths [list [write_file [file join $dir "一 a.apk"] ok] [write_file [file join $dir "二 b.apk"] fail] \
      [write_file [file join $dir "三 c.apk"] ok] [write_file [file join $dir "四 d.apk"] ok]]
  exec wine $probe dropfiles $title [win [dropfiles_list $paths]]
  set log [wait_log *安装完成*]
  wait_until {[lindex [taskbar_calls] end] eq "SetProgressState $title NOPROGRESS"} 10 "the bar to go"
  list $before $created [expr {$log eq "[ok 1 [win [lindex $paths 0]]][failed 2 [win [lindex $paths 1]]][ok 3 [win [lindex $paths 2]]][ok 4 [win [lindex $paths 3]]][summary 3 1]"}] \
      [taskbar_calls]
} [list {} sent 1 [list HrInit "SetProgressState $title NOPROGRESS" \
    "SetProgressValue $title 0 100" "SetProgressState $title NORMAL" \
    "SetProgressValue $title 25 100" "SetProgressValue $title 50 100" "SetProgressState $title ERROR" \
    "SetProgressValue $title 75 100" "SetProgressValue $title 100 100" \
    "SetProgressState $title NOPROGRESS"]]

check "a batch that ends in the background asks for attention (the button flashes); in the foreground it does not" {
  set dir [file join $scratch attention]
  set ::attention_list [win [dropfiles_list [list [write_file [file join $dir "后台 background.apk"] ok]]]]
  # a batch's end is the bar's going, the call before the request; the log
  # is not read, which would click on the window
  proc batch_ended {} {
    file delete $::taskbar_log
    exec wine $::probe dropfiles $::title $::attention_list
    wait_until {[lindex [taskbar_calls] end] eq "SetProgressState $::title NOPROGRESS"} 30 \
        "the batch's end"
  }
  attention_requests
  # the user goes over from the program's window to another program's
  toplevel .other
  wm title .other "another program"
  wm geometry .other 200x100+900+600
  update
  exec xdotool windowfocus --sync [main_window] sleep 0.3 windowfocus --sync [wm frame .other]
  after 500
  set background [exec wine $probe foreground $title]
  batch_ended
  wait_until {[llength [set ::requests [attention_requests]]] > 0} 10 "the attention request"
  set ours [expr {[lindex $::requests 0 1] == [main_window]}]
  # and comes back
  destroy .other
  exec xdotool windowfocus --sync [main_window]
  exec wine $probe activate $title
  # wine hands the window its activation as a message of its own
  set activated [expr {![catch {wait_until {[exec wine $::probe foreground $::title]} 10}]}]
  batch_ended
  after 1000
  list $background [llength $::requests] $ours $activated [attention_requests]
} {0 1 1 1 {}}

catch {exec kill [pid $state_watch]}
catch {close $state_watch}
exec wine reg add $taskbar_class /ve /d $saved_taskbar_class /f >/dev/null 2>@1

# ---- Other screen densities ----
# Windows' display scale is the prefix's LogPixels, which wine reads when a
# program starts. Screenshots of each go to wine-tests/screenshots.
set shots [file join [file dirname $scratch] screenshots]
file mkdir $shots

# Between programs, with wine's steps that may fail for a moment on a busy
# machine (tests/windows/wine_step.sh); its error says what wine said.
proc set_dpi {dpi} {
  stop_app
  exec [file join $::here wine_step.sh] wine reg add {HKCU\Control Panel\Desktop} /v LogPixels \
      /t REG_DWORD /d $dpi /f >/dev/null
}

proc screenshot {window file} {
  exec xwd -silent -id $window | xwdtopnm -quiet | pnmtopng -quiet > $file
  return $file
}

proc dark {image x y} {
  lassign [$image get $x $y] r g b
  expr {$r + $g + $b < 384}
}
proc white {image x y} {
  lassign [$image get $x $y] r g b
  expr {$r >= 250 && $g >= 250 && $b >= 250}
}

# What a screenshot of the main window, with the log scrolled to its end,
# shows: {lines prompt_inside last_line_inside}. lines: how many lines of
# text the log area holds (its height over the distance between two lines);
# prompt_inside: the prompt's text keeps off the window's edges;
# last_line_inside: the log's last line ends above the area's bottom.
proc log_view {file} {
  set image [image create photo -file $file]
  set w [image width $image]
  set h [image height $image]
  # the log area: white from its top border down to the bottom
  for {set top [expr {$h - 3}]} {$top > 0} {incr top -1} {
    if {![white $image 1 $top] && ![white $image 10 $top]} break
  }
  incr top
  # rows with ink, left of the scroll bar, as bands
  set bands {}
  set in 0
  for {set y $top} {$y < $h - 1} {incr y} {
    set ink 0
    for {set x 2} {$x < $w * 0.9 && !$ink} {incr x} {set ink [dark $image $x $y]}
    if {$ink && !$in} {set start $y}
    if {!$ink && $in} {lappend bands [list $start $y]}
    set in $ink
  }
  # the distance between two whole lines, the first being cut by the view
  set pitch [expr {[lindex $bands 2 0] - [lindex $bands 1 0]}]
  set lines [expr {($h - $top) / $pitch}]
  set last_inside [expr {!$in && [lindex $bands end 1] < $h - 2}]
  # the prompt: ink between the menu and the log area stays clear of the sides
  set left $w
  set right 0
  for {set y [expr {$top / 4}]} {$y < $top - 2} {incr y 2} {
    for {set x 0} {$x < $w} {incr x} {
      if {[dark $image $x $y]} {
        if {$x < $left} {set left $x}
        if {$x > $right} {set right $x}
      }
    }
  }
  image delete $image
  list $lines [expr {$left > 0 && $right < $w - 1 && $right > $left}] $last_inside
}

# forty names of nothing: forty short ignore lines
set names {}
for {set i 1} {$i <= 40} {incr i} {lappend names [format {Z:\d\%02d.txt} $i]}
set list [write_file [file join $scratch dpi-list.txt] [join $names \n]]
# The log's length in lines is compared with the first density measured (96
# DPI, unless that case failed): one case's failure fails no other.
set reference {}
foreach {dpi main_size about_size} {
  96 {500 300} {300 200}   120 {625 375} {375 250}
  144 {750 450} {450 300}  192 {1000 600} {600 400}
} {
  check "at $dpi DPI: the windows scaled by [expr {$dpi / 96.0}], the log as long in lines, no text cut" {
    set_dpi $dpi
    start_app
    set main [exec wine $probe size $title]
    exec wine $probe dropfiles $title [win $list]
    wait_log *安装完成*
    # the log's text selected by log_text would show in the picture
    lassign [window_geometry] x y w h
    exec xdotool mousemove [expr {$x + $w / 2}] [expr {$y + $h - 40}] click 1
    after 500
    set view [log_view [screenshot [main_window] [file join $shots main-$dpi.png]]]
    if {$reference eq ""} {set reference [list $dpi [lindex $view 0]]}
    exec xdotool mousemove [expr {$x + $w / 2}] [expr {$y + $h / 2}] click 1 \
        key F10 sleep 0.3 key Down sleep 0.3 key Return
    wait_until {![catch {exec xdotool search --onlyvisible --name "^关于\$"}]} 30 "the About window"
    after 500
    set about [exec wine $probe size 关于]
    screenshot [lindex [exec xdotool search --onlyvisible --name "^关于\$"] 0] \
        [file join $shots about-$dpi.png]
    lassign $view lines prompt_inside last_inside
    lassign $reference reference_dpi reference_lines
    puts "     (log lines: $lines at $dpi DPI, $reference_lines at $reference_dpi DPI)"
    # font sizes round to whole pixels, so a line may be lost or won
    list $main $about [expr {$lines >= $reference_lines - 1 && $lines > 10}] \
        $prompt_inside $last_inside
  } [list $main_size $about_size 1 1 1]
}
check "the prefix set back to 96 DPI" {set_dpi 96} ""

stop_app
puts "$passed passed, $failed failed"
exit [expr {$failed > 0}]
