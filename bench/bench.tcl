# Measures the program from outside, the way a user meets it, against the
# plainest way of doing the same job; prints a Markdown table. Run through
# run.sh, which gives it its own X server.
#   wish bench.tcl PROGRAM BENCH_BIN OUT_DIR ?-quick? ?SECTION ...?
# Sections: batch progress responsiveness memory folder folders drop held startup windows soak
# (all by default).
wm withdraw .
set argv [lassign $argv app_binary bench_bin out_dir]
set quick [expr {[lindex $argv 0] eq "-quick"}]
if {$quick} {set argv [lrange $argv 1 end]}
set sections [expr {[llength $argv] ? $argv : {batch progress responsiveness memory folder folders drop held startup windows soak}}]
proc section {name} {expr {$name in $::sections}}
set here [file dirname [file normalize [info script]]]
set system_path $env(PATH)
# The instant adb comes first for every side.
set env(PATH) $bench_bin:$system_path
set scratch [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] apk-bench-[pid]]
file mkdir $scratch $out_dir

source [file join $here .. tests tools shared.tcl]
# what is waited for here is timed: polled every millisecond
set wait_step 1

proc note {text} {puts stderr "# $text"}

proc rss_kib {pid} {
  set f [open /proc/$pid/status]
  set status [read $f]
  close $f
  regexp -line {^VmRSS:\s+(\d+)} $status -> kib
  return $kib
}

proc median {values} {
  set s [lsort -real $values]
  set n [llength $s]
  if {$n % 2} {return [lindex $s [expr {$n / 2}]]}
  expr {([lindex $s [expr {$n / 2 - 1}]] + [lindex $s [expr {$n / 2}]]) / 2.0}
}

proc percentile {values p} {
  set s [lsort -real $values]
  lindex $s [expr {min([llength $s] - 1, int(ceil($p / 100.0 * [llength $s])) - 1)}]
}

proc fmt {value {digits 1}} {format %.${digits}f $value}

# --- the program -------------------------------------------------------------

set app_pid {}
set app_name install_apks

proc start_app {{binary {}}} {
  stop_app
  if {$binary eq ""} {set binary $::app_binary}
  set ::app_pid [exec $binary >/dev/null 2>@stderr &]
  wait_until {$::app_name in [winfo interps]} 30
  wait_until {[send $::app_name {winfo viewable .}]} 30
  # Timing helpers inside the program: a trace on the log widget's command
  # sees each insert as it happens, with no timer waking the UI thread.
  send $::app_name {
    namespace eval ::bench {}
    proc ::bench::seen {command op} {
      # an error here would make the insert itself fail: only between a
      # ::bench::drop and the text it waits for
      if {[lindex $command 1] eq "insert" && [info exists ::bench::pattern]
          && ![info exists ::bench::done] && [string match $::bench::pattern [lindex $command 3]]} {
        set ::bench::done [clock microseconds]
      }
    }
    trace add execution .frame.output enter ::bench::seen
    proc ::bench::drop {data pattern} {
      unset -nocomplain ::bench::done
      set ::bench::pattern $pattern
      set ::bench::t0 [clock microseconds]
      ::apk::on_drop $data
    }
  }
}

# Readies the program to time a real drop: the time at which a piece of text
# that matches `pattern` goes into the log.
proc arm_for {pattern} {
  send $::app_name [list apply {{pattern} {
    unset -nocomplain ::bench::done
    set ::bench::pattern $pattern
  }} $pattern]
}

proc stop_app {} {
  if {$::app_pid eq ""} return
  catch {send -async $::app_name {destroy .}}
  catch {wait_until {![file exists /proc/$::app_pid] || [zombie $::app_pid]} 10}
  catch {exec kill -9 $::app_pid}
  set ::app_pid {}
}

proc status_kib {pid field} {
  set f [open /proc/$pid/status]
  set status [read $f]
  close $f
  regexp -line "^$field:\\s+(\\d+)" $status -> kib
  return $kib
}

proc zombie {pid} {
  expr {![catch {open /proc/$pid/stat} f] && [lindex [read $f][close $f] 2] eq "Z"}
}

# Drops `data` and returns the microseconds until a piece of text that
# matches `pattern` goes into the log, as seen inside the program.
proc timed_drop {data {pattern *安装完成*}} {
  send $::app_name [list ::bench::drop $data $pattern]
  wait_until {[send $::app_name {info exists ::bench::done}]} 600 "" 20
  send $::app_name {expr {$::bench::done - $::bench::t0}}
}

proc wait_summary {} {
  wait_until {[string match *安装完成* [send $::app_name {.frame.output get end-3l end}]]} 600 "" 20
}

proc make_packages {dir n {others 0}} {
  file mkdir $dir
  # xargs: one touch per few thousand names rather than a process each
  set names {}
  for {set i 0} {$i < $n} {incr i} {lappend names [format p%06d.apk $i]}
  for {set i 0} {$i < $others} {incr i} {lappend names [format o%06d.txt $i]}
  exec sh -c {cd "$1" && xargs touch} sh $dir << [join $names \n]
  set paths {}
  for {set i 0} {$i < $n} {incr i} {lappend paths [file join $dir [format p%06d.apk $i]]}
  return $paths
}

proc time_exec {args} {
  set t0 [clock microseconds]
  exec {*}$args
  expr {[clock microseconds] - $t0}
}

set rows {}
proc row {args} {lappend ::rows $args}

# BENCH_REPS: more repetitions where a busy machine spreads the figures
set reps [expr {[info exists env(BENCH_REPS)] ? $env(BENCH_REPS) : $quick ? 2 : 5}]

# --- 1. batch overhead ---------------------------------------------------------
if {[section batch]} {

start_app
foreach n {500 5000} {
  note "batch of $n"
  set files [make_packages [file join $scratch batch$n] $n]
  set prog {}; set loop {}; set spawn {}
  timed_drop $files  ;# warm caches once
  for {set r 0} {$r < $reps} {incr r} {
    lappend prog [timed_drop $files]
    lappend loop [time_exec sh -c {for f in "$@"; do adb install "$f" >/dev/null 2>&1; done} sh {*}$files]
    lappend spawn [time_exec $bench_bin/spawn_loop {*}$files]
  }
  set p [median $prog]; set l [median $loop]; set s [median $spawn]
  set batch($n) [list $p $l $s]
  row "Batch of $n instant installs, drop → summary" "[fmt [expr {$p / 1e3}]] ms" \
      "sh loop [fmt [expr {$l / 1e3}]] ms; spawn floor [fmt [expr {$s / 1e3}]] ms" \
      "[fmt [expr {$p / $l}] 2]x loop" "≤ 0.9x loop"
  row "  overhead per package (program − spawn floor) / $n" "[fmt [expr {($p - $s) / $n}]] µs" \
      "sh loop − floor: [fmt [expr {($l - $s) / $n}]] µs" "" ""
  set f [open [file join $out_dir batch$n.dat] w]
  puts $f "# rep program_us loop_us spawn_us"
  foreach a $prog b $loop c $spawn {puts $f "[incr i] $a $b $c"}
  close $f
}

}

# --- 1b. the taskbar's progress ------------------------------------------------
# The same batch of 5,000 with this build, which reports its progress to the
# taskbar (over the session bus that run.sh starts, where there is one), and
# with BENCH_BASELINE, a build from before the progress: each restarted for
# each repetition, the two taking turns, after one batch to warm up.
if {[section progress]} {

if {![info exists env(BENCH_BASELINE)] || $env(BENCH_BASELINE) eq ""} {
  row "Batch of 5,000 instant installs, with the taskbar's progress vs without" \
      "needs BENCH_BASELINE (a build without it)" "" "" ""
} else {
  note "batch of 5000 with and without the taskbar's progress"
  set files [make_packages [file join $scratch progress] 5000]
  set times(with) {}
  set times(without) {}
  for {set r 0} {$r < $reps} {incr r} {
    foreach {side binary} [list with $app_binary without $env(BENCH_BASELINE)] {
      start_app $binary
      timed_drop $files
      lappend times($side) [timed_drop $files]
      note "$side: [lindex $times($side) end] µs"
    }
  }
  stop_app
  set with [median $times(with)]
  set without [median $times(without)]
  set bus [expr {[info exists env(DBUS_SESSION_BUS_ADDRESS)] ? "on a session bus" : "no session bus"}]
  row "Batch of 5,000 instant installs with the taskbar's progress ($bus), drop → summary" \
      "[fmt [expr {$with / 1e3}]] ms ([join [lmap t $times(with) {fmt [expr {$t / 1e3}] 0}] {, }])" \
      "without (BENCH_BASELINE): [fmt [expr {$without / 1e3}]] ms ([join [lmap t $times(without) {fmt [expr {$t / 1e3}] 0}] {, }])" \
      "[fmt [expr {double($with) / $without}] 3]x" "not measurably slower"
}

}

# --- 3. responsiveness -----------------------------------------------------------
if {[section responsiveness]} {

note "responsiveness"
start_app
set files [make_packages [file join $scratch resp] 1000]
proc round_trips {} {
  set samples {}
  while 1 {
    set t0 [clock microseconds]
    set done [send $::app_name {string match *安装完成* [.frame.output get end-3l end]}]
    lappend samples [expr {[clock microseconds] - $t0}]
    if {$done} {return $samples}
  }
}
set idle {}
for {set i 0} {$i < 300} {incr i} {
  set t0 [clock microseconds]
  send $app_name {}
  lappend idle [expr {[clock microseconds] - $t0}]
}
set busy {}
for {set r 0} {$r < 3} {incr r} {
  send $app_name {.frame.output delete 1.0 end}
  send $app_name [list ::apk::on_drop $files]
  lappend busy {*}[round_trips]
}
# Inside: how late a 5 ms timer fires on the UI thread while a batch runs.
send $app_name {
  proc ::bench::tick {expected} {
    set now [clock microseconds]
    lappend ::bench::late [expr {$now - $expected}]
    if {![string match *安装完成* [.frame.output get end-3l end]]} {
      after 5 [list ::bench::tick [expr {[clock microseconds] + 5000}]]
    } else {
      set ::bench::ticked 1
    }
  }
}
send $app_name [list set ::bench::files $files]
set late {}
for {set r 0} {$r < 3} {incr r} {
  send $app_name {
    set ::bench::late {}
    unset -nocomplain ::bench::ticked
    ::apk::on_drop $::bench::files
    after 5 [list ::bench::tick [expr {[clock microseconds] + 5000}]]
  }
  wait_until {[send $app_name {info exists ::bench::ticked}]} 600 "" 20
  lappend late {*}[send $app_name {set ::bench::late}]
}
set ms {apply {{v} {fmt [expr {$v / 1e3}] 2}}}
row "UI round trip (\`send\` from another process) during a batch of 1,000" \
    "p50 [{*}$ms [percentile $busy 50]] / p99 [{*}$ms [percentile $busy 99]] / max [{*}$ms [tcl::mathfunc::max {*}$busy]] ms ([llength $busy] samples)" \
    "idle: p50 [{*}$ms [percentile $idle 50]] / p99 [{*}$ms [percentile $idle 99]] / max [{*}$ms [tcl::mathfunc::max {*}$idle]] ms" \
    "" "p99 < 20 ms"
row "  lateness of a 5 ms \`after\` timer on the UI thread, same batch" \
    "p50 [{*}$ms [percentile $late 50]] / p99 [{*}$ms [percentile $late 99]] / max [{*}$ms [tcl::mathfunc::max {*}$late]] ms ([llength $late] samples)" \
    "" "" ""
set f [open [file join $out_dir latency.dat] w]
puts $f "# round trip during a batch, microseconds"
puts $f [join $busy \n]
close $f

}

# --- 4. memory growth ---------------------------------------------------------------
if {[section memory]} {

note "memory growth"
set files [make_packages [file join $scratch memory] 1000]
start_app
after 1000
set rss_series [list [list 0 [rss_kib $app_pid]]]
set batches [expr {$quick ? 10 : 50}]
for {set b 1} {$b <= $batches} {incr b} {
  send $app_name [list ::apk::on_drop $files]
  wait_summary
  after 200
  lappend rss_series [list $b [rss_kib $app_pid]]
}
set f [open [file join $out_dir rss.dat] w]
puts $f "# batches_of_1000 VmRSS_KiB"
foreach point $rss_series {puts $f $point}
close $f
set rss_text {}
foreach b [list 0 1 10 $batches] {
  lappend rss_text "$b: [fmt [expr {[lindex $rss_series $b 1] / 1024.0}]]"
}
row "VmRSS after N batches of 1,000 (N: MiB)" "[join $rss_text {, }]" \
    "growth 1 → $batches: [fmt [expr {([lindex $rss_series end 1] - [lindex $rss_series 1 1]) / 1024.0}]] MiB" "" \
    "back near where it was"

}

# --- 5. folder listing --------------------------------------------------------------
if {[section folder]} {

note "folder of 100,000 entries"
start_app
set big [file join $scratch big]
make_packages $big 1000 99000
set small [file join $scratch small]
make_packages $small 1000
set first {}; set find {}; set big_total {}; set small_total {}
timed_drop [list $big]
for {set r 0} {$r < $reps} {incr r} {
  lappend first [timed_drop [list $big] {1. 正在安装*}]
  wait_summary
  lappend find [time_exec find $big -maxdepth 1 -name *.apk >/dev/null]
  lappend big_total [timed_drop [list $big]]
  lappend small_total [timed_drop [list $small]]
}
row "Folder of 100,000 entries (1,000 packages): drop → first start line" \
    "[fmt [expr {[median $first] / 1e3}]] ms" \
    "find -maxdepth 1 -name '*.apk': [fmt [expr {[median $find] / 1e3}]] ms" \
    "[fmt [expr {[median $first] / [median $find]}] 2]x find" ""
row "  same folder vs a folder of only its 1,000 packages, drop → summary" \
    "[fmt [expr {[median $big_total] / 1e3}]] ms vs [fmt [expr {[median $small_total] / 1e3}]] ms" \
    "99,000 extra entries cost [fmt [expr {([median $big_total] - [median $small_total]) / 1e3}]] ms" "" ""
stop_app

}

# --- 5a. many folders at once ----------------------------------------------------------
# A drop of 10 folders of 5,000 packages against a drop of the first folder
# alone, each in a program just started: the time to the first start line,
# and the peak resident memory (VmHWM) 1 s after it, when the taskbar's count
# of the other folders has long ended, against the idle program's. With
# BENCH_BASELINE, an earlier build takes its turns too.
if {[section folders]} {

note "10 folders of 5,000 packages against the first alone"
set folders {}
for {set i 0} {$i < 10} {incr i} {
  set dir [file join $scratch folders $i]
  make_packages $dir 5000
  lappend folders $dir
}
set folder_sides [list program $app_binary]
if {[info exists env(BENCH_BASELINE)] && $env(BENCH_BASELINE) ne ""} {
  lappend folder_sides baseline $env(BENCH_BASELINE)
}
foreach {side binary} $folder_sides {
  foreach drop {ten first} {set folders_first($side,$drop) {}; set folders_peak($side,$drop) {}}
}
for {set r 0} {$r < $reps} {incr r} {
  foreach {side binary} $folder_sides {
    foreach {drop data} [list ten $folders first [lrange $folders 0 0]] {
      start_app $binary
      after 500
      set idle [status_kib $app_pid VmRSS]
      lappend folders_first($side,$drop) [timed_drop $data {1. 正在安装*}]
      after 1000
      lappend folders_peak($side,$drop) [expr {[status_kib $app_pid VmHWM] - $idle}]
      stop_app
    }
    note "$side: ten [lindex $folders_first($side,ten) end] µs, first [lindex $folders_first($side,first) end] µs"
  }
}
foreach {side binary} $folder_sides {
  set label [expr {$side eq "program" ? "" : " (BENCH_BASELINE)"}]
  set ten_median [median $folders_first($side,ten)]
  set one_median [median $folders_first($side,first)]
  row "10 folders × 5,000 packages vs the first folder alone, drop → first start line$label" \
      "[fmt [expr {$ten_median / 1e3}]] ms ([join [lmap us $folders_first($side,ten) {fmt [expr {$us / 1e3}] 0}] {, }])" \
      "first folder alone: [fmt [expr {$one_median / 1e3}]] ms ([join [lmap us $folders_first($side,first) {fmt [expr {$us / 1e3}] 0}] {, }])" \
      "[fmt [expr {double($ten_median) / $one_median}] 2]x" "about as soon"
  row "  peak VmRSS above the idle program's, 1 s after the first start line$label" \
      "[fmt [expr {[median $folders_peak($side,ten)] / 1024.0}]] MiB" \
      "first folder alone: [fmt [expr {[median $folders_peak($side,first)] / 1024.0}]] MiB" "" ""
}

}

# --- 5b. a real drop of many files ----------------------------------------------------
if {[section drop]} {

note "real drop of 10,000 files"
# 10,000 files: a list of about 500,000 bytes, a little more than the
# 440,000 that Thunar and PCManFM-Qt sent for 10,000 files. GTK sends it in
# pieces, and a list in pieces is judged against the files it names before
# the batch starts; Qt in one property, and only to a request that carries
# the drop's time. The time runs from the source's
# XdndDrop (wall clock) to the first start line going into the log.
set many [make_packages [file join $scratch many-[string repeat x 10]] 10000]
set list ""
foreach path $many {append list [file_uri $path]\r\n}
set list_file [write_file [file join $scratch drop.uris] $list]
proc real_drop {options} {
  arm_for {1. 正在安装*}
  lassign [list [send $::app_name {winfo rootx .frame.output}] [send $::app_name {winfo rooty .frame.output}]] x y
  set printed [exec $::bench_bin/xdnd_source {*}$options --offer text/uri-list=$::list_file \
      [expr {$x + 100}] [expr {$y + 100}]]
  if {![regexp {dropped (\d+)} $printed -> dropped]} {error "no drop: $printed"}
  if {[catch {wait_until {[send $::app_name {info exists ::bench::done}]} 10 "" 5}]} {
    wait_summary
    return refused
  }
  set done [send $::app_name {set ::bench::done}]
  wait_summary
  expr {$done - $dropped}
}
set sides [list program $app_binary]
if {[info exists env(BENCH_BASELINE)] && $env(BENCH_BASELINE) ne ""} {
  lappend sides baseline $env(BENCH_BASELINE)
}
foreach {side binary} $sides {
  start_app $binary
  foreach {how options} {pieces {--any-time --incr 262144} one {}} {
    set times {}
    for {set r 0} {$r < $reps} {incr r} {lappend times [real_drop $options]}
    set measured [lsearch -all -inline -not $times refused]
    set drop_ms($side,$how) [expr {[llength $measured] ? "[fmt [expr {[median $measured] / 1e3}]] ms" : "refused"}]
    note "$side $how: $times"
  }
}
foreach {how text} {pieces "in pieces (INCR, as GTK)" one "in one property, at the drop's time (as Qt)"} {
  row "Real drop of 10,000 files ([string length $list] bytes) $text: drop → first start line" $drop_ms(program,$how) \
      [expr {[info exists drop_ms(baseline,$how)] ? "earlier build: $drop_ms(baseline,$how)" : ""}] "" "well under 100 ms"
}
stop_app

}

# --- 5c. the window while a drag source holds its data ------------------------------
if {[section held]} {

note "a source that holds its data"
# A file manager that hangs on a slow disk when asked for the dropped list:
# the source holds its answer for 5 s, the program's bound is 3 s of
# silence. `send` round trips, back to back, for the 4 s after the request.
set held_file [write_file [file join $scratch held.uris] \
    [file_uri [lindex [make_packages [file join $scratch held] 1] 0]]\r\n]
set sides [list program $app_binary]
if {[info exists env(BENCH_BASELINE)] && $env(BENCH_BASELINE) ne ""} {
  lappend sides baseline $env(BENCH_BASELINE)
}
foreach {side binary} $sides {
  start_app $binary
  set x [expr {[send $app_name {winfo rootx .frame.output}] + 100}]
  set y [expr {[send $app_name {winfo rooty .frame.output}] + 100}]
  set source [open |[list $bench_bin/xdnd_source --hold 5000 --offer text/uri-list=$held_file $x $y] r]
  while {[gets $source line] >= 0 && ![string match held* $line]} {}
  set trips {}
  set end [expr {[clock milliseconds] + 4000}]
  while {[clock milliseconds] < $end} {
    set t0 [clock microseconds]
    send $app_name list
    lappend trips [expr {([clock microseconds] - $t0) / 1e3}]
  }
  read $source
  close $source
  set held_ms($side) "max [fmt [lindex [lsort -real $trips] end]] / p50 [fmt [median $trips] 2] ms ([llength $trips] round trips)"
  note "$side: $held_ms($side)"
}
row "UI round trip (`send`, back to back) in the 4 s after a drag source began holding its data for 5 s" \
    $held_ms(program) [expr {[info exists held_ms(baseline)] ? "earlier build: $held_ms(baseline)" : ""}] "" "no wait"
stop_app

}

# --- 2. start-up and memory -----------------------------------------------------------
if {[section startup]} {

note "start-up"
# Time from exec to a mapped main window, polled every millisecond over X,
# then resident memory once idle.
proc startup {name args} {
  set ::probe(name) $name
  set t0 [clock microseconds]
  set ::probe(pid) [exec {*}$args >/dev/null 2>@stderr &]
  wait_until {$::probe(name) in [winfo interps]} 30
  wait_until {![catch {send $::probe(name) {winfo viewable .}} v] && $v} 30
  set elapsed [expr {[clock microseconds] - $t0}]
  after 1000
  set rss [rss_kib $::probe(pid)]
  catch {send -async $name {destroy .}}
  catch {wait_until {![file exists /proc/$::probe(pid)] || [zombie $::probe(pid)]} 10}
  catch {exec kill -9 $::probe(pid)}
  # let the X server drop the name before the next start
  wait_until {$::probe(name) ni [winfo interps]} 10
  list $elapsed $rss
}
set python {}
foreach candidate {/usr/bin/python3 python3} {
  if {![catch {exec $candidate -c {import tkinter} 2>/dev/null}]} {set python $candidate; break}
}
if {$python ne ""} {
  set py_dnd [exec $python [file join $here window.py] --probe]
}
set sides [list program [list $app_name $app_binary] \
    wish [list benchwish wish [file join $here window.tcl] -name benchwish]]
if {$python ne ""} {lappend sides python [list pybench $python [file join $here window.py]]}
set start_reps [expr {$quick ? 3 : 9}]
foreach {side how} $sides {set t($side) {}; set m($side) {}}
for {set r 0} {$r < $start_reps} {incr r} {
  foreach {side how} $sides {
    lassign [startup {*}$how] elapsed rss
    lappend t($side) $elapsed
    lappend m($side) $rss
  }
}
foreach {side how} $sides {set tm($side) [median $t($side)]; set mm($side) [median $m($side)]}
row "Start → main window mapped" "[fmt [expr {$tm(program) / 1e3}]] ms" \
    "wish + same window + tkdnd: [fmt [expr {$tm(wish) / 1e3}]] ms[expr {$python ne "" ? "; tkinter ($py_dnd): [fmt [expr {$tm(python) / 1e3}]] ms" : ""}]" \
    "[fmt [expr {double($tm(program)) / $tm(wish)}] 2]x wish[expr {$python ne "" ? ", [fmt [expr {double($tm(program)) / $tm(python)}] 2]x tkinter" : ""}]" "≤ 1.05x wish"
row "VmRSS idle, window shown" "[fmt [expr {$mm(program) / 1024.0}]] MiB" \
    "wish: [fmt [expr {$mm(wish) / 1024.0}]] MiB[expr {$python ne "" ? "; tkinter: [fmt [expr {$mm(python) / 1024.0}]] MiB" : ""}]" \
    "[fmt [expr {double($mm(program)) / $mm(wish)}] 2]x wish[expr {$python ne "" ? ", [fmt [expr {double($mm(program)) / $mm(python)}] 2]x tkinter" : ""}]" "≤ 1.05x wish"

}

# --- 6. the Windows build ---------------------------------------------------------------
if {[section windows]} {

set win_dir [file join [file dirname [file dirname $app_binary]] build-win]
set exes [lsearch -all -inline -not [split [exec find $win_dir -name install_apks.exe 2>/dev/null] \n] *deps*]
set exes [lsearch -all -inline -not $exes {}]
if {$exes eq ""} {
  row "Windows build (build-win/): install_apks.exe" "not built" "" "" ""
} else {
  foreach exe $exes {
    set total 0
    foreach file [glob -nocomplain -directory [file dirname $exe] *] {
      if {[file isfile $file]} {incr total [file size $file]}
    }
    row "Windows build: [string range $exe [string length $win_dir/] end]" \
        "[fmt [expr {[file size $exe] / 1024.0}]] KiB" \
        "with the files beside it: [fmt [expr {$total / 1048576.0}]] MiB" "" ""
  }
}

}

# --- 7. a day's drops ---------------------------------------------------------------------
# 1,000 real drops of two packages each (instant adb) into one program, one
# after another: its resident memory, threads and open descriptors before
# the first, after the first, and after every 100, each read once the
# batch's threads have had half a second to end. BENCH_SOAK sets the count.
if {[section soak]} {

note "soak"
set soak_drops [expr {[info exists env(BENCH_SOAK)] ? $env(BENCH_SOAK) : $quick ? 200 : 1000}]
set soak_paths [make_packages [file join $scratch soak] 2]
set soak_list [write_file [file join $scratch soak.uris] [join [lmap path $soak_paths {file_uri $path}] \r\n]\r\n]
proc process_figures {pid} {
  list [rss_kib $pid] [llength [glob -nocomplain -directory /proc/$pid/task *]] \
      [llength [glob -nocomplain -directory /proc/$pid/fd *]]
}
set sides [list program $app_binary]
if {[info exists env(BENCH_BASELINE)] && $env(BENCH_BASELINE) ne ""} {
  lappend sides baseline $env(BENCH_BASELINE)
}
foreach {side binary} $sides {
  start_app $binary
  after 1000
  set series [list [list 0 {*}[process_figures $app_pid]]]
  set x [expr {[send $app_name {winfo rootx .frame.output}] + 100}]
  set y [expr {[send $app_name {winfo rooty .frame.output}] + 100}]
  set t0 [clock milliseconds]
  for {set d 1} {$d <= $soak_drops} {incr d} {
    # the source ends once the program has answered the drop, by then taken
    set printed [exec $bench_bin/xdnd_source --offer text/uri-list=$soak_list $x $y]
    if {![string match "*finished * 1 *" $printed]} {error "drop $d not taken: $printed"}
    wait_summary
    if {$d == 1 || $d % 100 == 0 || $d == $soak_drops} {
      after 500
      lappend series [list $d {*}[process_figures $app_pid]]
    }
  }
  set soak_s($side) [expr {([clock milliseconds] - $t0) / 1000.0}]
  set f [open [file join $out_dir soak-$side.dat] w]
  puts $f "# drops VmRSS_KiB threads descriptors"
  foreach point $series {puts $f $point}
  close $f
  set soak($side) $series
  note "$side: $soak_s($side) s: $series"
  stop_app
}
proc soak_text {series column {scale 1}} {
  join [lmap point $series {
    format "%d: %s" [lindex $point 0] [expr {$scale == 1 ? [lindex $point $column] : [fmt [expr {[lindex $point $column] / $scale}]]}]
  }] ", "
}
foreach {column what scale} {1 "VmRSS (MiB)" 1024.0 2 threads 1 3 "open descriptors" 1} {
  row "$soak_drops real drops and batches of 2 instant installs in one program, $what after N drops" \
      [soak_text $soak(program) $column $scale] \
      [expr {[info exists soak(baseline)] ? "earlier build: [soak_text $soak(baseline) $column $scale]" : ""}] "" "flat"
}

}

# --- the table ---------------------------------------------------------------------------

puts "| Measure | Program | Compared with | Ratio | Goal |"
puts "|---|---|---|---|---|"
foreach r $rows {puts "| [join $r { | }] |"}
file delete -force $scratch
exit
