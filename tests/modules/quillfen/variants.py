#!/usr/bin/python3
"""The variants each medical format documents, one small generated file each,
with what the format's own library reads in it: nibabel for NIfTI, Analyze and
MINC, teem's unu for NRRD, minc-tools and h5py writing MINC, and for MetaImage
(which has no library here) the array the file was written from.
OUTDIR/<format>/<name> beside <name>.expected: frames, rows and columns as
int32, then float32 (grey) values, top-down rows, frames in order; or, for a
colour file, <name>.expected-rgb with the same shape and 8-bit RGB triples.
Usage: variants.py OUTDIR"""
import bz2
import gzip
import os
import struct
import subprocess
import sys
import zlib

import h5py
import nibabel as nib
import numpy as np

W, H, D = 7, 5, 3
out = sys.argv[1]
FORMATS = ("nifti", "analyze", "minc", "nrrd", "meta")
for sub in FORMATS:
    os.makedirs(os.path.join(out, sub), exist_ok=True)


def path(fmt, name):
    return os.path.join(out, fmt, name)


def write(fmt, name, data):
    with open(path(fmt, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def expect(fmt, name, frames):
    """frames: [frame][row][column] grey values as they must be shown."""
    frames = np.asarray(frames, dtype=np.float64)
    write(fmt, name + ".expected",
          struct.pack("<3i", *frames.shape) + np.ascontiguousarray(frames, dtype="<f4").tobytes())


def expect_rgb(fmt, name, frames):
    """frames: [frame][row][column][3] 8-bit colour as it must be shown."""
    frames = np.asarray(frames)
    write(fmt, name + ".expected-rgb",
          struct.pack("<3i", *frames.shape[:3]) + np.ascontiguousarray(frames, dtype=np.uint8).tobytes())


def run(*cmd, stdin=None):
    subprocess.run(cmd, check=True, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


PLANE = {"S": "axial", "I": "axial", "A": "coronal", "P": "coronal", "L": "sagittal", "R": "sagittal"}


def shown(canon, plane):
    """A volume in right-anterior-superior index order as the viewer shows its
    plane: axial with columns to the patient's left, rows to the back, frames
    upwards; coronal and sagittal with rows downwards."""
    lpi = canon[::-1, ::-1, ::-1]
    if plane == "axial":
        return np.transpose(lpi[:, :, ::-1], (2, 1, 0))
    return np.transpose(lpi, (1, 2, 0) if plane == "coronal" else (0, 2, 1))


def judged(fmt, name, slice_axis=2):
    """What nibabel reads in a file, shown in the plane of its slices; axes
    past the third follow one another as more frames."""
    img = nib.load(path(fmt, name))
    data = np.asanyarray(img.get_fdata())
    if data.ndim == 2:
        data = data[:, :, None]
    if fmt == "minc" and data.ndim == 4:
        data = np.moveaxis(data, 0, 3)  # MINC's record dimension comes first
    ornt = nib.io_orientation(img.affine)
    plane = PLANE[nib.aff2axcodes(img.affine)[slice_axis]]
    extra = data.reshape(data.shape[:3] + (-1,), order="F")
    return np.concatenate([shown(nib.apply_orientation(extra[..., k], ornt), plane) for k in range(extra.shape[3])])


rng = np.random.default_rng(38)
# ---- NIfTI-1 and -2 ---------------------------------------------------------------
RAS = np.diag([1.0, 1.0, 1.0, 1.0])
base = rng.integers(0, 120, size=(W, H, D))
TYPES = {"uint8": np.uint8, "int8": np.int8, "int16": np.int16, "uint16": np.uint16, "int32": np.int32,
         "uint32": np.uint32, "int64": np.int64, "uint64": np.uint64, "float32": np.float32,
         "float64": np.float64}
for label, dtype in TYPES.items():
    info = np.iinfo(dtype) if np.issubdtype(dtype, np.integer) else None
    data = base.astype(np.float64)
    if info is not None:
        # Reach each end of the type: the sign bit and the top byte matter.
        step = (int(info.max) - int(info.min)) // 119
        data = np.array([int(b) * step + int(info.min) for b in base.ravel()], dtype=object)
        data = data.reshape(base.shape).astype(dtype)
        data.flat[0], data.flat[1] = info.max, info.min
    else:
        data = (data - 60.25).astype(dtype)
    for cls, ext in ((nib.Nifti1Image, ".nii"), (nib.Nifti2Image, "-2.nii")):
        img = cls(data, RAS, dtype=dtype)
        img.set_qform(RAS, code=1)
        name = label + ext
        nib.save(img, path("nifti", name))
        expect("nifti", name, judged("nifti", name))
# Colour: RGB24 and RGBA32, shown as their red, green and blue.
rgb = rng.integers(0, 256, size=(W, H, D, 3)).astype(np.uint8)
for label, channels in (("rgb24", 3), ("rgba32", 4)):
    dt = np.dtype([(c, "u1") for c in "RGBA"[:channels]])
    packed = np.zeros((W, H, D), dtype=dt)
    for k, c in enumerate("RGBA"[:channels]):
        packed[c] = rgb[..., k] if k < 3 else 200
    img = nib.Nifti1Image(packed, RAS)
    img.set_qform(RAS, code=1)
    nib.save(img, path("nifti", label + ".nii"))
    back = np.asanyarray(nib.load(path("nifti", label + ".nii")).dataobj)
    cube = np.stack([back[c] for c in "RGB"], axis=-1)
    expect_rgb("nifti", label + ".nii", np.stack([shown(cube[..., k], "axial") for k in range(3)], axis=-1))
# Scaling: slope and intercept as nibabel applies them (a slope of 0 or NaN: none).
for label, slope, inter in (("scl-2-3", 2.0, -3.0), ("scl-neg", -1.5, 10.0), ("scl-0", 0.0, 5.0),
                            ("scl-nan", np.nan, np.nan), ("scl-frac", 0.125, 0.5)):
    img = nib.Nifti1Image(base.astype(np.int16), RAS)
    img.set_qform(RAS, code=1)
    img.header["scl_slope"], img.header["scl_inter"] = slope, inter
    nib.save(img, path("nifti", label + ".nii"))
    with open(path("nifti", label + ".nii"), "r+b") as f:
        f.seek(112)
        f.write(struct.pack("<ff", slope, inter))
    expect("nifti", label + ".nii", judged("nifti", label + ".nii"))
# Orientation codes: the sform wins when set, else the qform; neither: the base.
turn = np.array([[0, 0, 1, 0], [-1, 0, 0, 0], [0, -1, 0, 0], [0, 0, 0, 1]], dtype=float)  # sagittal
tilt = np.array([[-1, 0, 0, 0], [0, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 1]], dtype=float)  # coronal
for label, scode, saff, qcode, qaff in (("sform1", 1, turn, 0, None), ("sform2-qform1", 2, tilt, 1, turn),
                                        ("sform3", 3, tilt, 0, None), ("sform4", 4, turn, 0, None),
                                        ("qform1", 0, None, 1, tilt), ("qform2-flip", 0, None, 2,
                                                                        np.diag([-1.0, 1.0, -1.0, 1.0]))):
    img = nib.Nifti1Image(base.astype(np.int16), None)
    img.set_sform(saff, code=scode)
    img.set_qform(qaff, code=qcode)
    nib.save(img, path("nifti", label + ".nii"))
    expect("nifti", label + ".nii", judged("nifti", label + ".nii"))
# Four to seven dimensions: the axes past the third are more frames.
for shape in ((W, H, D, 2), (W, H, D, 2, 2), (W, H, 2, 1, 1, 3), (W, H, 1, 2, 1, 1, 2), (W, H)):
    data = rng.integers(-500, 500, size=shape).astype(np.int16)
    img = nib.Nifti1Image(data, RAS)
    img.set_qform(RAS, code=1)
    name = "dims%d-%s.nii" % (len(shape), "x".join(str(s) for s in shape))
    nib.save(img, path("nifti", name))
    expect("nifti", name, judged("nifti", name))
# Pairs and compression, NIfTI-1 and -2; big-endian headers.
for label, cls, ext in (("pair", nib.Nifti1Pair, ".img"), ("pair-gz", nib.Nifti1Pair, ".img.gz"),
                        ("single-gz", nib.Nifti1Image, ".nii.gz"), ("pair2", nib.Nifti2Pair, ".img"),
                        ("single2-gz", nib.Nifti2Image, ".nii.gz")):
    img = cls(base.astype(np.float32) / 8, RAS)
    img.set_qform(RAS, code=1)
    nib.save(img, path("nifti", label + ext))
    expect("nifti", label + ext, judged("nifti", label + ext))
big = nib.Nifti1Image(base.astype(">i4") - 60, RAS, header=nib.Nifti1Header(endianness=">"))
big.set_qform(RAS, code=1)
nib.save(big, path("nifti", "big-endian.nii"))
assert open(path("nifti", "big-endian.nii"), "rb").read(4) == b"\0\0\1\x5c"
expect("nifti", "big-endian.nii", judged("nifti", "big-endian.nii"))

# ---- Analyze 7.5 --------------------------------------------------------------------
for label, dtype in (("uint8", np.uint8), ("int16", np.int16), ("int32", np.int32), ("float32", np.float32),
                     ("float64", np.float64)):
    data = (base - (0 if dtype == np.uint8 else 50)).astype(dtype)
    img = nib.AnalyzeImage(data, np.diag([-1.0, 1.0, 1.0, 1.0]))
    nib.save(img, path("analyze", label + ".img"))
    expect("analyze", label + ".img", judged("analyze", label + ".img"))
img = nib.AnalyzeImage(base.astype(">i2"), np.diag([-1.0, 1.0, 1.0, 1.0]), header=nib.AnalyzeHeader(endianness=">"))
nib.save(img, path("analyze", "big-endian.img"))
expect("analyze", "big-endian.img", judged("analyze", "big-endian.img"))

# ---- MINC 1 by rawtominc, MINC 2 by mincconvert and h5py, judged by nibabel -------------
stored = base.astype(np.float64)  # [x][y][z]
zyx = np.ascontiguousarray(np.transpose(base, (2, 1, 0)))
for label, itype, sign, np_type, extra in (
        ("byte", "-byte", "-unsigned", "u1", ["-scan_range"]), ("sbyte", "-byte", "-signed", "i1", ["-scan_range"]),
        ("short", "-short", "-signed", "<i2", ["-scan_range"]), ("ushort", "-short", "-unsigned", "<u2", ["-scan_range"]),
        ("int", "-int", "-signed", "<i4", ["-scan_range"]), ("float", "-float", "-signed", "<f4", ["-scan_range"]),
        ("double", "-double", "-signed", "<f8", ["-scan_range"]),
        ("short-range", "-short", "-signed", "<i2", ["-range", "10", "100", "-real_range", "-1", "1"]),
        ("short-real", "-short", "-signed", "<i2", ["-real_range", "-5", "5"]),
        ("byte-real", "-byte", "-unsigned", "u1", ["-real_range", "0", "1000"])):
    values = zyx - (40 if sign == "-signed" and np_type != "u1" else 0)
    raw = path("minc", label + ".raw")
    with open(raw, "wb") as f:
        f.write(values.astype(np_type).tobytes())
    for two in ((), ("-2",)):
        name = label + ("-2" if two else "") + ".mnc"
        with open(raw, "rb") as f:
            run("rawtominc", "-clobber", itype, sign, *extra, *two, path("minc", name), str(D), str(H), str(W),
                stdin=f)
        expect("minc", name, judged("minc", name, 0))
    os.remove(raw)
# MINC 1 turned into MINC 2 by mincconvert: image-max and -min as single values.
run("mincconvert", "-clobber", "-2", path("minc", "short-real.mnc"), path("minc", "converted-2.mnc"))
expect("minc", "converted-2.mnc", judged("minc", "converted-2.mnc", 0))
# Real values scaled slice by slice (rawtominc scans each slice's range).
real = (zyx.astype(np.float32) * np.float32(1.5) - 70) * (1 + np.arange(D)[:, None, None])
with open(path("minc", "real.raw"), "wb") as f:
    f.write(real.astype("<f4").tobytes())
for two in ((), ("-2",)):
    name = "slices-scaled%s.mnc" % ("-2" if two else "")
    run("rawtominc", "-clobber", "-float", "-oshort", "-scan_range", "-input", path("minc", "real.raw"), *two,
        path("minc", name), str(D), str(H), str(W))
    expect("minc", name, judged("minc", name, 0))
# Other dimension orders.
for label, opts, order, slice_axis in (("sagittal", ["-sagittal"], (0, 2, 1), 0),
                                       ("coronal", ["-coronal"], (1, 2, 0), 1),
                                       ("xyz", ["-xyz"], (0, 1, 2), 0), ("yzx", ["-yzx"], (1, 2, 0), 1)):
    sto = np.ascontiguousarray(np.transpose(base, order)).astype("<i2")
    with open(path("minc", "o.raw"), "wb") as f:
        f.write(sto.tobytes())
    for two in ((), ("-2",)):
        name = "order-%s%s.mnc" % (label, "-2" if two else "")
        with open(path("minc", "o.raw"), "rb") as f:
            run("rawtominc", "-clobber", "-short", "-signed", "-scan_range", *opts, *two, path("minc", name),
                *[str(s) for s in sto.shape], stdin=f)
        expect("minc", name, judged("minc", name, 0))
for f in ("o.raw", "real.raw"):
    os.remove(path("minc", f))

# valid_min and valid_max in place of valid_range (MINC 1 by ncgen), judged
# by minc-tools' own reading of real values (nibabel reads valid_range only).
stored16 = (zyx * 200 + 1000).astype(np.int16)
cdl = ["netcdf vm {", "dimensions:", "  zspace = %d ;" % D, "  yspace = %d ;" % H, "  xspace = %d ;" % W,
       "variables:", "  double zspace ;", "    zspace:step = 1. ;", "  double yspace ;", "    yspace:step = 1. ;",
       "  double xspace ;", "    xspace:step = 1. ;", "  short image(zspace, yspace, xspace) ;",
       '    image:signtype = "signed__" ;', "    image:valid_min = 1000. ;", "    image:valid_max = 30000. ;",
       "  double image-max(zspace) ;", "  double image-min(zspace) ;", "data:",
       "  image = %s ;" % ", ".join(str(v) for v in stored16.ravel()),
       "  image-max = 10, 20, 30 ;", "  image-min = -10, 0, 5 ;", "}"]
write("minc", "vm.cdl", "\n".join(cdl) + "\n")
run("ncgen", "-b", "-k", "classic", "-o", path("minc", "valid-min-max.mnc"), path("minc", "vm.cdl"))
os.remove(path("minc", "vm.cdl"))
real_zyx = np.frombuffer(subprocess.run(["mincextract", "-double", path("minc", "valid-min-max.mnc")], check=True,
                                        capture_output=True).stdout, "<f8").reshape(D, H, W)
expect("minc", "valid-min-max.mnc", shown(np.transpose(real_zyx, (2, 1, 0)), "axial"))


def minc2(name, image, dimorder, image_max=None, image_min=None, max_order=None, valid_range=None, min_order=None):
    """A MINC 2 file as h5py writes it, with each scaling dataset's own shape."""
    with h5py.File(path("minc", name), "w") as f:
        f.attrs["minc_version"] = np.bytes_(b"2.0")
        img = f.create_dataset("minc-2.0/image/0/image", data=image)
        img.attrs["dimorder"] = np.bytes_(dimorder.encode())
        if valid_range is not None:
            img.attrs["valid_range"] = np.asarray(valid_range, dtype=np.float64)
        for dim in dimorder.split(","):
            d = f.create_dataset("minc-2.0/dimensions/" + dim, data=0)
            d.attrs["spacing"] = np.bytes_(b"regular__")
            d.attrs["step"] = 1.0
            d.attrs["start"] = 0.0
        for key, values in (("image-max", image_max), ("image-min", image_min)):
            if values is None:
                continue
            ds = f.create_dataset("minc-2.0/image/0/" + key, data=np.asarray(values, dtype=np.float64))
            order = max_order if key == "image-max" or min_order is None else min_order
            if order is not None:
                ds.attrs["dimorder"] = np.bytes_(order.encode())


u16 = (zyx * 500).astype(np.uint16)
minc2("h5-scalar-named.mnc", u16, "zspace,yspace,xspace", 12.5, -3.0, "zspace", min_order="zspace,yspace")
minc2("h5-scalar.mnc", u16, "zspace,yspace,xspace", 800.0, 100.0, "")
minc2("h5-per-slice.mnc", u16, "zspace,yspace,xspace", [10.0, 20.0, 40.0], [0.0, -5.0, 5.0], "zspace")
minc2("h5-valid-range.mnc", u16, "zspace,yspace,xspace", [10.0, 20.0, 40.0], [0.0, -5.0, 5.0], "zspace",
      valid_range=[1000, 40000])
minc2("h5-int8.mnc", (zyx - 60).astype(np.int8), "zspace,yspace,xspace", 1.0, -1.0, "")
minc2("h5-float.mnc", zyx.astype(np.float32) / 3, "zspace,yspace,xspace", 1.0, 0.0, "")
minc2("h5-records.mnc", np.stack([u16, u16[::-1]]), "time,zspace,yspace,xspace",
      [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]], [[0.0] * 3, [-1.0] * 3], "time,zspace")
for name in ("h5-scalar-named.mnc", "h5-scalar.mnc", "h5-per-slice.mnc", "h5-valid-range.mnc",
             "h5-int8.mnc", "h5-float.mnc", "h5-records.mnc"):
    expect("minc", name, judged("minc", name, 0))

# ---- NRRD, judged by unu ------------------------------------------------------------
unu = subprocess.run(["sh", "-c", "command -v teem-unu || command -v unu"], capture_output=True,
                     text=True).stdout.strip()


def unu_values(name, code=None):
    """The samples as unu reads them: rewritten raw and little-endian in
    their own type (`code`; unu turns 64-bit integers past 2^63 into negative
    doubles), or else as doubles."""
    run(unu, "save", "-f", "nrrd", "-e", "raw", "-en", "little", "-i", path("nrrd", name), "-o",
        path("nrrd", "judge.nrrd"))
    if code is None:
        run(unu, "convert", "-t", "double", "-i", path("nrrd", "judge.nrrd"), "-o", path("nrrd", "judge.nrrd"))
    judge = open(path("nrrd", "judge.nrrd"), "rb").read()
    os.remove(path("nrrd", "judge.nrrd"))
    return np.frombuffer(judge[judge.index(b"\n\n") + 2:], "<" + (code or "f8")).astype(np.float64)


mem = rng.integers(-3000, 3000, size=(D, H, W))  # frames, rows, columns


def spread(code):
    """Samples of a type that reach its top bit: unsigned ones near their
    highest value, signed ones on both sides of zero."""
    if code[0] == "f":
        return mem.copy()
    if code[0] == "i":
        return (mem % 100 - 50) if code == "i1" else mem.copy()
    top = int(np.iinfo(code).max)
    return np.array([top - abs(int(v)) % min(top, 3000) for v in mem.ravel()], dtype=code).reshape(mem.shape)


NTYPES = (("signed char", "i1"), ("uchar", "u1"), ("short", "i2"), ("ushort", "u2"), ("int", "i4"),
          ("uint", "u4"), ("longlong", "i8"), ("ulonglong", "u8"), ("float", "f4"), ("double", "f8"))
head = "dimension: 3\nsizes: %d %d %d\n" % (W, H, D)
for magic in range(1, 6):
    name = "magic%d.nrrd" % magic
    write("nrrd", name, ("NRRD000%d\ntype: short\n%sendian: little\nencoding: raw\n\n" % (magic, head)).encode() +
          mem.astype("<i2").tobytes())
    expect("nrrd", name, unu_values(name).reshape(D, H, W))
for tname, code in NTYPES:
    vals = mem.copy()
    vals = spread(code)
    for endian in ("little", "big"):
        for enc in ("raw", "gzip", "bzip2", "ascii", "hex"):
            if enc in ("ascii", "hex") and endian == "big" and enc == "ascii":
                continue
            dt = np.dtype(code).newbyteorder("<" if endian == "little" else ">")
            raw = vals.astype(dt).tobytes()
            body = {"raw": raw, "gzip": gzip.compress(raw), "bzip2": bz2.compress(raw), "hex": raw.hex().encode(),
                    "ascii": "\n".join(" ".join(str(v) for v in row)
                                       for row in vals.astype(dt).reshape(-1, W)).encode()}[enc]
            name = "%s-%s-%s.nrrd" % (tname.replace(" ", ""), endian, enc)
            write("nrrd", name, ("NRRD0004\ntype: %s\n%sendian: %s\nencoding: %s\n\n" %
                                 (tname, head, endian, enc)).encode() + body)
            expect("nrrd", name, unu_values(name, code).reshape(D, H, W))
# Kinds: a first axis of colour samples is colour; any other kind is grey.
col = rng.integers(0, 256, size=(D, H, W, 4))
for kind, n in (("RGB-color", 3), ("RGBA-color", 4), ("3-color", 3), ("4-color", 4), ("vector", 3),
                ("3-vector", 3), ("4-vector", 4), ("domain", 3), ("list", 3), ("space", 3)):
    name = "kind-%s.nrrd" % kind.lower()
    write("nrrd", name, ("NRRD0004\ntype: uchar\ndimension: 4\nsizes: %d %d %d %d\nkinds: %s domain domain domain\n"
                         "encoding: raw\n\n" % (n, W, H, D, kind)).encode() + col[..., :n].astype("u1").tobytes())
    v = unu_values(name).reshape(D, H, W, n)
    if kind.lower() in ("domain", "list", "space"):
        # Grey: the first axis is the columns, the others rows and frames.
        expect("nrrd", name, v.reshape(D * H, W, n))
    else:
        expect_rgb("nrrd", name, v[..., :3])

# Two axes: one picture, grey or colour; four axes: volumes one after another.
write("nrrd", "plane.nrrd", ("NRRD0004\ntype: short\ndimension: 2\nsizes: %d %d\nendian: big\nencoding: raw\n\n"
                             % (W, H)).encode() + mem[0].astype(">i2").tobytes())
expect("nrrd", "plane.nrrd", unu_values("plane.nrrd").reshape(1, H, W))
write("nrrd", "plane-rgb.nrrd", ("NRRD0004\ntype: uchar\ndimension: 3\nsizes: 3 %d %d\nkinds: RGB-color space space\n"
                                 "encoding: raw\n\n" % (W, H)).encode() + col[0, ..., :3].astype("u1").tobytes())
expect_rgb("nrrd", "plane-rgb.nrrd", unu_values("plane-rgb.nrrd").reshape(1, H, W, 3))
write("nrrd", "volumes.nrrd", ("NRRD0004\ntype: int\ndimension: 4\nsizes: %d %d %d 2\nendian: little\n"
                               "encoding: gzip\n\n" % (W, H, D)).encode() +
      gzip.compress(np.concatenate([mem, -mem]).astype("<i4").tobytes()))
expect("nrrd", "volumes.nrrd", unu_values("volumes.nrrd").reshape(2 * D, H, W))
# Data files: one file, a list of files of one or of several slices, a
# numbered run (min, max, step, and the slice axes each file holds).
sl = mem.astype("<i2")
write("nrrd", "all.raw", b"\x11" * 5 + sl.tobytes())
for k in range(D):
    write("nrrd", "s%d.raw" % (2 * k + 1), sl[k].tobytes())
write("nrrd", "v0.raw", sl.tobytes())
write("nrrd", "v1.raw", sl[::-1].tobytes())
lead = "NRRD0005\ntype: short\n%sendian: little\nencoding: raw\n" % head
for name, field in (("file.nrrd", "byte skip: 5\ndata file: all.raw\n"),
                    ("list.nrrd", "data file: LIST\ns1.raw\ns3.raw\ns5.raw\n"),
                    ("list-2.nrrd", "data file: LIST 2\ns1.raw\ns3.raw\ns5.raw\n"),
                    ("run.nrrd", "data file: s%d.raw 1 5 2\n"),
                    ("run-2.nrrd", "data file: s%d.raw 1 5 2 2\n"),
                    ("run-down.nrrd", "data file: s%d.raw 5 1 -2 2\n"),
                    ("lines.nrrd", "line skip: 2\ndata file: lines.raw\n")):
    write("nrrd", name, lead + field)
write("nrrd", "lines.raw", b"first line\nsecond\r\n" + sl.tobytes())
# Files of several slices: two volumes of a time series, one file each.
write("nrrd", "list-3.nrrd", "NRRD0004\ntype: short\ndimension: 4\nsizes: %d %d %d 2\nendian: little\n"
      "encoding: raw\ndata file: LIST 3\nv0.raw\nv1.raw\n" % (W, H, D))
expect("nrrd", "list-3.nrrd", unu_values("list-3.nrrd").reshape(2 * D, H, W))
write("nrrd", "run-3.nrrd", "NRRD0004\ntype: short\ndimension: 4\nsizes: %d %d %d 2\nendian: little\n"
      "encoding: raw\ndata file: v%%d.raw 1 0 -1 3\n" % (W, H, D))
expect("nrrd", "run-3.nrrd", unu_values("run-3.nrrd").reshape(2 * D, H, W))
for name in ("file.nrrd", "list.nrrd", "list-2.nrrd", "run.nrrd", "run-2.nrrd", "run-down.nrrd",
             "lines.nrrd"):
    expect("nrrd", name, unu_values(name).reshape(D, H, W))

# ---- MetaImage: the array each file was written from ----------------------------------
MTYPES = (("MET_CHAR", "i1"), ("MET_UCHAR", "u1"), ("MET_SHORT", "i2"), ("MET_USHORT", "u2"), ("MET_INT", "i4"),
          ("MET_UINT", "u4"), ("MET_LONG", "i4"), ("MET_ULONG", "u4"), ("MET_LONG_LONG", "i8"),
          ("MET_ULONG_LONG", "u8"), ("MET_FLOAT", "f4"), ("MET_DOUBLE", "f8"))
meta = "ObjectType = Image\nNDims = 3\nDimSize = %d %d %d\n" % (W, H, D)
for tname, code in MTYPES:
    vals = mem.copy()
    vals = spread(code)
    vals = vals.astype(code) if code[0] != "f" else (vals / 7).astype(code)
    for msb in (False, True):
        name = "%s-%s.mha" % (tname.lower(), "msb" if msb else "lsb")
        write("meta", name, (meta + "ElementType = %s\nBinaryDataByteOrderMSB = %s\nElementDataFile = LOCAL\n" %
                             (tname, msb)).encode() + vals.astype(vals.dtype.newbyteorder(">" if msb else "<")).tobytes())
        expect("meta", name, vals.astype(np.float64))
# Channels: three and four are colour (integer samples scaled by their type's
# range, floating point ones within 0..1 by 255).
for n in (3, 4):
    c8 = col[..., :n].astype("u1")
    write("meta", "channels%d.mha" % n, (meta + "ElementType = MET_UCHAR\nElementNumberOfChannels = %d\n"
                                          "ElementDataFile = LOCAL\n" % n).encode() + c8.tobytes())
    expect_rgb("meta", "channels%d.mha" % n, c8[..., :3])
    write("meta", "channels%d-float.mha" % n, (meta + "ElementType = MET_FLOAT\nElementNumberOfChannels = %d\n"
                                                "ElementDataFile = LOCAL\n" % n).encode() +
          (c8.astype("<f4") / 255).astype("<f4").tobytes())
    expect_rgb("meta", "channels%d-float.mha" % n, c8[..., :3])
# Two and four dimensions.
write("meta", "plane.mha", ("ObjectType = Image\nNDims = 2\nDimSize = %d %d\nElementType = MET_SHORT\n"
                            "ElementDataFile = LOCAL\n" % (W, H)).encode() + mem[0].astype("<i2").tobytes())
expect("meta", "plane.mha", mem[:1])
write("meta", "volumes.mha", ("ObjectType = Image\nNDims = 4\nDimSize = %d %d %d 2\nElementType = MET_INT\n"
                              "ElementDataFile = LOCAL\n" % (W, H, D)).encode() +
      np.concatenate([mem, -mem]).astype("<i4").tobytes())
expect("meta", "volumes.mha", np.concatenate([mem, -mem]))
# Header sizes and data files: skipped bytes, the samples at the end (-1), a
# list of slices, a numbered run.
s16 = mem.astype("<i2")
write("meta", "skip.raw", b"\x42" * 17 + s16.tobytes())
write("meta", "tail.raw", b"\x43" * 29 + s16.tobytes())
for k in range(D):
    write("meta", "m%d.raw" % (k * 3), s16[k].tobytes())
for name, field in (("skip.mhd", "HeaderSize = 17\nElementDataFile = skip.raw\n"),
                    ("tail.mhd", "HeaderSize = -1\nElementDataFile = tail.raw\n"),
                    ("list.mhd", "ElementDataFile = LIST\nm0.raw\nm3.raw\nm6.raw\n"),
                    ("list-2d.mhd", "ElementDataFile = LIST 2D\nm0.raw\nm3.raw\nm6.raw\n"),
                    ("run.mhd", "ElementDataFile = m%d.raw 0 6 3\n"),
                    ("run-2.mhd", "ElementDataFile = m%d.raw 0 6 3 2\n")):
    write("meta", name, meta + "ElementType = MET_SHORT\n" + field)
    expect("meta", name, mem)

# ---- pictures, judged by ImageMagick ------------------------------------------------
os.makedirs(path("pictures", ""), exist_ok=True)


def magick(src, *opts):
    """Every image ImageMagick reads in a file, as 8-bit RGB arrays."""
    data = subprocess.run(["convert", src, *opts, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    images, at = [], 0
    while at < len(data):
        fields, p = [], at + 2
        while len(fields) < 3:
            while data[p:p + 1].isspace():
                p += 1
            q = p
            while not data[q:q + 1].isspace():
                q += 1
            fields.append(int(data[p:q]))
            p = q
        w, h, _ = fields
        images.append(np.frombuffer(data, np.uint8, w * h * 3, p + 1).reshape(h, w, 3))
        at = p + 1 + w * h * 3
    return images


def magick_rgba(src, *opts):
    """Every image ImageMagick composes of a file, as 8-bit RGBA arrays."""
    sizes = subprocess.run(["convert", src, *opts, "-format", "%w %h\n", "info:"], check=True, capture_output=True,
                           text=True).stdout.split()
    data = subprocess.run(["convert", src, *opts, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    images, at = [], 0
    for k in range(0, len(sizes), 2):
        w, h = int(sizes[k]), int(sizes[k + 1])
        images.append(np.frombuffer(data, np.uint8, w * h * 4, at).reshape(h, w, 4))
        at += w * h * 4
    assert at == len(data)
    return images


def expect_pictures(name, images):
    """One record (1 frame) for each image, in order: RGB, or RGBA whose
    transparent pixels the library may show in any colour."""
    blob = b""
    for im in images:
        blob += struct.pack("<3i", 1, im.shape[0], im.shape[1]) + np.ascontiguousarray(im, np.uint8).tobytes()
    write("pictures", name + (".expected-rgba" if images[0].shape[2] == 4 else ".expected-rgb"), blob)


def lzw(indices, bits):
    """GIF image data for these palette indices: literal codes only, a clear
    code often enough that the code width never grows."""
    bits = max(bits, 2)
    clear, end, width = 1 << bits, (1 << bits) + 1, bits + 1
    codes, run = [clear], 0
    for i in indices:
        if run == (1 << bits) - 3:
            codes.append(clear)
            run = 0
        codes.append(int(i))
        run += 1
    codes.append(end)
    acc, n, out = 0, 0, bytearray()
    for c in codes:
        acc |= c << n
        n += width
        while n >= 8:
            out.append(acc & 255)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc & 255)
    blocks = b"".join(bytes([len(out[k:k + 255])]) + bytes(out[k:k + 255]) for k in range(0, len(out), 255))
    return bytes([bits]) + blocks + b"\0"


def palette_bytes(pal, bits):
    pal = list(pal) + [(0, 0, 0)] * ((1 << bits) - len(pal))
    return b"".join(bytes(c) for c in pal)


def gif(name, sw, sh, frames, global_pal=None, gbits=8):
    """frames: dicts of x, y, pixels (2-D indices), and optionally pal (local),
    bits, disposal, transparent, interlace, delay."""
    out = b"GIF89a" + struct.pack("<HH", sw, sh)
    if global_pal is not None:
        out += bytes([0x80 | 0x70 | (gbits - 1), 0, 0]) + palette_bytes(global_pal, gbits)
    else:
        out += bytes([0x70, 0, 0])
    out += b"!\xff\x0bNETSCAPE2.0\x03\x01\0\0\0"
    for f in frames:
        t = f.get("transparent")
        flags = (f.get("disposal", 0) << 2) | (1 if t is not None else 0)
        out += b"!\xf9\x04" + bytes([flags]) + struct.pack("<H", f.get("delay", 10)) + bytes([t or 0, 0])
        px = np.asarray(f["pixels"])
        h, w = px.shape
        bits = f.get("bits", gbits)
        lflags = 0
        if f.get("pal") is not None:
            lflags |= 0x80 | (bits - 1)
        rows = list(range(h))
        if f.get("interlace"):
            lflags |= 0x40
            rows = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
        out += b"," + struct.pack("<HHHH", f["x"], f["y"], w, h) + bytes([lflags])
        if f.get("pal") is not None:
            out += palette_bytes(f["pal"], bits)
        out += lzw(px[rows].ravel(), bits)
    write("pictures", name, out + b";")
    expect_pictures(name, magick_rgba(path("pictures", name), "-coalesce"))


def colours(n, seed):
    r = np.random.default_rng(seed)
    return [tuple(int(v) for v in r.integers(0, 256, 3)) for _ in range(n)]


P256, P16, P2 = colours(256, 1), colours(16, 2), [(250, 250, 240), (10, 20, 160)]
SW, SH = 23, 17
full = rng.integers(0, 256, size=(SH, SW))
# Each disposal method after each other one, frames of odd sizes at odd offsets.
for first in range(4):
    for second in range(4):
        gif("dispose-%d-%d.gif" % (first, second), SW, SH, [
            dict(x=0, y=0, pixels=full, disposal=1),
            dict(x=3, y=5, pixels=rng.integers(0, 256, size=(7, 9)), disposal=first),
            dict(x=11, y=1, pixels=rng.integers(0, 256, size=(13, 5)), disposal=second),
            dict(x=1, y=2, pixels=rng.integers(0, 256, size=(3, 3)))], P256)
# Transparency: the frame below shows through.
holes = rng.integers(0, 256, size=(9, 11))
holes[::2, ::3] = 7
gif("transparent.gif", SW, SH, [dict(x=0, y=0, pixels=full, disposal=1),
                                dict(x=5, y=3, pixels=holes, transparent=7, disposal=1),
                                dict(x=0, y=8, pixels=holes[:, ::-1], transparent=7)], P256)
# Local palettes of 1, 4 and 8 bits, and a global one of 1 and 4 bits.
gif("local-palettes.gif", SW, SH, [dict(x=0, y=0, pixels=rng.integers(0, 2, size=(SH, SW)), pal=P2, bits=1),
                                   dict(x=2, y=3, pixels=rng.integers(0, 16, size=(5, 7)), pal=P16, bits=4),
                                   dict(x=9, y=9, pixels=rng.integers(0, 256, size=(8, 14)), pal=P256, bits=8)],
    P256)
gif("global-1bit.gif", SW, SH, [dict(x=0, y=0, pixels=rng.integers(0, 2, size=(SH, SW)), bits=1)], P2, gbits=1)
gif("global-4bit.gif", SW, SH, [dict(x=0, y=0, pixels=rng.integers(0, 16, size=(SH, SW)), bits=4),
                                dict(x=6, y=4, pixels=rng.integers(0, 16, size=(6, 6)), bits=4)], P16, gbits=4)
# Interlaced rows, one image and an animation.
gif("interlaced.gif", SW, SH, [dict(x=0, y=0, pixels=full, interlace=True)], P256)
gif("interlaced-anim.gif", SW, SH, [dict(x=0, y=0, pixels=full, disposal=1),
                                    dict(x=4, y=2, pixels=rng.integers(0, 256, size=(13, 10)), interlace=True)],
    P256)
# Local palettes only, the first frame the whole screen.
gif("local-only.gif", SW, SH, [dict(x=0, y=0, pixels=full, pal=P256, disposal=1),
                               dict(x=3, y=3, pixels=rng.integers(0, 16, size=(4, 5)), pal=P16, bits=4)])
# Over 1 MiB: 20 frames of 256 x 220.
big_frames = [dict(x=0, y=0, pixels=rng.integers(0, 256, size=(220, 256)), disposal=1) for _ in range(20)]
gif("large.gif", 256, 220, big_frames, P256)
assert os.path.getsize(path("pictures", "large.gif")) > 1 << 20

# TIFF: each orientation for each kind of samples, in strips and in tiles;
# planar colour; several pages.
# Wider and taller than one tile of 16, each byte of a 16-bit sample its own.
TW, TH = 37, 21
grey = ((np.arange(TH)[:, None] * 11 + np.arange(TW)[None, :] * 7) % 256).astype(np.uint8)
grey16 = ((np.arange(TH)[:, None] * 3119 + np.arange(TW)[None, :] * 1013) % 65536).astype(np.uint16)
from PIL import Image  # noqa: E402

Image.fromarray(grey, "L").save(path("pictures", "grey8.png"))
Image.fromarray(grey16, "I;16").save(path("pictures", "grey16.png"))
colour = np.stack([grey, grey[::-1], (grey * 3) % 256], axis=-1).astype(np.uint8)
Image.fromarray(colour, "RGB").save(path("pictures", "rgb8.png"))
ORIENT = ("TopLeft", "TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop", "RightBottom", "LeftBottom")
for kind, src, opts in (("grey8", "grey8.png", ["-type", "Grayscale", "-depth", "8"]),
                        ("rgb8", "rgb8.png", ["-type", "TrueColor", "-depth", "8"]),
                        ("planar", "rgb8.png", ["-type", "TrueColor", "-depth", "8", "-interlace", "plane"]),
                        ("grey16", "grey16.png", ["-type", "Grayscale", "-depth", "16"])):
    for o, orient in enumerate(ORIENT, 1):
        for layout, lopts in (("strips", ["-define", "tiff:rows-per-strip=4"]),
                              ("tiles", ["-define", "tiff:tile-geometry=16x16"])):
            name = "%s-%d-%s.tif" % (kind, o, layout)
            run("convert", path("pictures", src), *opts, *lopts, "-orient", orient, path("pictures", name))
            expect_pictures(name, magick(path("pictures", name), "-auto-orient"))
# Floating point grey, whose values are kept: what ImageMagick reads as floats.
for o, orient in enumerate(ORIENT, 1):
    for layout, lopts in (("strips", ["-define", "tiff:rows-per-strip=4"]),
                          ("tiles", ["-define", "tiff:tile-geometry=16x16"])):
        name = "float-%d-%s.tif" % (o, layout)
        run("convert", path("pictures", "grey8.png"), "-type", "Grayscale", "-define",
            "quantum:format=floating-point", "-depth", "32", *lopts, "-orient", orient, path("pictures", name))
        info = subprocess.run(["convert", path("pictures", name), "-auto-orient", "-format", "%w %h", "info:"],
                              check=True, capture_output=True, text=True).stdout.split()
        values = subprocess.run(["convert", path("pictures", name), "-auto-orient", "-define",
                                 "quantum:format=floating-point", "-depth", "32", "-endian", "LSB", "gray:-"],
                                check=True, capture_output=True).stdout
        w, h = int(info[0]), int(info[1])
        write("pictures", name + ".expected", struct.pack("<3i", 1, h, w) + values[:w * h * 4])
# Pages: grey, colour and a turned page in one file.
run("convert", path("pictures", "grey8.png"), "-type", "Grayscale", path("pictures", "rgb8.png"),
    path("pictures", "pages.tif"))
expect_pictures("pages.tif", magick(path("pictures", "pages.tif")))

# BMP: 1, 4, 8, 16 (bit fields), 24 and 32 bits, bottom-up and top-down.
for name, opts in (("bits1.bmp", ["-type", "Palette", "-colors", "2", "BMP3:"]),
                   ("bits4.bmp", ["-type", "Palette", "-colors", "16", "BMP3:"]),
                   ("bits8.bmp", ["-type", "Palette", "-colors", "200", "BMP3:"]),
                   ("bits24.bmp", ["-type", "TrueColor", "BMP3:"]),
                   ("bits16-565.bmp", ["-define", "bmp:subtype=RGB565", "BMP:"]),
                   ("bits16-555.bmp", ["-define", "bmp:subtype=RGB555", "BMP:"]),
                   ("bits32.bmp", ["-alpha", "set", "-define", "bmp:format=bmp4", "BMP:"])):
    run("convert", path("pictures", "rgb8.png"), *opts[:-1], opts[-1] + path("pictures", name))
    expect_pictures(name, magick(path("pictures", name)))
# Top-down: the rows of a 24-bit file stored the other way, its height negative.
b = bytearray(open(path("pictures", "bits24.bmp"), "rb").read())
off, w, h = struct.unpack_from("<I", b, 10)[0], *struct.unpack_from("<ii", b, 18)
stride = (w * 3 + 3) // 4 * 4
rows = [b[off + r * stride: off + (r + 1) * stride] for r in range(h)]
b[off:off + stride * h] = b"".join(rows[::-1])
struct.pack_into("<i", b, 22, -h)
write("pictures", "top-down.bmp", bytes(b))
expect_pictures("top-down.bmp", magick(path("pictures", "top-down.bmp")))

# PNM: 8 and 16 bits, several images in one file, binary and text.
pnm = b""
for k, (magic, maxval) in enumerate((("P5", 255), ("P6", 65535), ("P2", 1000), ("P5", 4095), ("P3", 255))):
    chans = 3 if magic in ("P6", "P3") else 1
    px = rng.integers(0, maxval + 1, size=(4 + k, 5 + k, chans))
    head = ("%s\n%d %d\n%d\n" % (magic, 5 + k, 4 + k, maxval)).encode()
    if magic in ("P2", "P3"):
        body = (" ".join(str(v) for v in px.ravel()) + "\n").encode()
    else:
        body = px.astype(">u2" if maxval > 255 else "u1").tobytes()
    one = head + body
    write("pictures", "image%d.pnm" % k, one)
    pnm += one
write("pictures", "several.pnm", pnm)
expect_pictures("several.pnm", [im for k in range(5) for im in magick(path("pictures", "image%d.pnm" % k))])
for k in range(5):
    os.remove(path("pictures", "image%d.pnm" % k))

# Files whose frames the decoder composes otherwise than ImageMagick (local
# palettes only, a first frame smaller than the screen: tiles of one picture),
# or text PNM images between binary ones: what the headers promise of them
# must be what decoding makes.
os.makedirs(path("frames", ""), exist_ok=True)
for name, delay in (("tiles-both.gif", 10), ("tiles-one-way.gif", 0), ("narrow-delayed.gif", 10)):
    first = (5, 9) if name == "tiles-both.gif" else (SH, 9)
    gif(name, SW, SH, [dict(x=0, y=0, pixels=rng.integers(0, 16, size=first), pal=P16, bits=4, delay=delay),
                       dict(x=9, y=0, pixels=rng.integers(0, 16, size=(SH, 14)), pal=P16, bits=4, delay=delay)])
    os.replace(path("pictures", name), path("frames", name))
    os.remove(path("pictures", name + ".expected-rgba"))
write("frames", "text-between.pnm", b"P5 2 2 255\n\1\2\3\4" + b"P2 2 1 9\n3 4\n" + b"P3 1 1 9 1 2 3\n" +
      b"P6 1 1 255\n\x07\x08\x09")
