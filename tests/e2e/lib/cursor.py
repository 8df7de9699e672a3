#!/usr/bin/python3
"""Prints the name of the pointer's cursor as the X server shows it now (XFixes), or nothing
for a cursor without a name.

  cursor.py   -> e-resize, left_ptr, ...
"""
import ctypes
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short),
        ("y", ctypes.c_short),
        ("width", ctypes.c_ushort),
        ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort),
        ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.c_void_p),
        ("atom", ctypes.c_ulong),
        ("name", ctypes.c_char_p),
    ]


def main():
    xlib = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    display = xlib.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    image = xfixes.XFixesGetCursorImage(ctypes.c_void_p(display))
    if image and image.contents.name:
        print(image.contents.name.decode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
