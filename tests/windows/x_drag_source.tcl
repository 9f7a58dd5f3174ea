# The shared X drag source (tests/tools/drag_source.tcl) that also prints
# "accepted" when the target first says it takes the drop. Wine reads a
# drop's whole data before it answers, which for thousands of files takes a
# while: a button released before that answer cancels the drag.
package require Tk
package require tkdnd
rename ::tkdnd::xdnd::_HandleXdndStatus ::tkdnd::xdnd::_HandleXdndStatus_shared
proc ::tkdnd::xdnd::_HandleXdndStatus {event} {
  if {[dict get $event accept] && ![info exists ::told]} {
    set ::told 1
    puts accepted
    flush stdout
  }
  ::tkdnd::xdnd::_HandleXdndStatus_shared $event
}
source [file join [file dirname [file normalize [info script]]] .. tools drag_source.tcl]
