# A drag source for tests: a small window that offers the files named on the
# command line as a file manager does, as percent-escaped file:// URIs. With
# "=uris" as the first argument, the rest are offered as they are, each
# ended by CRLF: the exact strings other file managers send.
# Prints "ready X Y" (the middle of the window, root coordinates) once it
# can be dragged from, then serves drags until it is killed.
package require Tk
package require tkdnd
source [file join [file dirname [file normalize [info script]]] shared.tcl]

set uris {}
if {[lindex $argv 0] eq "=uris"} {
  set uris [lrange $argv 1 end]
} else {
  foreach path $argv {lappend uris [file_uri $path]}
}

wm geometry . 160x100+700+400
wm title . "drag source"
label .source -text "drag me" -bg yellow
pack .source -fill both -expand 1
tkdnd::drag_source register .source DND_Files
# tkdnd substitutes %-codes in the binding's script, so the data must not be
# part of it.
proc offer {} {list copy DND_Files $::uris}
bind .source <<DragInitCmd>> offer
tkwait visibility .source
update
puts "ready [expr {[winfo rootx .source] + 80}] [expr {[winfo rooty .source] + 50}]"
flush stdout
