#!/usr/bin/env python3
"""Writes the seed corpora of the Windows readers' fuzz targets into
corpus/dropfiles and corpus/windows_command_line (run once; the files are
kept in the repository). Each seed is named for what it holds."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    os.makedirs(os.path.join(here, "corpus", folder), exist_ok=True)
    with open(os.path.join(here, "corpus", folder, name), "wb") as f:
        f.write(data)


def header(files=20, wide=1):
    return struct.pack("<IiiII", files, 0, 0, 0, wide)


def wide(*names, end=True):
    data = b"".join(n.encode("utf-16-le", "surrogatepass") + b"\0\0" for n in names)
    return data + (b"\0\0" if end else b"")


def ansi(*names, end=True):
    return b"".join(n + b"\0" for n in names) + (b"\0" if end else b"")


d = "dropfiles"
write(d, "wide-two-names", header() + wide("C:\\a.apk", "D:\\带 空格\\中文.apk"))
write(d, "wide-non-bmp", header() + wide("C:\\\U0001F600 emoji.apk"))
write(d, "wide-unpaired-surrogates", header() + wide("C:\\a\ud800b.apk", "\udc00x", "y\udbff"))
write(d, "wide-empty-list", header() + wide())
write(d, "wide-no-closing-empty-name", header() + wide("C:\\x", "C:\\y", end=False))
write(d, "wide-runs-off-the-end", (header() + wide("C:\\x", "C:\\yyyy"))[:-6])
write(d, "wide-odd-offset", header(files=21) + b"\x55" + wide("C:\\x.apk", "C:\\y"))
write(d, "wide-odd-size", header() + wide("C:\\x.apk") + b"\x41")
write(d, "wide-gap-and-tail", header(files=32) + b"\x55" * 12 + wide("C:\\x.apk") + b"ZZZZ")
write(d, "wide-names-in-header", header(files=4))
write(d, "wide-flag-two", header(wide=2) + wide("C:\\x.apk"))
write(d, "files-past-the-end", header(files=64) + wide("C:\\x"))
write(d, "files-at-the-end", header(files=30) + wide("C:\\x"))
write(d, "header-only", header())
write(d, "shorter-than-header", header()[:19])
write(d, "ansi-gbk", header(wide=0) + ansi(b"C:\\\xce\xa2\xd0\xc5.apk", b"C:\\plain"))
write(d, "ansi-1252", header(wide=0) + ansi(b"C:\\caf\xe9.apk"))
write(d, "ansi-runs-off-the-end", header(wide=0) + ansi(b"C:\\x", b"C:\\yy", end=False)[:-2])

# Command lines: UTF-16LE units, arguments separated by a NUL unit, the first
# one the program's path.
c = "windows_command_line"


def args(*items):
    return b"\0\0".join(i.encode("utf-16-le", "surrogatepass") for i in items)


write(c, "plain", args("C:\\platform-tools\\adb.exe", "install", "C:\\a.apk"))
write(c, "spaces-and-tabs", args("C:\\Program Files\\adb.exe", "two words", "tab\there", " ", "\t"))
write(c, "empty-arguments", args("adb", "", "", "x", ""))
write(c, "quotes", args("adb", "\"", "\"\"", "quote\"inside", "ends with quote\""))
write(c, "backslashes-before-quotes", args("adb", "a\\\"b", "\\\\\"", "C:\\Program Files\\", "\\", "x\\\\"))
write(c, "non-bmp-and-surrogates", args("C:\\中文\\adb.exe", "emoji \U0001F600", "a\ud800b", "\udc00 x\\"))
write(c, "newline-vtab", args("adb", "new\nline", "v\x0btab", "%PATH%", "^&|<>"))
