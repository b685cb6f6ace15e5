#!/usr/bin/python3
"""The DICOM pixel matrix: files written with pydicom and numpy, then
converted by dcmtk's and GDCM's tools, each rendered frame by frame by dcm2pnm
(after dcmtk or GDCM took the compression off). Usage: dicom-matrix.py OUTDIR

OUTDIR/matrix.txt, one row a line:
  row file kind center width tolerance
kind: grey (8-bit PGM references, window center/width), file-window (grey under
the file's first window), colour (PPM), refused (dcm2pnm renders nothing). References: OUTDIR/ref/ROW.N.pgm|ppm, N from 0.
Tolerance: largest difference per sample allowed (0 where the codec is lossless).
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

out = os.path.abspath(sys.argv[1])
me = open(__file__, "rb").read()
stamp = os.path.join(out, "stamp")
tools = subprocess.run(["dcm2pnm", "--version"], capture_output=True).stdout
key = hashlib.sha256(me + tools).hexdigest()
if os.path.exists(stamp) and open(stamp).read() == key:
    print("dicom matrix: cached")
    sys.exit(0)
shutil.rmtree(out, ignore_errors=True)
os.makedirs(os.path.join(out, "ref"))
os.makedirs(os.path.join(out, "work"))
os.chdir(out)

CT = "1.2.840.10008.5.1.4.1.1.2"
MR = "1.2.840.10008.5.1.4.1.1.4"
CR = "1.2.840.10008.5.1.4.1.1.1"
DX = "1.2.840.10008.5.1.4.1.1.1.1"
NM = "1.2.840.10008.5.1.4.1.1.20"
RTIMAGE = "1.2.840.10008.5.1.4.1.1.481.1"
RTDOSE = "1.2.840.10008.5.1.4.1.1.481.2"
XA = "1.2.840.10008.5.1.4.1.1.12.1"
XRF = "1.2.840.10008.5.1.4.1.1.12.2"
SC = "1.2.840.10008.5.1.4.1.1.7"
SC_BITS = "1.2.840.10008.5.1.4.1.1.7.1"
SC_GREY16 = "1.2.840.10008.5.1.4.1.1.7.3"
SC_COLOUR = "1.2.840.10008.5.1.4.1.1.7.4"
ENH_CT = "1.2.840.10008.5.1.4.1.1.2.1"
ENH_MR = "1.2.840.10008.5.1.4.1.1.4.1"
MODALITY = {CT: "CT", MR: "MR", CR: "CR", DX: "DX", NM: "NM", RTIMAGE: "RTIMAGE", RTDOSE: "RTDOSE", XA: "XA",
            XRF: "RF", SC: "OT", SC_BITS: "OT", SC_GREY16: "OT", SC_COLOUR: "OT", ENH_CT: "CT", ENH_MR: "MR"}

rng = np.random.default_rng(37)
uid_count = [0]


def uid():
    uid_count[0] += 1
    return "1.2.826.0.1.3680043.10.1037.%d" % uid_count[0]


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def values(frames, rows, cols, lo, hi):
    """Stored values from lo to hi: a ramp with noise, both ends present."""
    ramp = np.linspace(0, 1, rows * cols).reshape(rows, cols)
    v = np.empty((frames, rows, cols), np.int64)
    for f in range(frames):
        noise = rng.uniform(-0.15, 0.15, (rows, cols))
        t = np.clip(np.roll(ramp, f * 7) + noise, 0, 1)
        v[f] = np.round(lo + t * (hi - lo))
        v[f, 0, 0], v[f, -1, -1] = lo, hi
    return v


def pack(v, ba, bs, hb, signed, junk=False):
    """Stored values into Bits Allocated words, the value's bits ending at High
    Bit; bits outside it random when junk (the pipeline must mask them)."""
    shift = hb - bs + 1
    u = (v.astype(np.int64) & ((1 << bs) - 1)) << shift
    if junk:
        outside = ((1 << ba) - 1) & ~(((1 << bs) - 1) << shift)
        u |= rng.integers(0, 1 << ba, u.shape, dtype=np.int64) & outside
    dt = {8: np.uint8, 16: "<u2", 32: "<u4"}[ba]
    return u.astype(dt).tobytes()


def dataset(cls, rows, cols, frames, **kw):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = cls
    ds.file_meta.MediaStorageSOPInstanceUID = uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = cls
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = MODALITY[cls]
    ds.StudyInstanceUID = uid()
    ds.SeriesInstanceUID = uid()
    ds.PatientName = "Matrix^Row"
    ds.Rows, ds.Columns = rows, cols
    if frames > 1 or cls in (ENH_CT, ENH_MR, NM, RTDOSE, SC_BITS):
        ds.NumberOfFrames = frames
    ds.SamplesPerPixel = 1
    for k, v in kw.items():
        setattr(ds, k, v)
    return ds


def save(ds, name, pixels, vr="OW"):
    ds.PixelData = pixels
    ds["PixelData"].VR = vr if ds.BitsAllocated > 8 else "OB"
    ds.is_little_endian, ds.is_implicit_VR = True, False
    path = "work/%s.dcm" % name
    ds.save_as(path, write_like_original=False)
    return path


def grey(name, cls, ba, bs, hb, signed, lo, hi, frames=1, rows=17, cols=23, junk=False, mono="MONOCHROME2", **kw):
    v = values(frames, rows, cols, lo, hi)
    ds = dataset(cls, rows, cols, frames, PhotometricInterpretation=mono, BitsAllocated=ba, BitsStored=bs,
                 HighBit=hb, PixelRepresentation=int(signed), **kw)
    return save(ds, name, pack(v, ba, bs, hb, signed, junk))


rows = []  # (row, file, kind, center, width, tolerance)


def dcm2pnm(row, ref, kind, center, width, extra=()):
    args = ["dcm2pnm", "-q", "+Fa", "+op"] + list(extra)
    if kind == "grey":
        args += ["+Ww", repr(center), repr(width)]
    elif kind == "file-window":
        args += ["+Wi", "1"]
    args += [ref, "ref/%s" % row]
    r = subprocess.run(args, capture_output=True)
    made = [f for f in os.listdir("ref") if f.startswith(row + ".")]
    return r.returncode == 0 and made


def add(row, path, kind, center=0.0, width=0.0, tolerance=0, ref=None):
    """A row; its references are dcm2pnm's rendering of ref (path itself when
    it is not compressed)."""
    if not dcm2pnm(row, ref or path, kind, center, width):
        assert kind != "file-window", row
        kind = "refused"
    rows.append((row, path, kind, center, width, tolerance))


def convert(src, name, *cmd):
    """src re-encoded by a tool: cmd is the tool and its options."""
    dst = "work/%s.dcm" % name
    run(*cmd, src, dst)
    return dst


def plain(src, name):
    """A compressed file made plain again by dcmtk (or GDCM for JPEG 2000)."""
    dst = "work/%s-plain.dcm" % name
    ts = str(pydicom.dcmread(src, stop_before_pixels=True).file_meta.TransferSyntaxUID)
    if ts == "1.2.840.10008.1.2.5":
        run("dcmdrle", "-q", src, dst)
    elif ts.startswith("1.2.840.10008.1.2.4.8"):
        run("dcmdjpls", "-q", src, dst)
    elif ts.startswith("1.2.840.10008.1.2.4.9"):
        run("gdcmconv", "--raw", src, dst)
    else:
        run("dcmdjpeg", "-q", src, dst)
    return dst


def syntaxes(base, name, kind, c=0.0, w=0.0, codecs=(), lossy=(), tol=0):
    """The base file in the plain transfer syntaxes and through the codecs named
    (lossless ones exactly; lossy ones against dcmtk's decoding of the stream)."""
    add(name, base, kind, c, w, tol)
    add(name + "-implicit", convert(base, name + "-implicit", "dcmconv", "-q", "+ti"), kind, c, w, tol)
    add(name + "-bigendian", convert(base, name + "-bigendian", "dcmconv", "-q", "+tb"), kind, c, w, tol)
    add(name + "-deflated", convert(base, name + "-deflated", "dcmconv", "-q", "+td"), kind, c, w, tol)
    table = {
        "rle": ("dcmcrle", "-q"),
        "gdcm-rle": ("gdcmconv", "--rle"),
        "jpeg-sv1": ("dcmcjpeg", "-q", "+e1"),
        "jpeg-lossless": ("dcmcjpeg", "-q", "+el"),
        "jpegls": ("dcmcjpls", "-q", "+el"),
        "j2k": ("gdcmconv", "--j2k"),
        "jpeg-baseline": ("dcmcjpeg", "-q", "+eb"),
        "jpeg-extended": ("dcmcjpeg", "-q", "+ee"),
        "jpegls-near": ("dcmcjpls", "-q", "+en"),
        "j2k-lossy": ("gdcmconv", "--j2k", "--irreversible", "-q", "40"),
    }
    for codec in codecs + lossy:
        n = "%s-%s" % (name, codec)
        f = convert(base, n, *table[codec])
        bound = tol
        if codec in lossy:
            # The same stream through another decoder: IJG builds and
            # OpenJPEG round their inverse transforms alike, one step apart
            # at most; colour adds the conversion's own rounding.
            bound = 1 if kind == "grey" else 2
        add(n, f, kind, c, w, bound, plain(f, n))


# ---- grey: bit layouts, signs, classes, rescale -------------------------------
ct = grey("ct16s", CT, 16, 16, 15, True, -2000, 3000, frames=2, RescaleSlope="1", RescaleIntercept="-1024")
# dcmcjpls takes no signed samples near-lossless.
syntaxes(ct, "ct16s", "grey", 40.0, 1800.0, codecs=("rle", "gdcm-rle", "jpeg-sv1", "jpegls", "j2k"), lossy=("j2k-lossy",))
mr = grey("mr12", MR, 16, 12, 11, False, 0, 4095, frames=3)
syntaxes(mr, "mr12", "grey", 2000.0, 3000.0,
         codecs=("rle", "gdcm-rle", "jpeg-sv1", "jpeg-lossless", "jpegls", "j2k"),
         lossy=("jpeg-extended", "jpegls-near", "j2k-lossy"))
sc8 = grey("sc8", SC, 8, 8, 7, False, 0, 255)
syntaxes(sc8, "sc8", "grey", 128.0, 200.0, codecs=("rle", "jpeg-sv1", "jpegls", "j2k"),
         lossy=("jpeg-baseline", "jpegls-near"))
m1 = grey("cr12-mono1", CR, 16, 12, 11, False, 0, 4095, mono="MONOCHROME1", RescaleSlope="2",
          RescaleIntercept="-100")
# MONOCHROME1: dcmtk windows onto an inverted output range and truncates,
# the library truncates and then inverts: the two meet within one step.
syntaxes(m1, "cr12-mono1", "grey", 3000.0, 5000.0, codecs=("rle", "jpegls"), tol=1)

# High Bit anywhere from Bits Stored - 1 up; the bits outside hold junk.
for hb in (11, 13, 15):
    for signed in (False, True):
        lo, hi = (-2048, 2047) if signed else (0, 4095)
        n = "bs12-hb%d-%s" % (hb, "signed" if signed else "unsigned")
        f = grey(n, MR if signed else CT, 16, 12, hb, signed, lo, hi, junk=True)
        add(n, f, "grey", (lo + hi) / 2, 3000.0)
        add(n + "-bigendian", convert(f, n + "-bigendian", "dcmconv", "-q", "+tb"), "grey", (lo + hi) / 2, 3000.0)
add("ba8-bs6-hb7", grey("ba8-bs6-hb7", SC, 8, 6, 7, False, 0, 63, junk=True), "grey", 32.0, 50.0)
add("ba8-bs8-signed", grey("ba8-bs8-signed", SC, 8, 8, 7, True, -128, 127), "grey", 0.0, 200.0)
add("ba16-bs16-unsigned", grey("ba16-bs16-unsigned", SC_GREY16, 16, 16, 15, False, 0, 65535), "grey", 30000.0,
    50000.0)
add("ba16-bs10-hb9-signed", grey("ba16-bs10-hb9-signed", MR, 16, 10, 9, True, -512, 511, junk=True), "grey", 0.0,
    800.0)
# Dose Grid Scaling left out: dcm2pnm does not apply it, the library does.
dose = grey("rtdose32", RTDOSE, 32, 32, 31, False, 0, 100000, frames=3, DoseUnits="GY", DoseType="PHYSICAL", DoseSummationType="PLAN", GridFrameOffsetVector=[0, 2, 4])
add("rtdose32", dose, "grey", 50000.0, 80000.0)
add("rtdose32-rle", convert(dose, "rtdose32-rle", "dcmcrle", "-q"), "grey", 50000.0, 80000.0)

# Rescale for every class but XA and XRF; windows in rescaled units.
for n, cls, slope, icpt, c, w in (("dx-intercept", DX, "1", "-1024", 40.0, 400.0),
                                  ("dx-inverted", DX, "-1", "4095", 2000.0, 3000.0),
                                  ("rtimage-intercept", RTIMAGE, "1", "-1024", 40.0, 400.0),
                                  ("rtimage-inverted", RTIMAGE, "-1", "4095", 2000.0, 3000.0),
                                  ("nm-intercept", NM, "1", "-1024", 40.0, 400.0),
                                  ("nm-inverted", NM, "-1", "4095", 2000.0, 3000.0),
                                  ("mr-quarter-slope", MR, "0.25", "10", 300.0, 500.0),
                                  ("sc-intercept", SC, "1", "-1024", 40.0, 400.0),
                                  ("ct-slope2", CT, "2", "-1000", 1000.0, 4000.0),
                                  ("xa-rescale-ignored", XA, "1", "-1024", 1000.0, 1200.0),
                                  ("xrf-rescale-ignored", XRF, "-1", "4095", 1000.0, 1200.0)):
    extra = {}
    frames = 1
    if cls == NM:
        frames = 2
        extra = dict(FrameIncrementPointer=pydicom.tag.Tag(0x0054, 0x0080), SliceVector=[1, 2],
                     NumberOfSlices=2)
    f = grey(n, cls, 16, 12, 11, False, 700, 1500 if icpt == "-1024" else 4095, frames=frames, RescaleSlope=slope,
             RescaleIntercept=icpt, **extra)
    # dcmtk keeps rescaled values as integers (the fraction cut off); with a
    # window wider than 256 that moves its result by one step at most.
    add(n, f, "grey", c, w, 0 if float(slope).is_integer() else 1)
add("dx-intercept-jpegls", convert("work/dx-intercept.dcm", "dx-intercept-jpegls", "dcmcjpls", "-q"), "grey", 40.0,
    400.0, 0, plain("work/dx-intercept-jpegls.dcm", "dx-intercept-jpegls"))

# A Modality LUT Sequence: a non-linear 4096-entry LUT on a CR.
ds = dataset(CR, 17, 23, 1, PhotometricInterpretation="MONOCHROME2", BitsAllocated=16, BitsStored=12, HighBit=11,
             PixelRepresentation=0)
item = Dataset()
item.LUTDescriptor = [4096, 0, 16]
item.ModalityLUTType = "OD"
item.add_new(0x00283006, "OW", np.round(65535 * (np.arange(4096) / 4095.0) ** 0.5).astype("<u2").tobytes())
ds.ModalityLUTSequence = Sequence([item])
f = save(ds, "cr-modality-lut", pack(values(1, 17, 23, 0, 4095), 16, 12, 11, False))
add("cr-modality-lut", f, "grey", 30000.0, 40000.0)
add("cr-modality-lut-rle", convert(f, "cr-modality-lut-rle", "dcmcrle", "-q"), "grey", 30000.0, 40000.0, 0,
    plain("work/cr-modality-lut-rle.dcm", "cr-modality-lut-rle"))

# 1-bit frames, which end on a byte and which do not.
for n, frames, r, c in (("bits1-8x8-2frames", 2, 8, 8), ("bits1-5x5-3frames", 3, 5, 5), ("bits1-5x3", 1, 3, 5),
                        ("bits1-7x3-3frames", 3, 3, 7)):
    v = rng.integers(0, 2, frames * r * c).astype(np.uint8)
    v[0], v[-1] = 1, 1
    bits = np.packbits(v, bitorder="little").tobytes()
    ds = dataset(SC_BITS, r, c, frames, PhotometricInterpretation="MONOCHROME2", BitsAllocated=1, BitsStored=1,
                 HighBit=0, PixelRepresentation=0)
    ds.BurnedInAnnotation = "NO"
    ds.FrameIncrementPointer = pydicom.tag.Tag(0x0018, 0x2002)
    ds.FrameLabelVector = ["F"] * frames if frames > 1 else "F"
    add(n, save(ds, n, bits + (b"\0" if len(bits) % 2 else b"")), "grey", 0.5, 1.0)


# ---- enhanced multi-frame: shared and per-frame functional groups ------------
def enhanced(name, cls, empty=None, per_frame_rescale=True, frames=3, voi=None):
    """Frames rescaled from the per-frame groups (or the shared one); empty names
    a functional group sequence that is present with no item."""
    v = values(frames, 17, 23, -1500, 2500)
    ds = dataset(cls, 17, 23, frames, PhotometricInterpretation="MONOCHROME2", BitsAllocated=16, BitsStored=16,
                 HighBit=15, PixelRepresentation=1)
    ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL", "NONE"]
    ds.ContentDate, ds.ContentTime, ds.AcquisitionDateTime = "20260101", "120000", "20260101120000"
    shared = Dataset()
    measures = Dataset()
    measures.PixelSpacing = [0.5, 0.5]
    measures.SliceThickness = "1"
    shared.PixelMeasuresSequence = Sequence([] if empty == "measures" else [measures])
    orient = Dataset()
    orient.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    shared.PlaneOrientationSequence = Sequence([orient])
    pvt = Dataset()
    pvt.RescaleIntercept, pvt.RescaleSlope, pvt.RescaleType = "-1024", "1", "HU" if cls == ENH_CT else "US"
    if not per_frame_rescale:
        shared.PixelValueTransformationSequence = Sequence([] if empty == "transformation" else [pvt])
    if voi in ("shared", "both"):
        w = Dataset()
        w.WindowCenter, w.WindowWidth = "100", "1500"
        shared.FrameVOILUTSequence = Sequence([w])
    ds.SharedFunctionalGroupsSequence = Sequence([shared])
    per = []
    for i in range(frames):
        g = Dataset()
        pos = Dataset()
        pos.ImagePositionPatient = [0, 0, 2.0 * i]
        g.PlanePositionSequence = Sequence([] if (empty == "position" and i == 1) else [pos])
        content = Dataset()
        content.FrameAcquisitionNumber = i + 1
        content.DimensionIndexValues = [i + 1]
        g.FrameContentSequence = Sequence([content])
        if voi == "per-frame" or (voi == "both" and i != 1):
            w = Dataset()
            w.WindowCenter, w.WindowWidth = str(-200 + 300 * i), str(800 + 400 * i)
            g.FrameVOILUTSequence = Sequence([w])
        if per_frame_rescale:
            t = Dataset()
            t.RescaleIntercept, t.RescaleSlope = str(-1024 + 500 * i), ["1", "2", "0.5"][i % 3]
            t.RescaleType = pvt.RescaleType
            g.PixelValueTransformationSequence = Sequence([t])
        per.append(g)
    ds.PerFrameFunctionalGroupsSequence = Sequence(per)
    return save(ds, name, pack(v, 16, 16, 15, True))


def per_frame_references(row, src, center, width):
    """dcm2pnm applies the shared Pixel Value Transformation but not a frame's
    own: each frame is rendered from a copy whose shared group holds that
    frame's transformation."""
    ds = pydicom.dcmread(src)
    for i, g in enumerate(ds.PerFrameFunctionalGroupsSequence):
        copy = pydicom.dcmread(src)
        shared = copy.SharedFunctionalGroupsSequence[0]
        shared.PixelValueTransformationSequence = Sequence([g.PixelValueTransformationSequence[0]])
        for h in copy.PerFrameFunctionalGroupsSequence:
            del h.PixelValueTransformationSequence
        f = "work/%s-frame%d.dcm" % (row, i)
        copy.save_as(f)
        run("dcm2pnm", "-q", "+op", "+F", str(i + 1), "+Ww", repr(center), repr(width), f, "ref/%s.%d.pgm" % (row, i))


for n, cls, empty, per in (("enhanced-ct-shared", ENH_CT, None, False), ("enhanced-ct-per-frame", ENH_CT, None, True),
                           ("enhanced-mr-shared", ENH_MR, None, False), ("enhanced-mr-per-frame", ENH_MR, None, True),
                           ("enhanced-ct-empty-measures", ENH_CT, "measures", False),
                           ("enhanced-ct-empty-transformation", ENH_CT, "transformation", False),
                           ("enhanced-ct-empty-position", ENH_CT, "position", False)):
    f = enhanced(n, cls, empty, per, frames=2 if empty else 3)
    if per:
        # A slope of 0.5: dcmtk's integer values, as above.
        per_frame_references(n, f, 0.0, 3000.0)
        rows.append((n, f, "grey", 0.0, 3000.0, 1))
    else:
        add(n, f, "grey", 0.0, 3000.0, 0)
rle = convert("work/enhanced-ct-per-frame.dcm", "enhanced-ct-per-frame-rle", "dcmcrle", "-q")
per_frame_references("enhanced-ct-per-frame-rle", plain(rle, "enhanced-ct-per-frame-rle"), 0.0, 3000.0)
rows.append(("enhanced-ct-per-frame-rle", rle, "grey", 0.0, 3000.0, 1))


# VOI windows from the file (the first when there are several), and for the
# enhanced classes from the shared or per-frame Frame VOI LUT groups.
for n, src, centers, widths in (("ct16s-file-window", ct, "40", "400"),
                                ("mr12-two-file-windows", mr, "1500\\600", "1000\\3000"),
                                ("dx-intercept-file-window", "work/dx-intercept.dcm", "40", "400"),
                                ("cr12-mono1-file-window", m1, "3000", "5000")):
    f = "work/%s.dcm" % n
    shutil.copy(src, f)
    run("dcmodify", "-q", "-nb", "-i", "(0028,1050)=" + centers, "-i", "(0028,1051)=" + widths, f)
    add(n, f, "file-window", 0, 0, 1 if "mono1" in n else 0)
# dcm2pnm takes no window from the functional groups: each frame is rendered
# under the window its group gives, passed explicitly.
# In "both", frames 0 and 2 have windows of their own over the shared one, frame 1 only the shared one.
for n, voi in (("enhanced-ct-shared-voi", "shared"), ("enhanced-ct-per-frame-voi", "per-frame"),
               ("enhanced-ct-both-voi", "both")):
    f = enhanced(n, ENH_CT, None, False, voi=voi)
    groups = pydicom.dcmread(f, stop_before_pixels=True)
    for i, g in enumerate(groups.PerFrameFunctionalGroupsSequence):
        w = (g if "FrameVOILUTSequence" in g else groups.SharedFunctionalGroupsSequence[0]).FrameVOILUTSequence[0]
        run("dcm2pnm", "-q", "+op", "+F", str(i + 1), "+Ww", str(w.WindowCenter), str(w.WindowWidth), f,
            "ref/%s.%d.pgm" % (n, i))
    # dcmtk truncates its windowed value, so a sample on the window's top border
    # (exactly 255.0) can come out as 254.
    rows.append((n, f, "file-window", 0.0, 0.0, 1))


# ---- colour --------------------------------------------------------------------
def rgb_values(frames, rows, cols):
    y, x = np.mgrid[0:rows, 0:cols]
    v = np.empty((frames, rows, cols, 3), np.int64)
    for f in range(frames):
        v[f, ..., 0] = x * 255 // max(cols - 1, 1)
        v[f, ..., 1] = y * 255 // max(rows - 1, 1)
        v[f, ..., 2] = rng.integers(0, 256, (rows, cols))
        v[f, 0, 0], v[f, -1, -1] = (255, 0, 128), (0, 255, 7)
    return v


def colour(name, cls, photometric, planar, v, ba=8):
    frames, r, c = v.shape[:3]
    ds = dataset(cls, r, c, frames, PhotometricInterpretation=photometric, BitsAllocated=ba, BitsStored=ba,
                 HighBit=ba - 1, PixelRepresentation=0)
    ds.SamplesPerPixel = 3
    ds.PlanarConfiguration = planar
    a = v.transpose(0, 3, 1, 2) if planar else v
    return save(ds, name, a.astype(np.uint8 if ba == 8 else "<u2").tobytes())


def to_ybr(v, partial):
    r, g, b = (v[..., i].astype(float) for i in range(3))
    if partial:
        y = 16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256
        cb = 128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256
        cr = 128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256
    else:
        y = 0.299 * r + 0.587 * g + 0.114 * b
        cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
        cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b
    return np.clip(np.round(np.stack([y, cb, cr], -1)), 0, 255).astype(np.int64)


def subsampled(name, photometric, v, vertical):
    """4:2:2 (or 4:2:0 when vertical) stored as the standard lays it out:
    Y Y Cb Cr for each pair of a row; 4:2:0 keeps chroma on even rows only."""
    frames, r, c = v.shape[:3]
    ybr = to_ybr(v, "PARTIAL" in photometric)
    words = []
    for f in range(frames):
        for y in range(r):
            for x in range(0, c, 2):
                p = ybr[f, y, x:x + 2]
                cb = int(round(p[:, 1].mean()))
                cr = int(round(p[:, 2].mean()))
                if vertical and y % 2 == 0:
                    words += [p[0, 0], p[1, 0]]
                    continue
                words += [p[0, 0], p[1, 0], cb, cr]
    ds = dataset(SC, r, c, frames, PhotometricInterpretation=photometric, BitsAllocated=8, BitsStored=8, HighBit=7,
                 PixelRepresentation=0)
    ds.SamplesPerPixel = 3
    ds.PlanarConfiguration = 0
    data = bytes(np.array(words, np.uint8))
    return save(ds, name, data + (b"\0" if len(data) % 2 else b""))


rgb = colour("rgb", SC, "RGB", 0, rgb_values(2, 17, 24))
syntaxes(rgb, "rgb", "colour", codecs=("rle", "gdcm-rle", "jpeg-sv1", "jpegls", "j2k"),
         lossy=("jpeg-baseline", "jpegls-near", "j2k-lossy"))
rgbp = colour("rgb-planar", SC, "RGB", 1, rgb_values(2, 17, 23))
syntaxes(rgbp, "rgb-planar", "colour", codecs=("rle", "gdcm-rle"))
add("rgb16", colour("rgb16", SC, "RGB", 0, rgb_values(1, 17, 23) * 257, ba=16), "colour")
# YBR to RGB rounds: dcmtk's coefficients and exact ones land up to two steps
# apart (a full-range formula on partial-range samples misses by up to 37).
yf = to_ybr(rgb_values(1, 17, 24), False)
add("ybr-full", colour("ybr-full", SC, "YBR_FULL", 0, yf), "colour", 0, 0, 2)
add("ybr-full-planar", colour("ybr-full-planar", SC, "YBR_FULL", 1, yf), "colour", 0, 0, 2)
add("ybr-full-rle", convert("work/ybr-full.dcm", "ybr-full-rle", "dcmcrle", "-q"), "colour", 0, 0, 2,
    plain("work/ybr-full-rle.dcm", "ybr-full-rle"))
for n, pi, vertical in (("ybr-full-422", "YBR_FULL_422", False), ("ybr-partial-422", "YBR_PARTIAL_422", False),
                        ("ybr-partial-420", "YBR_PARTIAL_420", True)):
    add(n, subsampled(n, pi, rgb_values(2, 16, 24), vertical), "colour", 0, 0, 2)
# JPEG 2000 in YBR_RCT (lossless) and YBR_ICT (irreversible), as GDCM writes them.
for n, opts in (("rgb-j2k-rct", ("gdcmconv", "--j2k")),
                ("rgb-j2k-ict", ("gdcmconv", "--j2k", "--irreversible", "-q", "40"))):
    f = convert(rgb, n + "-raw", *opts)
    ts = pydicom.dcmread(f, stop_before_pixels=True)
    want = "YBR_RCT" if "rct" in n else "YBR_ICT"
    run("dcmodify", "-q", "-nb", "-m", "(0028,0004)=" + want, f)
    add(n, f, "colour", 0, 0, 0 if "rct" in n else 2, plain(f, n))


# ---- palettes ------------------------------------------------------------------
def palette(name, bits_entry, first, entries, ba=8, bs=8):
    r, c = 17, 23
    idx = values(1, r, c, 0, (1 << bs) - 1)
    ds = dataset(SC, r, c, 1, PhotometricInterpretation="PALETTE COLOR", BitsAllocated=ba, BitsStored=bs,
                 HighBit=bs - 1, PixelRepresentation=0)
    i = np.arange(entries)
    lut = [(i * 255 // max(entries - 1, 1)), (255 - i * 255 // max(entries - 1, 1)), (i * 97) % 256]
    for colour_name, table in zip(("Red", "Green", "Blue"), lut):
        setattr(ds, colour_name + "PaletteColorLookupTableDescriptor", [entries % 65536, first, bits_entry])
        if bits_entry == 8:
            data = table.astype(np.uint8).tobytes()
            data += b"\0" if len(data) % 2 else b""
        else:
            data = (table * 257).astype("<u2").tobytes()
        setattr(ds, colour_name + "PaletteColorLookupTableData", data)
        ds[getattr(pydicom.datadict, "tag_for_keyword")(colour_name + "PaletteColorLookupTableData")].VR = "OW"
    pixels = pack(idx, ba, bs, bs - 1, False)
    return save(ds, name, pixels)


add("palette-8bit-entries", palette("palette-8bit-entries", 8, 0, 256), "colour")
add("palette-8bit-first16", palette("palette-8bit-first16", 8, 16, 240), "colour")
add("palette-16bit-first0", palette("palette-16bit-first0", 16, 0, 256), "colour")
add("palette-16bit-first16", palette("palette-16bit-first16", 16, 16, 240), "colour")
add("palette-16bit-index", palette("palette-16bit-index", 16, 0, 4096, ba=16, bs=12), "colour")
pr = convert("work/palette-16bit-first0.dcm", "palette-16bit-first0-rle", "dcmcrle", "-q")
add("palette-16bit-first0-rle", pr, "colour", 0, 0, 0, plain(pr, "palette-16bit-first0-rle"))
for n, cmd in (("rgb-planar-dcmcrle", ("dcmcrle", "-q")), ("rgb-planar-gdcmrle", ("gdcmconv", "--rle"))):
    f = convert(rgbp, n, *cmd)
    pc = pydicom.dcmread(f, stop_before_pixels=True).get("PlanarConfiguration")
    assert pc == 1, (n, pc)  # what the issue names: RLE colour that says planar 1
    add(n, f, "colour", 0, 0, 0, plain(f, n))


# ---- the flood: about 983,000 empty private elements, deflated ----------------
def flood(name, count):
    """Private groups of empty elements in front of the pixel data, each block
    with its creator, the data set deflated."""
    base = grey(name + "-base", MR, 16, 12, 11, False, 0, 4095)
    ds = pydicom.dcmread(base)
    ds.file_meta.TransferSyntaxUID = "1.2.840.10008.1.2.1.99"
    path = "work/%s.dcm" % name
    ds.save_as(path, write_like_original=False)
    raw = open(path, "rb").read()
    meta_end = 144 + struct.unpack_from("<I", raw, 140)[0]
    dataset = zlib.decompress(raw[meta_end:], -15)
    at = dataset.index(struct.pack("<HH", 0x7FE0, 0x0010))
    body = bytearray()
    made, group = 0, 0x7001
    while made < count:
        body += b"".join(struct.pack("<HH2sH", group, b, b"LO", 6) + b"MATRIX" for b in range(0x10, 0x100))
        for block in range(0x10, 0x100):
            n = min(256, count - made)
            body += b"".join(struct.pack("<HH2sH", group, (block << 8) | e, b"LO", 0) for e in range(n))
            made += n
        group += 2
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    deflated = packer.compress(dataset[:at] + bytes(body) + dataset[at:]) + packer.flush()
    open(path, "wb").write(raw[:meta_end] + deflated)
    return base, path, made


# dcmdump reads every element of it; its picture is the base file's (a test
# of its own, not a row: it costs seconds where the pipeline is slow).
base, path, made = flood("flood", 983000)
run("dcmdump", "-q", "+L", "-M", path)
dcm2pnm("flood", base, "grey", 2000.0, 3000.0)
with open("flood.txt", "w") as f:
    f.write("%s %d %d 2000 3000\n" % (path, made, os.path.getsize(path)))

with open("matrix.txt", "w") as f:
    for r in rows:
        f.write("%s %s %s %r %r %d\n" % r)
open(stamp, "w").write(key)
print("dicom matrix: %d rows, %d refused by dcm2pnm" % (len(rows), sum(r[2] == "refused" for r in rows)))
