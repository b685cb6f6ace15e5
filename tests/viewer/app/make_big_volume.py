#!/usr/bin/env python3
"""Writes a 512x512x400 signed 16-bit NIfTI-1 volume (200 MB) for the viewer's
test of opening a big file.

Usage: make_big_volume.py OUT.nii
Every slice is a diagonal ramp (0..1022) whose first row holds the slice's number.
"""
import struct
import sys
from array import array

W, H, D = 512, 512, 400


def header():
    h = bytearray(348)
    struct.pack_into("<i", h, 0, 348)
    struct.pack_into("<8h", h, 40, 3, W, H, D, 1, 1, 1, 1)
    struct.pack_into("<hh", h, 70, 4, 16)  # DT_INT16, 16 bits
    struct.pack_into("<8f", h, 76, 1, 1, 1, 1, 1, 1, 1, 1)
    struct.pack_into("<f", h, 108, 352.0)  # data after the header and 4 extension bytes
    struct.pack_into("<ff", h, 112, 1.0, 0.0)
    h[123] = 2  # millimetres
    h[344:348] = b"n+1\0"
    return bytes(h) + b"\0\0\0\0"


def main():
    ramp = array("h", [(x + y) for y in range(H) for x in range(W)])
    if sys.byteorder != "little":
        ramp.byteswap()
    body = ramp.tobytes()[W * 2:]
    with open(sys.argv[1], "wb") as f:
        f.write(header())
        for z in range(D):
            first = array("h", [z] * W)
            if sys.byteorder != "little":
                first.byteswap()
            f.write(first.tobytes())
            f.write(body)


main()
