# Reads what Windows shows of an executable from its resources, as extracted
# by wrestool (icoutils):
#   tclsh resources.tcl version FILE.exe   the version resource: its fixed
#       file and product versions, then each string as "Key=Value", in order
#   tclsh resources.tcl icon FILE          the images of the first icon group
#       of an .exe (or of an .ico), one line each: size, bit depth, and a
#       checksum of the image data, sorted
proc wrestool {args} {
  set f [open |[list wrestool {*}$args] rb]
  set data [read $f]
  close $f
  return $data
}

proc utf16 {data} {
  # Tcl's "unicode" is UTF-16 in the machine's order, little-endian here
  string trimright [encoding convertfrom unicode $data] \0
}

# One block of a version resource at `at`: {key type value children-range}
proc version_block {data at} {
  binary scan $data @${at}sususu length value_length type
  set key_end [expr {$at + 6}]
  while {[string range $data $key_end [expr {$key_end + 1}]] ne "\0\0"} {incr key_end 2}
  set key [utf16 [string range $data $at+6 [expr {$key_end - 1}]]]
  set value_at [expr {($key_end + 2 + 3) & ~3}]
  # text values count 16-bit characters, binary ones bytes
  set value_bytes [expr {$type == 1 ? 2 * $value_length : $value_length}]
  set value [string range $data $value_at [expr {$value_at + $value_bytes - 1}]]
  set children_at [expr {($value_at + $value_bytes + 3) & ~3}]
  list $key $type $value $children_at [expr {$at + $length}]
}

proc version_strings {data at end} {
  while {$at < $end} {
    lassign [version_block $data $at] key type value children next
    if {$type == 1 && $value ne ""} {
      puts "$key=[utf16 $value]"
    } else {
      version_strings $data $children $next
    }
    set at [expr {($next + 3) & ~3}]
  }
}

proc version {file} {
  set data [wrestool -x --raw -t16 $file]
  lassign [version_block $data 0] key type fixed children end
  binary scan $fixed iuiuiuiuiuiu signature - file_ms file_ls product_ms product_ls
  if {$key ne "VS_VERSION_INFO" || $signature != 0xFEEF04BD} {error "no version resource in $file"}
  foreach {name ms ls} [list FILEVERSION $file_ms $file_ls PRODUCTVERSION $product_ms $product_ls] {
    puts "$name=[expr {$ms >> 16}].[expr {$ms & 0xffff}].[expr {$ls >> 16}].[expr {$ls & 0xffff}]"
  }
  version_strings $data $children $end
}

# The images of an icon file's directory: {width height bits data}...
proc ico_images {data} {
  binary scan $data @4su count
  set images {}
  for {set i 0} {$i < $count} {incr i} {
    binary scan $data @[expr {6 + 16 * $i}]cucu@[expr {6 + 16 * $i + 6}]suiuiu w h bits size offset
    # 0 stands for 256
    lappend images [list [expr {$w ? $w : 256}] [expr {$h ? $h : 256}] $bits \
        [string range $data $offset [expr {$offset + $size - 1}]]]
  }
  return $images
}

proc icon {file} {
  if {[string match -nocase *.ico $file]} {
    set f [open $file rb]
    set images [ico_images [read $f]]
    close $f
  } else {
    # the first icon group: its entries name the icon resources by number
    if {![regexp -- {--name=(\S+)} [exec wrestool -l -t14 $file] -> name]} {
      error "no icon in $file"
    }
    set group [wrestool -x --raw -t14 -n $name $file]
    binary scan $group @4su count
    set images {}
    for {set i 0} {$i < $count} {incr i} {
      binary scan $group @[expr {6 + 14 * $i}]cucu@[expr {6 + 14 * $i + 6}]su@[expr {6 + 14 * $i + 12}]su \
          w h bits id
      lappend images [list [expr {$w ? $w : 256}] [expr {$h ? $h : 256}] $bits \
          [wrestool -x --raw -t3 -n $id $file]]
    }
  }
  set lines {}
  foreach image $images {
    lassign $image w h bits bytes
    lappend lines "${w}x$h $bits-bit [zlib crc32 $bytes] [string length $bytes] bytes"
  }
  puts [join [lsort -dictionary $lines] \n]
}

lassign $argv command file
fconfigure stdout -encoding utf-8
$command $file
