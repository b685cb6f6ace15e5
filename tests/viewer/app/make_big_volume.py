#!/usr/bin/env python3
"""Writes big files for the viewer's tests of opening them.

Usage: make_big_volume.py OUT.nii
  a 512x512x400 signed 16-bit NIfTI-1 volume (200 MB): every slice is a
  diagonal ramp (0..1022) whose first row holds the slice's number;
Usage: make_big_volume.py --frames OUT.dump OUT.raw
  a dump2dcm script and its pixels for one CT file of 40 frames of 512x512
  (20 MB) with one window, each frame the same ramp with its number in the
  first row.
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


FRAMES_DUMP = """(0002,0002) UI =CTImageStorage
(0002,0003) UI [1.2.826.0.1.3680043.9.7433.77.1]
(0002,0010) UI =LittleEndianExplicit
(0008,0016) UI =CTImageStorage
(0008,0018) UI [1.2.826.0.1.3680043.9.7433.77.1]
(0008,0060) CS [CT]
(0020,000e) UI [1.2.826.0.1.3680043.9.7433.76.1]
(0020,0013) IS [1]
(0028,0002) US 1
(0028,0004) CS [MONOCHROME2]
(0028,0008) IS [{frames}]
(0028,0010) US {size}
(0028,0011) US {size}
(0028,0100) US 16
(0028,0101) US 16
(0028,0102) US 15
(0028,0103) US 1
(0028,1050) DS [512]
(0028,1051) DS [1024]
(7fe0,0010) OW ={raw}
"""


def write_slices(f, count):
    """count little-endian 16-bit slices: a ramp whose first row holds the slice's number."""
    ramp = array("h", [(x + y) for y in range(H) for x in range(W)])
    if sys.byteorder != "little":
        ramp.byteswap()
    body = ramp.tobytes()[W * 2:]
    for z in range(count):
        first = array("h", [z] * W)
        if sys.byteorder != "little":
            first.byteswap()
        f.write(first.tobytes())
        f.write(body)


def frames(dump, raw, count=40):
    with open(raw, "wb") as f:
        write_slices(f, count)
    import os
    with open(dump, "w") as f:
        f.write(FRAMES_DUMP.format(frames=count, size=W, raw=os.path.basename(raw)))


def main():
    if sys.argv[1] == "--frames":
        frames(sys.argv[2], sys.argv[3])
        return
    with open(sys.argv[1], "wb") as f:
        f.write(header())
        write_slices(f, D)


main()
