"""DICOM files for the file-information tests, written with pydicom, and what
pydicom and dcmtk read in them (dicom-info.txt: file columns rows frames, or
file refused). Usage: dicom-info.py OUTDIR"""
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

ENHANCED_CT = "1.2.840.10008.5.1.4.1.1.2.1"


def save(ds, path, syntax=ExplicitVRLittleEndian):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = ds.SOPClassUID
    meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    meta.TransferSyntaxUID = syntax
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)


def enhanced_ct(path, empty, rows=24, cols=20, frames=2):
    """A 2-frame Enhanced CT whose functional groups are all given, but for
    the one named by empty: present with no items."""
    ds = Dataset()
    ds.SOPClassUID = ENHANCED_CT
    ds.SOPInstanceUID = generate_uid()
    ds.Modality = "CT"
    ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL", "NONE"]
    ds.Rows, ds.Columns, ds.NumberOfFrames = rows, cols, frames
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    shared = Dataset()
    measures = Dataset()
    measures.PixelSpacing = [0.5, 0.5]
    measures.SliceThickness = 1
    shared.PixelMeasuresSequence = Sequence([] if empty == "measures" else [measures])
    transform = Dataset()
    transform.RescaleIntercept, transform.RescaleSlope, transform.RescaleType = -1024, 1, "HU"
    shared.PixelValueTransformationSequence = Sequence([] if empty == "transform" else [transform])
    window = Dataset()
    window.WindowCenter, window.WindowWidth = 40, 400
    shared.FrameVOILUTSequence = Sequence([window])
    ds.SharedFunctionalGroupsSequence = Sequence([shared])
    per = []
    for f in range(frames):
        group = Dataset()
        position = Dataset()
        position.ImagePositionPatient = [0, 0, f]
        group.PlanePositionSequence = Sequence([] if empty == "position" and f == 1 else [position])
        content = Dataset()
        content.InStackPositionNumber = f + 1
        group.FrameContentSequence = Sequence([content])
        per.append(group)
    ds.PerFrameFunctionalGroupsSequence = Sequence(per)
    pixels = (np.arange(frames * rows * cols, dtype=np.uint16) * 7 % 4096).reshape(frames, rows, cols)
    ds.PixelData = pixels.tobytes()
    save(ds, path)


def flood(path, groups=15):
    """A deflated file of groups x 65536 empty private elements before a small
    image: about 983,000 elements in 1.4 MB."""
    ds = Dataset()
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.SOPInstanceUID = generate_uid()
    ds.Modality = "OT"
    ds.Rows, ds.Columns = 16, 12
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
    ds.PixelData = bytes(range(192))
    plain = path + ".plain"
    save(ds, plain)
    d = open(plain, "rb").read()
    os.remove(plain)
    at = d.find(struct.pack("<HH", 0x0028, 0x0002))
    assert at > 0
    # Meta header: preamble, DICM, then the group 2 elements (explicit, little endian).
    end = 132
    while d[end:end + 2] == b"\x02\x00":
        vr = d[end + 4:end + 6]
        if vr in (b"OB", b"OW", b"SQ", b"UN", b"UT"):
            end += 12 + struct.unpack_from("<I", d, end + 8)[0]
        else:
            end += 8 + struct.unpack_from("<H", d, end + 6)[0]
    meta, data = d[:end], d[end:]
    at -= end
    empty = b"".join(struct.pack("<HH2sH", 0x0009 + 2 * g, e, b"LO", 0)
                     for g in range(groups) for e in range(65536))
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = packer.compress(data[:at] + empty + data[at:]) + packer.flush()
    # The meta header names the deflated syntax instead.
    explicit = ExplicitVRLittleEndian.encode()
    deflated = b"1.2.840.10008.1.2.1.99"
    old = explicit + (b"\0" if len(explicit) % 2 else b"")
    new = deflated + (b"\0" if len(deflated) % 2 else b"")
    at_ts = meta.find(old)
    assert at_ts > 0
    meta = meta[:at_ts - 2] + struct.pack("<H", len(new)) + new + meta[at_ts + len(old):]
    # The group length follows.
    gl = meta.find(b"\x02\x00\x00\x00UL")
    meta = meta[:gl + 8] + struct.pack("<I", len(meta) - (gl + 12)) + meta[gl + 12:]
    open(path, "wb").write(meta + body)


def huge(path, rows, cols, frames, bits, spp=1):
    """A header claiming a large image over a few bytes of pixel data."""
    ds = Dataset()
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.SOPInstanceUID = generate_uid()
    ds.Modality = "OT"
    ds.Rows, ds.Columns, ds.NumberOfFrames = rows, cols, frames
    ds.SamplesPerPixel = spp
    ds.PhotometricInterpretation = "MONOCHROME2" if spp == 1 else "RGB"
    if spp == 3:
        ds.PlanarConfiguration = 0
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = bits, bits, bits - 1, 0
    ds.PixelData = bytes(64)
    save(ds, path)


def judged(path):
    """columns rows frames as pydicom reads the pixel data, after dcmtk's
    dcmdump has read the whole file."""
    subprocess.run(["dcmdump", "-q", "+E", path], check=True, stdout=subprocess.DEVNULL)
    ds = pydicom.dcmread(path)
    a = ds.pixel_array
    frames = int(getattr(ds, "NumberOfFrames", 1) or 1)
    if frames == 1:
        a = a[np.newaxis]
    return "%d %d %d" % (a.shape[2], a.shape[1], a.shape[0])


def main(out):
    lines = []
    for empty in ("none", "measures", "transform", "position"):
        name = "ect-empty-%s.dcm" % empty
        enhanced_ct(os.path.join(out, name), empty)
        # dcm2pnm decodes both frames too.
        for f in (1, 2):
            subprocess.run(["dcm2pnm", "-q", "+F", str(f), os.path.join(out, name), os.devnull], check=True)
        lines.append("%s %s" % (name, judged(os.path.join(out, name))))
    flood(os.path.join(out, "flood.dcm"))
    lines.append("flood.dcm %s" % judged(os.path.join(out, "flood.dcm")))
    # Around the decode limit (1 GiB): the largest grey image within it (its
    # floats take the limit exactly), one row more, colour whose 16-bit
    # stored samples pass it while its decoded bytes do not.
    for name, args, verdict in (("huge-within.dcm", (16384, 16384, 1, 8), "16384 16384 1"),
                                ("huge-grey.dcm", (16385, 16384, 1, 8), "refused"),
                                ("huge-stored.dcm", (8192, 8192, 3, 16, 3), "refused")):
        huge(os.path.join(out, name), *args)
        lines.append("%s %s" % (name, verdict))
    open(os.path.join(out, "dicom-info.txt"), "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
