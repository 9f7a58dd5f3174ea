#!/usr/bin/python3
"""A file system whose look-ups are slow to answer, as a network share whose
server stopped answering: mounted at MOUNTPOINT, in the foreground, until it
is unmounted.

    slow_fs.py MOUNTPOINT SECONDS

It holds "slow.apk", whose every look-up takes SECONDS, and "hang.apk",
whose look-ups never answer; both read "ok". Prints "mounted" once the
kernel hands it requests.
"""
import errno
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations

CONTENT = b"ok"


class SlowFs(Operations):
    def __init__(self, seconds):
        self.seconds = seconds

    def init(self, path):
        print("mounted", flush=True)

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
        if path == "/slow.apk":
            time.sleep(self.seconds)
        elif path == "/hang.apk":
            while True:
                time.sleep(3600)
        else:
            raise FuseOSError(errno.ENOENT)
        return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(CONTENT))

    def readdir(self, path, fh):
        return [".", "..", "slow.apk", "hang.apk"]

    def read(self, path, size, offset, fh):
        return CONTENT[offset:offset + size]


if __name__ == "__main__":
    FUSE(SlowFs(float(sys.argv[2])), sys.argv[1], foreground=True, nothreads=False)
