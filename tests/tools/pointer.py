"""A pointer for tests under a Wayland compositor, driven from standard input.

    pointer.py wlroots   a virtual pointer (zwlr_virtual_pointer_v1) on
                         $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
    pointer.py mutter    mutter's remote-desktop session on the session bus

Reads lines "move X Y" (layout coordinates), "press" and "release" (the left
button) and answers each with "ok" once the compositor has taken it in, so
that the caller knows the event is there before it sends the next one.
Prints "ready" first; ends at the end of its input.
"""
import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110


class WlrootsPointer:
    """The Wayland wire protocol by hand: a handful of requests on a socket."""

    def __init__(self, width, height):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.get("WAYLAND_DISPLAY", "wayland-0"))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.width, self.height = width, height
        self.next_id = 2
        self.buffer = b""
        self.globals = {}
        registry = self.new_id()
        self.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        self.roundtrip(registry)
        interface = "zwlr_virtual_pointer_manager_v1"
        if interface not in self.globals:
            sys.exit(f"pointer: the compositor offers no {interface}")
        manager = self.new_id()
        self.send(registry, 0, struct.pack("<I", self.globals[interface]) + self.string(interface)
                  + struct.pack("<II", 1, manager))  # wl_registry.bind
        self.pointer = self.new_id()
        self.send(manager, 0, struct.pack("<II", 0, self.pointer))  # create_virtual_pointer, any seat
        self.roundtrip()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def send(self, obj, opcode, args=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(args)) << 16 | opcode) + args)

    def roundtrip(self, registry=None):
        """wl_display.sync, reading events (globals, errors) until it is done."""
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from("<I", self.buffer, 4)[0] >> 16:
                data = self.sock.recv(65536)
                if not data:
                    sys.exit("pointer: the compositor closed the connection")
                self.buffer += data
            obj, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == 1 and opcode == 0:  # wl_display.error
                message = body[12:].split(b"\0")[0].decode()
                sys.exit(f"pointer: protocol error: {message}")
            if obj == registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                self.globals[body[8:8 + length - 1].decode()] = name
            if obj == callback and opcode == 0:  # wl_callback.done
                return

    @staticmethod
    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, x, y):
        self.send(self.pointer, 1, struct.pack("<IIIII", self.now(), x, y, self.width, self.height))
        self.send(self.pointer, 4, struct.pack("<I", self.now()))  # frame
        self.roundtrip()

    def button(self, pressed):
        self.send(self.pointer, 2, struct.pack("<III", self.now(), BTN_LEFT, int(pressed)))
        self.send(self.pointer, 4, struct.pack("<I", self.now()))
        self.roundtrip()


class MutterPointer:
    """mutter's remote-desktop D-Bus interface. Its absolute motion needs a
    screen-cast stream (PipeWire); relative motion needs none, so the pointer
    is pushed into the top left corner first and then moved by differences."""

    def __init__(self, width, height):
        from gi.repository import Gio, GLib
        self.GLib = GLib
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        path = self.call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                         "CreateSession", None)[0]
        self.session = path
        self.call(path, "org.gnome.Mutter.RemoteDesktop.Session", "Start", None)
        self.relative(-4 * width, -4 * height)
        self.x = self.y = 0

    def call(self, path, interface, method, args):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                                  None, 0, 10000, None).unpack()

    def relative(self, dx, dy):
        self.call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerMotionRelative",
                  self.GLib.Variant("(dd)", (dx, dy)))

    def move(self, x, y):
        self.relative(x - self.x, y - self.y)
        self.x, self.y = x, y

    def button(self, pressed):
        self.call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerButton",
                  self.GLib.Variant("(ib)", (BTN_LEFT, pressed)))


def main():
    kind = sys.argv[1]
    width, height = int(sys.argv[2]), int(sys.argv[3])
    if kind == "wlroots":
        pointer = WlrootsPointer(width, height)
    elif kind == "mutter":
        pointer = MutterPointer(width, height)
    else:
        sys.exit(f"pointer: unknown kind {kind}")
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["move"]:
            pointer.move(int(words[1]), int(words[2]))
        elif words in (["press"], ["release"]):
            pointer.button(words[0] == "press")
        else:
            sys.exit(f"pointer: unknown command {line!r}")
        print("ok", flush=True)


if __name__ == "__main__":
    main()
