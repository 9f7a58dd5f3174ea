"""A GTK 4 drag source for tests: a window that offers files as a GTK file
manager does, as a text/uri-list of percent-escaped file:// URIs ended by
CRLF, on Wayland or X11 (GDK_BACKEND).

    gtk_drag_source.py LIST

LIST holds the paths, each ended by a NUL, byte for byte (a name need not be
UTF-8). The window asks to be maximized, so that a compositor that places
windows where it likes still leaves a known place to press on. Prints
"ready" once mapped, "at" whenever the pointer moves over it (so that a test
can tell that its pointer is there), "pressed" when the button goes down on
it, "begin" when a drag begins, "end" when it ends and "cancel N"
(GdkDragCancelReason) when the drag was cancelled; serves drags until it is
killed.
"""
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

UNRESERVED = frozenset(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._~-")


def file_uri(path):
    return b"file://" + b"".join(bytes([b]) if b in UNRESERVED else b"%%%02X" % b for b in path)


def say(*words):
    print(*words, flush=True)


def main():
    with open(sys.argv[1], "rb") as f:
        paths = f.read().split(b"\0")[:-1]
    data = GLib.Bytes.new(b"".join(file_uri(p) + b"\r\n" for p in paths))

    window = Gtk.Window(title="drag source")
    window.set_default_size(300, 200)
    label = Gtk.Label(label="drag me")
    source = Gtk.DragSource(actions=Gdk.DragAction.COPY)
    source.connect("prepare", lambda *_: Gdk.ContentProvider.new_for_bytes("text/uri-list", data))
    source.connect("drag-begin", lambda *_: say("begin"))
    source.connect("drag-end", lambda *_: say("end"))
    source.connect("drag-cancel", lambda _s, _d, reason: say("cancel", int(reason)) or False)
    label.add_controller(source)
    motion = Gtk.EventControllerMotion()
    motion.connect("enter", lambda *_: say("at"))
    motion.connect("motion", lambda *_: say("at"))
    label.add_controller(motion)
    click = Gtk.GestureClick()
    click.connect("pressed", lambda *_: say("pressed"))
    label.add_controller(click)
    window.set_child(label)
    window.connect("map", lambda *_: say("ready"))
    window.connect("close-request", lambda *_: sys.exit(0))
    window.maximize()
    window.present()
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
