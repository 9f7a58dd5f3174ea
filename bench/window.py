# The program's main window in Python's tkinter: same widgets and menu. tkinter
# has no tkdnd binding; with the system's Tcl the package loads through the
# interpreter directly, and is registered the same way when it is there.
import sys
import tkinter as tk

root = tk.Tk(className="pybench")
try:
    root.tk.call("package", "require", "tkdnd")
    has_dnd = True
except tk.TclError:
    has_dnd = False
root.title("砚舟apk批量安装器")
root.geometry("500x300")
menubar = tk.Menu(root)
root.configure(menu=menubar)
help_menu = tk.Menu(menubar, tearoff=0)
menubar.add_cascade(label="帮助", menu=help_menu)
help_menu.add_command(label="关于信息", command=lambda: None)
help_menu.add_command(label="更新软件", command=lambda: None)
label = tk.Label(root, text="拖动APK文件或文件夹到这里进行安装", pady=20)
label.pack(side="top", expand=1)
frame = tk.Frame(root)
frame.pack(fill="both", expand=1)
scrollbar = tk.Scrollbar(frame, orient="vertical")
scrollbar.pack(side="right", fill="y")
output = tk.Text(frame, height=10, yscrollcommand=scrollbar.set)
scrollbar.configure(command=output.yview)
output.pack(side="left", fill="both", expand=1)
if has_dnd:
    drop = root.register(lambda data: "copy")
    for w in (root, label, frame, scrollbar, output):
        root.tk.call("tkdnd::drop_target", "register", w, "DND_Files")
        root.tk.call("bind", w, "<<Drop>>", drop + " %D")
if sys.argv[1:] == ["--probe"]:
    print("tkdnd" if has_dnd else "no tkdnd")
    sys.exit(0)
root.mainloop()
