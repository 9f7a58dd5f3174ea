# Writes a zip that depends on nothing but the files' names and bytes: the
# entries in the order given, each dated one time (as DOS time, in UTC), its
# name in UTF-8 and marked so (bit 11, which Windows' own unzipping reads), no
# owner and no extra fields. Archivers that take what the file system says
# store the access and change times too, which differ from build to build.
# Nothing of the builder's locale either: Tcl would read the list and name
# the files in the locale's encoding (ISO 8859-1 with LANG unset, which
# encodes a Chinese name twice); names here are UTF-8, as the file system's.
# What the format holds without its 64-bit extension is refused, with no zip
# left: more than 65,535 entries, a file, an offset or the directory at
# 4 GiB or more, a name of more than 65,535 bytes.
#   tclsh8.6 zip.tcl ZIP EPOCH <list   (one path a line, relative to here)
encoding system utf-8
fconfigure stdin -encoding utf-8
lassign $argv zip_path epoch
set names [split [string trimright [read stdin] \n] \n]

proc refuse {message} {
  global out zip_path
  if {[info exists out]} {close $out}
  file delete $zip_path
  puts stderr "zip.tcl: $zip_path: $message"
  exit 1
}
set limit 0xFFFFFFFF
if {[llength $names] > 0xFFFF} {
  refuse "[llength $names] files; a zip holds at most 65,535 entries"
}
foreach name $names {
  if {[file size $name] >= $limit} {refuse "$name is 4 GiB or larger, more than a zip holds"}
}

set t [clock format $epoch -gmt 1 -format {%Y %m %d %H %M %S}]
lassign [lmap field $t {scan $field %d}] year month day hour minute second
set dos_time [expr {($hour << 11) | ($minute << 5) | ($second / 2)}]
set dos_date [expr {(($year - 1980) << 9) | ($month << 5) | $day}]

set out [open $zip_path wb]
set central ""
foreach name $names {
  set f [open $name rb]
  set data [read $f]
  close $f
  set crc [zlib crc32 $data]
  set packed [zlib deflate $data 9]
  # stored when deflating does not make it smaller
  if {[string length $packed] < [string length $data]} {set method 8} else {
    set method 0
    set packed $data
  }
  set utf8 [encoding convertto utf-8 $name]
  if {[string length $utf8] > 0xFFFF} {refuse "the name $name is longer than a zip holds"}
  set offset [tell $out]
  if {$offset >= $limit} {refuse "the files reach 4 GiB, more than a zip holds"}
  set sizes [list $crc [string length $packed] [string length $data] [string length $utf8]]
  puts -nonewline $out [binary format a4sssssiiiss PK\3\4 20 0x800 $method $dos_time $dos_date \
      {*}$sizes 0]
  puts -nonewline $out $utf8$packed
  # made by Unix (3), version 2.0; the Unix mode rw-r--r-- in the external attributes
  append central [binary format a4ssssssiiisssssii PK\1\2 0x314 20 0x800 $method $dos_time \
      $dos_date {*}$sizes 0 0 0 0 [expr {0100644 << 16}] $offset] $utf8
}
set start [tell $out]
if {$start + [string length $central] >= $limit} {refuse "the files reach 4 GiB, more than a zip holds"}
puts -nonewline $out $central
set count [llength $names]
puts -nonewline $out [binary format a4ssssiis PK\5\6 0 0 $count $count [string length $central] \
    $start 0]
close $out
