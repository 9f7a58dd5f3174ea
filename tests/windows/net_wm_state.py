#!/usr/bin/env python3
"""Prints the window states that X clients ask the window manager for, as a
window manager hears them: one line for each _NET_WM_STATE message sent to the
root window, "add|remove|toggle WINDOW STATE [STATE]", WINDOW in hex. Prints
"ready" once it listens. On a display without a window manager, where no one
turns the requests into the windows' _NET_WM_STATE, this is where wine's
FlashWindowEx shows. Xlib through ctypes: nothing to build or install."""
import ctypes
import sys

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XGetAtomName.restype = ctypes.c_void_p
xlib.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def atom_name(display, atom):
    if atom == 0:
        return None
    pointer = xlib.XGetAtomName(display, atom)
    if not pointer:
        return str(atom)
    name = ctypes.string_at(pointer).decode()
    xlib.XFree(pointer)
    return name


def main():
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("net_wm_state.py: cannot open the display")
    net_wm_state = xlib.XInternAtom(display, b"_NET_WM_STATE", 0)
    xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    xlib.XSync(display, 0)
    print("ready", flush=True)
    event = Event()
    while True:
        xlib.XNextEvent(display, ctypes.byref(event))
        message = event.client
        if event.type != CLIENT_MESSAGE or message.message_type != net_wm_state:
            continue
        action = {0: "remove", 1: "add", 2: "toggle"}.get(message.data[0], str(message.data[0]))
        states = [atom_name(display, atom) for atom in message.data[1:3]]
        print(action, hex(message.window), *[s for s in states if s], flush=True)


main()
