#!/usr/bin/env python3
"""Reads a window's pixels back from the X server ($DISPLAY) and holds them
against a picture in raw RGB24 of the window's size.

    window_matches.py WINDOW_ID REFERENCE.rgb [LIMIT]

Prints the mean difference per channel; ends with 1 above the limit (by
default that of a picture drawn one to one), with 2 when the window cannot be
read or the sizes differ."""
import ctypes
import ctypes.util
import sys

# A picture of the window's size is drawn one to one: the neighbouring frame
# of the sample already differs by about 4.
SAME_PICTURE = 1.0


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


def read_window(window_id):
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return None
    attributes = XWindowAttributes()
    x11.XGetWindowAttributes(display, window_id, ctypes.byref(attributes))
    width, height = attributes.width, attributes.height
    all_planes, z_pixmap = 0xFFFFFFFF, 2
    image = x11.XGetImage(display, window_id, 0, 0, width, height, all_planes, z_pixmap)
    if not image:
        return None
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            p = x11.XGetPixel(image, x, y)
            pixels += bytes(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
    return width, height, bytes(pixels)


def main():
    window_id = int(sys.argv[1], 0)
    reference = open(sys.argv[2], "rb").read()
    read = read_window(window_id)
    if read is None:
        print("cannot read the window's pixels")
        return 2
    width, height, pixels = read
    if len(pixels) != len(reference):
        print(f"the window is {width}x{height}, the picture {len(reference) // 3} pixels")
        return 2
    difference = sum(abs(a - b) for a, b in zip(pixels, reference)) / len(pixels)
    print(f"mean difference {difference:.2f} per channel over {width}x{height}")
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else SAME_PICTURE
    return 0 if difference <= limit else 1


if __name__ == "__main__":
    sys.exit(main())
