"""Small DICOM files for each input of the library's pixel pipeline, written
byte by byte (explicit VR little endian): rescale by SOP class, the modality
LUT sequence, enhanced files with empty functional groups and per-frame
rescale, high bits above bits stored, 1-bit frames that do not end on a
byte, palettes whose first mapped value is not 0, and native colour
layouts. Usage: pipeline.py OUTDIR

Writes OUTDIR/NAME.dcm and OUTDIR/cases.txt, one line a frame to judge:
  NAME.dcm FRAME OURS THEIRS
where OURS is the library's window, "C,W" or "file" (the file's own), or
"rgb" for a colour picture, and THEIRS the one dcm2pnm is given (+Ww C W,
+Wi 1). make-fixtures.sh renders each line with dcm2pnm; the native test
compares the library's frame with it. dcm2pnm takes the rescale of the
shared functional groups only, not a frame's own: for enhanced files
(rescale slope 1 there) it is given the window shifted by the difference of
the frame's intercept and the shared one, so that its values are windowed
where the library's are."""
import math
import os
import random
import struct
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rnd = random.Random(37)
uid_count = [0]

EXPLICIT_LE = b"1.2.840.10008.1.2.1"
LONG_VRS = (b"OB", b"OW", b"OF", b"SQ", b"UT", b"UN", b"OL", b"OD", b"UC", b"UR")

CT = b"1.2.840.10008.5.1.4.1.1.2"
CR = b"1.2.840.10008.5.1.4.1.1.1"
DX = b"1.2.840.10008.5.1.4.1.1.1.1"
NM = b"1.2.840.10008.5.1.4.1.1.20"
RTIMAGE = b"1.2.840.10008.5.1.4.1.1.481.1"
XA = b"1.2.840.10008.5.1.4.1.1.12.1"
XRF = b"1.2.840.10008.5.1.4.1.1.12.2"
SC = b"1.2.840.10008.5.1.4.1.1.7"
ENHANCED_CT = b"1.2.840.10008.5.1.4.1.1.2.1"
ENHANCED_MR = b"1.2.840.10008.5.1.4.1.1.4.1"


def pad(vr, value):
    if len(value) % 2:
        value += b"\0" if vr in (b"UI", b"OB", b"UN") else b" "
    return value


def el(g, e, vr, value):
    value = pad(vr, value)
    if vr in LONG_VRS:
        return struct.pack("<HH2sHI", g, e, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", g, e, vr, len(value)) + value


def item(content):
    return struct.pack("<HHI", 0xFFFE, 0xE000, len(content)) + content


def sq(g, e, items):
    """A sequence of defined length (no items: length 0)."""
    body = b"".join(item(i) for i in items)
    return struct.pack("<HH2sHI", g, e, b"SQ", 0, len(body)) + body


def us(*v):
    return struct.pack("<%dH" % len(v), *v)


def ds(v):
    return ("%g" % v).encode()


def uid():
    uid_count[0] += 1
    return b"1.2.826.0.1.3680043.9.7433.37.%d" % uid_count[0]


def write(name, sop, elements, ts=EXPLICIT_LE):
    """elements: (group, element, bytes) written in tag order."""
    inst = uid()
    elements = elements + [(0x0008, 0x0016, el(0x0008, 0x0016, b"UI", sop)),
                           (0x0008, 0x0018, el(0x0008, 0x0018, b"UI", inst)),
                           (0x0010, 0x0010, el(0x0010, 0x0010, b"PN", b"Pipeline^" + name.encode())),
                           (0x0020, 0x000D, el(0x0020, 0x000D, b"UI", uid())),
                           (0x0020, 0x000E, el(0x0020, 0x000E, b"UI", uid()))]
    body = b"".join(b for _, _, b in sorted(elements, key=lambda t: (t[0], t[1])))
    meta = (el(0x0002, 0x0001, b"OB", b"\0\1") + el(0x0002, 0x0002, b"UI", sop) + el(0x0002, 0x0003, b"UI", inst) +
            el(0x0002, 0x0010, b"UI", ts) + el(0x0002, 0x0012, b"UI", b"1.2.826.0.1.3680043.9.7433.1"))
    meta = el(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta))) + meta
    with open(os.path.join(out, name + ".dcm"), "wb") as f:
        f.write(b"\0" * 128 + b"DICM" + meta + body)


def describe(rows, cols, pi, ba, bs, hb, signed, spp=1, frames=None, planar=None, extra=()):
    e = [(0x0028, 0x0002, el(0x0028, 0x0002, b"US", us(spp))),
         (0x0028, 0x0004, el(0x0028, 0x0004, b"CS", pi)),
         (0x0028, 0x0010, el(0x0028, 0x0010, b"US", us(rows))),
         (0x0028, 0x0011, el(0x0028, 0x0011, b"US", us(cols))),
         (0x0028, 0x0100, el(0x0028, 0x0100, b"US", us(ba))),
         (0x0028, 0x0101, el(0x0028, 0x0101, b"US", us(bs))),
         (0x0028, 0x0102, el(0x0028, 0x0102, b"US", us(hb))),
         (0x0028, 0x0103, el(0x0028, 0x0103, b"US", us(signed)))]
    if frames is not None:
        e.append((0x0028, 0x0008, el(0x0028, 0x0008, b"IS", str(frames).encode())))
    if planar is not None:
        e.append((0x0028, 0x0006, el(0x0028, 0x0006, b"US", us(planar))))
    return e + list(extra)


def words(values, bs, hb, ba=16):
    """Stored values placed at the high bit, with noise in the bits around them."""
    shift = hb + 1 - bs
    mask = (1 << bs) - 1
    fmt = "<H" if ba == 16 else "<I"
    noise_mask = ((1 << ba) - 1) & ~(mask << shift)
    return b"".join(struct.pack(fmt, ((v & mask) << shift) | (rnd.getrandbits(ba) & noise_mask)) for v in values)


def pixels(data, vr=b"OW"):
    return [(0x7FE0, 0x0010, el(0x7FE0, 0x0010, vr, data))]


def rescale(slope, intercept):
    return [(0x0028, 0x1052, el(0x0028, 0x1052, b"DS", ds(intercept))),
            (0x0028, 0x1053, el(0x0028, 0x1053, b"DS", ds(slope)))]


def window(center, width):
    return [(0x0028, 0x1050, el(0x0028, 0x1050, b"DS", ds(center))),
            (0x0028, 0x1051, el(0x0028, 0x1051, b"DS", ds(width)))]


cases = []


def judge(name, frames=1, how="file", theirs=None):
    for f in range(frames):
        cases.append("%s.dcm %d %s %s" % (name, f, how, (theirs[f] if theirs else how)))


def ramp(rows, cols, low, high, frame=0):
    n = rows * cols
    return [low + ((i * 37 + frame * 101) % n) * (high - low) // (n - 1) for i in range(n)]


# Rescale for every class but XA and XRF, windowed in the rescaled units.
R, C = 24, 32
for name, sop, slope, intercept in [("dx-intercept", DX, 1, -1024), ("rtimage-intercept", RTIMAGE, 1, -1024),
                                    ("nm-intercept", NM, 1, -1024), ("dx-inverted", DX, -1, 4095),
                                    ("nm-inverted", NM, -1, 4095), ("ct-slope", CT, 2, -1000),
                                    ("xa-intercept", XA, 1, -1024), ("xrf-inverted", XRF, -1, 4095)]:
    write(name, sop, describe(R, C, b"MONOCHROME2", 16, 12, 11, 0) + rescale(slope, intercept) + window(40, 400) +
          pixels(words(ramp(R, C, 0, 4095), 12, 11)))
    judge(name, 1, "file")
    judge(name, 1, "600,3000")
write("m1-rescale", DX, describe(R, C, b"MONOCHROME1", 16, 12, 11, 0) + rescale(1, -1024) + window(500, 2000) +
      pixels(words(ramp(R, C, 0, 4095), 12, 11)))
judge("m1-rescale", 1, "file")

# The modality LUT sequence: a CR with a non-linear table of 4096 entries,
# and a shorter one whose first mapped value is 100 (values below and above
# it take its first and last entries).
lut = [int(round(math.sqrt(i / 4095.0) * 65535)) for i in range(4096)]
lut_item = (el(0x0028, 0x3002, b"US", us(4096, 0, 16)) + el(0x0028, 0x3004, b"LO", b"SQRT") +
            el(0x0028, 0x3006, b"OW", us(*lut)))
write("cr-modality-lut", CR, describe(R, C, b"MONOCHROME2", 16, 12, 11, 0) + [(0x0028, 0x3000, sq(0x0028, 0x3000, [lut_item]))] +
      pixels(words(ramp(R, C, 0, 4095), 12, 11)))
judge("cr-modality-lut", 1, "32768,65536")
judge("cr-modality-lut", 1, "50000,20000")
short = [(i * i) % 3000 for i in range(600)]
lut_item = el(0x0028, 0x3002, b"US", us(600, 100, 12)) + el(0x0028, 0x3006, b"OW", us(*short))
write("cr-modality-lut-first", CR, describe(R, C, b"MONOCHROME2", 16, 10, 9, 0) +
      [(0x0028, 0x3000, sq(0x0028, 0x3000, [lut_item]))] + pixels(words(ramp(R, C, 0, 1023), 10, 9)))
judge("cr-modality-lut-first", 1, "1500,3000")


# Enhanced CT and MR of two frames: functional groups with empty sequences
# (length 0, no items), rescale shared or per frame.
def frame_groups(f, position=True, pvt=None, voi=None):
    g = [sq(0x0020, 0x9111, [el(0x0020, 0x9157, b"UL", struct.pack("<2I", 1, f + 1))]),
         sq(0x0020, 0x9113, [el(0x0020, 0x0032, b"DS", b"0\\0\\%d" % f)] if position else [])]
    if voi:
        g.append(sq(0x0028, 0x9132, [el(0x0028, 0x1050, b"DS", ds(voi[0])) + el(0x0028, 0x1051, b"DS", ds(voi[1]))]))
    if pvt is not None:
        g.append(sq(0x0028, 0x9145, [el(0x0028, 0x1052, b"DS", ds(pvt[1])) + el(0x0028, 0x1053, b"DS", ds(pvt[0])) +
                                     el(0x0028, 0x1054, b"LO", b"HU")] if pvt else []))
    return b"".join(sorted(g, key=lambda b: struct.unpack_from("<HH", b)))


def enhanced(name, sop, shared, per_frame, center, width, shifts):
    values = ramp(R, C, 0, 4095) + ramp(R, C, 0, 4095, 1)
    groups = [(0x5200, 0x9229, sq(0x5200, 0x9229, [b"".join(sorted(shared, key=lambda b: struct.unpack_from("<HH", b)))])),
              (0x5200, 0x9230, sq(0x5200, 0x9230, per_frame))]
    write(name, sop, describe(R, C, b"MONOCHROME2", 16, 12, 11, 0, frames=2) + groups + pixels(words(values, 12, 11)))
    judge(name, 2, "%g,%g" % (center, width), ["%g,%g" % (center - b, width) for b in shifts])


pixel_measures = el(0x0018, 0x0050, b"DS", b"1") + el(0x0028, 0x0030, b"DS", b"0.5\\0.5")
shared_pvt = sq(0x0028, 0x9145, [el(0x0028, 0x1052, b"DS", b"-1024") + el(0x0028, 0x1053, b"DS", b"1") +
                                 el(0x0028, 0x1054, b"LO", b"HU")])
shared_voi = sq(0x0028, 0x9132, [el(0x0028, 0x1050, b"DS", b"40") + el(0x0028, 0x1051, b"DS", b"400")])
enhanced("enh-empty-measures", ENHANCED_CT, [sq(0x0028, 0x9110, []), shared_pvt, shared_voi],
         [frame_groups(0), frame_groups(1)], 40, 400, [0, 0])
enhanced("enh-empty-shared-pvt", ENHANCED_CT, [sq(0x0028, 0x9110, [pixel_measures]), sq(0x0028, 0x9145, []), shared_voi],
         [frame_groups(0, pvt=(1, -1024)), frame_groups(1, pvt=(1, -1024))], 40, 400, [-1024, -1024])
enhanced("enh-empty-position", ENHANCED_CT, [sq(0x0028, 0x9110, [pixel_measures]), shared_pvt, shared_voi],
         [frame_groups(0), frame_groups(1, position=False)], 40, 400, [0, 0])
shared_mr = sq(0x0028, 0x9145, [el(0x0028, 0x1052, b"DS", b"100") + el(0x0028, 0x1053, b"DS", b"1") +
                                el(0x0028, 0x1054, b"LO", b"US")])
enhanced("enh-mr-shared", ENHANCED_MR, [sq(0x0028, 0x9110, [pixel_measures]), shared_mr],
         [frame_groups(0, voi=(900, 1800)), frame_groups(1, voi=(900, 1800))], 900, 1800, [0, 0])
# Each frame its own intercept; the per-frame window is the first frame's.
enhanced("enh-per-frame", ENHANCED_CT, [sq(0x0028, 0x9110, [pixel_measures]), shared_pvt],
         [frame_groups(0, pvt=(1, -1024)), frame_groups(1, pvt=(1, 500))], 40, 400, [0, 1524])
# The file's window from the shared Frame VOI LUT.
write("enh-shared-voi", ENHANCED_CT, describe(R, C, b"MONOCHROME2", 16, 12, 11, 0, frames=1) +
      [(0x5200, 0x9229, sq(0x5200, 0x9229, [shared_voi + shared_pvt])),
       (0x5200, 0x9230, sq(0x5200, 0x9230, [frame_groups(0)]))] + pixels(words(ramp(R, C, 0, 4095), 12, 11)))
judge("enh-shared-voi", 1, "file", ["40,400"])

# High bit above bits stored - 1, unsigned and signed.
for bs, hb in [(12, 15), (12, 13)]:
    for signed in (0, 1):
        name = "hb%d-bs%d-%s" % (hb, bs, "signed" if signed else "unsigned")
        values = ramp(R, C, -2048, 2047) if signed else ramp(R, C, 0, 4095)
        write(name, CT, describe(R, C, b"MONOCHROME2", 16, bs, hb, signed) + rescale(1, -1024 if not signed else 0) +
              pixels(words(values, bs, hb)))
        judge(name, 1, "0,4000" if signed else "1000,4000")

# 1-bit frames that do not end on a byte: 3 frames of 5x5, one of 5x3.
for name, rows, cols, frames in [("bits1-3x5x5", 5, 5, 3), ("bits1-5x3", 3, 5, 1)]:
    bits = [rnd.getrandbits(1) for _ in range(rows * cols * frames)]
    packed = bytearray((len(bits) + 7) // 8)
    for i, b in enumerate(bits):
        packed[i >> 3] |= b << (i & 7)
    write(name, SC, describe(rows, cols, b"MONOCHROME2", 1, 1, 0, 0, frames=frames) + pixels(bytes(packed)))
    judge(name, frames, "0.5,1")


# Palettes whose first mapped value is 16, of 16-bit and of 8-bit entries.
def palette(name, entries, first, bits, ba=8):
    lut = [[(i * (3 + c * 5) * 17 + c * 40) % (1 << bits) for i in range(entries)] for c in range(3)]
    e = []
    for c in range(3):
        e.append((0x0028, 0x1101 + c, el(0x0028, 0x1101 + c, b"US", us(entries % 65536, first, bits))))
        data = us(*lut[c]) if bits == 16 else bytes(lut[c])
        e.append((0x0028, 0x1201 + c, el(0x0028, 0x1201 + c, b"OW", data)))
    n = R * C
    values = [(i * 7) % (1 << ba if ba == 8 else entries + 64) for i in range(n)]
    data = bytes(values) if ba == 8 else us(*values)
    write(name, SC, describe(R, C, b"PALETTE COLOR", ba, ba, ba - 1, 0, extra=e) + pixels(data, b"OW"))
    judge(name, 1, "rgb")


palette("pal-first16-16bit", 200, 16, 16)
palette("pal-first16-8bit", 200, 16, 8)
palette("pal-first16-ba16", 1000, 16, 16, 16)

# Native colour: RGB by plane, YBR_FULL, and 4:2:2 in full and partial range.
n = R * C
rgb = [((x * 8) % 256, (y * 10) % 256, (x * y) % 256) for y in range(R) for x in range(C)]
write("rgb-planar", SC, describe(R, C, b"RGB", 8, 8, 7, 0, spp=3, planar=1) +
      pixels(bytes(p[c] for c in range(3) for p in rgb), b"OB"))
judge("rgb-planar", 1, "rgb")
ybr = [(16 + (x * 7) % 220, 16 + (y * 9) % 224, 16 + ((x + y) * 5) % 224) for y in range(R) for x in range(C)]
write("ybr-full", SC, describe(R, C, b"YBR_FULL", 8, 8, 7, 0, spp=3, planar=0) + pixels(bytes(v for p in ybr for v in p), b"OB"))
judge("ybr-full", 1, "rgb")
for pi in (b"YBR_FULL_422", b"YBR_PARTIAL_422"):
    data = bytearray()
    for i in range(0, n, 2):
        data += bytes((ybr[i][0], ybr[i + 1][0], ybr[i][1], ybr[i][2]))
    name = pi.decode().lower().replace("_", "-")
    write(name, SC, describe(R, C, pi, 8, 8, 7, 0, spp=3, planar=0) + pixels(bytes(data), b"OB"))
    judge(name, 1, "rgb")
# The RGB picture interleaved, for RLE compressors (their output says planar 1).
write("rgb-interleaved", SC, describe(R, C, b"RGB", 8, 8, 7, 0, spp=3, planar=0) +
      pixels(bytes(v for p in rgb for v in p), b"OB"))

# A flood: about 983,000 empty private elements (of random VRs, some element
# numbers left out) before a small picture, deflated.
flood = bytearray()
vrs = (b"LO", b"SH", b"CS", b"DS", b"UI")
kept = 0
for g in range(0x0009, 0x0028, 2):
    for e in range(0x0010, 0x10000):
        if rnd.random() < 0.063:
            continue
        flood += struct.pack("<HH2sH", g, e, vrs[rnd.randrange(len(vrs))], 0)
        kept += 1
values = ramp(8, 8, 0, 255)
image = describe(8, 8, b"MONOCHROME2", 8, 8, 7, 0) + pixels(bytes(values), b"OB")
inst = uid()
head = [(0x0008, 0x0016, el(0x0008, 0x0016, b"UI", SC)), (0x0008, 0x0018, el(0x0008, 0x0018, b"UI", inst))]
body = b"".join(b for _, _, b in head) + bytes(flood) + b"".join(b for _, _, b in image)
packer = zlib.compressobj(9, zlib.DEFLATED, -15)
deflated = packer.compress(body) + packer.flush()
meta = (el(0x0002, 0x0001, b"OB", b"\0\1") + el(0x0002, 0x0002, b"UI", SC) + el(0x0002, 0x0003, b"UI", inst) +
        el(0x0002, 0x0010, b"UI", b"1.2.840.10008.1.2.1.99"))
meta = el(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta))) + meta
with open(os.path.join(out, "flood.dcm"), "wb") as f:
    f.write(b"\0" * 128 + b"DICM" + meta + deflated)
judge("flood", 1, "100,200")
with open(os.path.join(out, "flood.txt"), "w") as f:
    f.write("%d\n" % kept)

with open(os.path.join(out, "cases.txt"), "w") as f:
    f.write("\n".join(cases) + "\n")
