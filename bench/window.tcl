# The program's main window rebuilt in plain Tcl, for bare wish: same widgets,
# same menu, tkdnd loaded and every widget registered as a drop target.
package require tkdnd
wm title . "砚舟apk批量安装器"
wm geometry . 500x300
proc noop {args} {return copy}
menu .menubar
. configure -menu .menubar
menu .menubar.help -tearoff 0
.menubar add cascade -label "帮助" -menu .menubar.help
.menubar.help add command -label "关于信息" -command noop
.menubar.help add command -label "更新软件" -command noop
label .label -text "拖动APK文件或文件夹到这里进行安装" -pady 20
pack .label -side top -expand 1
frame .frame
pack .frame -fill both -expand 1
scrollbar .frame.scrollbar -orient vertical -command {.frame.output yview}
pack .frame.scrollbar -side right -fill y
text .frame.output -height 10 -yscrollcommand {.frame.scrollbar set}
pack .frame.output -side left -fill both -expand 1
foreach w {. .label .frame .frame.scrollbar .frame.output} {
  tkdnd::drop_target register $w DND_Files
  bind $w <<Drop>> {noop %D}
}
