"""Clicks the first mouse button at a point of the X display, as a player would (the XTest extension, which Xvfb
has), so a test can work a program's own menus and dialogs.
    x-click.py X Y
Exits 77 when the X libraries are not there."""
import ctypes
import sys
import time

try:
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
except OSError:
    sys.exit(77)
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
if not display:
    sys.exit("no display")
x, y = int(sys.argv[1]), int(sys.argv[2])
xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
x11.XFlush(display)
time.sleep(0.2)
xtst.XTestFakeButtonEvent(display, 1, True, 0)
x11.XFlush(display)
time.sleep(0.1)
xtst.XTestFakeButtonEvent(display, 1, False, 0)
x11.XFlush(display)
x11.XCloseDisplay(display)
