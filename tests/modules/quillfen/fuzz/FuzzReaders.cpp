// libFuzzer target for one of the image library's own readers (QF_FUZZ_KIND:
// 1 MetaImage, 2 NIfTI, 3 NRRD, 4 MINC, 5 PNM, 6 DICOM through GDCM, with its
// file information, tag tree and series header, and its frames against
// dcmtk's decoding when built with dcmtk). Every read that succeeds
// must give a consistent image that renders; every failure must say why.
// NIfTI and NRRD headers are also read by nifticlib and teem: where both
// those and the own reader take a header, they must read it alike.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modules/quillfen/QfCore.h"
#include "modules/quillfen/QfViewerSeries.h"
#if QF_FUZZ_KIND == 6
#include <gdcmExplicitImplicitDataElement.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>

#include <cstring>

#include "modules/quillfen/QfDicomInternal.h"
#endif
#if QF_FUZZ_KIND == 6 && QF_FUZZ_DCMTK
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <cmath>
#endif

namespace {

const char* Extension() {
  switch (QF_FUZZ_KIND) {
    case 1:
      return ".mha";
    case 2:
      return ".nii";
    case 3:
      return ".nrrd";
    case 6:
      return ".dcm";
    default:
      return ".mnc";
  }
}

// The file-based readers get the input as a file of their own.
[[maybe_unused]] std::string InputPath() {
  static std::string path;
  if (path.empty()) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path = std::string(base) + "/qf-fuzz-" + std::to_string(getpid()) + Extension();
    atexit([] { remove(path.c_str()); });
  }
  return path;
}

void Check(const qf::Volume& v) {
  const size_t n = v.FrameSize() * (size_t)v.frames;
  if (v.width <= 0 || v.height <= 0 || v.frames <= 0) __builtin_trap();
  if (v.channels == 3 ? v.rgb.size() != n * 3 : v.grey.size() != n) __builtin_trap();
  double c, w;
  std::vector<uint8_t> px;
  for (int f : {0, v.frames - 1}) {
    qf::DefaultWindow(v, f, c, w);
    qf::RenderFrame(v, f, c, w, px);
    if (px.size() != v.FrameSize() * (size_t)v.channels) __builtin_trap();
  }
}

void* QF_CALL FuzzAlloc(size_t n) { return n ? malloc(n) : nullptr; }
int QF_CALL FuzzFree(void* p) {
  free(p);
  return 0;
}

#if QF_FUZZ_KIND == 6
void FreeRecords(TagRecord* r, int n) {
  for (int i = 0; i < n; ++i)
    if (r[i].children) FreeRecords(r[i].children, r[i].childCount);
  free(r);
}

// The walk against GDCM's own parse of a file the library decoded, judged
// here apart from the library's guard: every top-level element of group 0028
// (little endian) holds the same bytes in both, and the pixel data is as long
// or has as many fragments. A difference the decoding did not refuse is a crash.
void WalkAgreesWithGdcm(const uint8_t* data, size_t size) {
  qf::DicomLayout L;
  bool needMore = false;
  if (!qf::WalkDicom(data, size, size, false, L, needMore)) __builtin_trap();
  qf::MemoryStream is(data, size);
  gdcm::Reader reader;
  reader.SetStream(is);
  if (L.mixed) {
    // Element by element, as GDCM reads such a data set in the end (its
    // first tries assert on crafted ones, and the library skips them too).
    gdcm::File& file = reader.GetFile();
    try {
      file.GetHeader().GetPreamble().Read(is);
      file.GetHeader().Read(is);
      file.GetDataSet().Read<gdcm::ExplicitImplicitDataElement, gdcm::SwapperNoOp>(is);
    } catch (...) {
      __builtin_trap();
    }
  } else if (!reader.Read()) {
    __builtin_trap();
  }
  const gdcm::DataSet& ds = reader.GetFile().GetDataSet();
  size_t ours = 0;
  for (const qf::DicomElement& de : L.dataSet) {
    if (qf::DicomLayout::Find(L.dataSet, de.group, de.element) != &de) continue;
    const gdcm::Tag tag(de.group, de.element);
    if (de.group == 0x0028) {
      ++ours;
      if (!ds.FindDataElement(tag)) __builtin_trap();
      const gdcm::DataElement& theirs = ds.GetDataElement(tag);
      const gdcm::ByteValue* bv = theirs.GetByteValue();
      if (L.bigEndian || de.sequence || !bv) continue;
      if ((size_t)(uint32_t)bv->GetLength() != de.size || memcmp(bv->GetPointer(), L.bytes + de.value, de.size) != 0)
        __builtin_trap();
    } else if (de.group == 0x7FE0 && de.element == 0x0010) {
      if (!ds.FindDataElement(tag)) __builtin_trap();
      const gdcm::DataElement& theirs = ds.GetDataElement(tag);
      if (const gdcm::SequenceOfFragments* sf = theirs.GetSequenceOfFragments()) {
        if (!de.encapsulated || sf->GetNumberOfFragments() + 1 != de.fragments.size()) __builtin_trap();
      } else if (de.encapsulated || !theirs.GetByteValue() ||
                 (size_t)(uint32_t)theirs.GetByteValue()->GetLength() != de.size) {
        __builtin_trap();
      }
    }
  }
  size_t theirs = 0;
  const gdcm::DataSet::DataElementSet& all = ds.GetDES();
  for (auto it = all.lower_bound(gdcm::DataElement(gdcm::Tag(0x0028, 0)));
       it != all.end() && it->GetTag().GetGroup() == 0x0028; ++it)
    ++theirs;
  if (ours != theirs) __builtin_trap();
}

#if QF_FUZZ_DCMTK
// ---- the library's frames against dcmtk's decoding of the same file ----------

double Sample(const void* data, EP_Representation rep, size_t i) {
  switch (rep) {
    case EPR_Uint8:
      return static_cast<const Uint8*>(data)[i];
    case EPR_Sint8:
      return static_cast<const Sint8*>(data)[i];
    case EPR_Uint16:
      return static_cast<const Uint16*>(data)[i];
    case EPR_Sint16:
      return static_cast<const Sint16*>(data)[i];
    case EPR_Uint32:
      return static_cast<const Uint32*>(data)[i];
    default:
      return static_cast<const Sint32*>(data)[i];
  }
}

bool Integral(double x) { return std::floor(x) == x; }

// The rescale of one frame from the functional groups of an enhanced file:
// the frame's own item, else the shared one. False when neither gives it.
bool GroupRescale(DcmDataset* ds, unsigned long frame, double& slope, double& intercept) {
  for (const DcmTagKey& groups : {DCM_PerFrameFunctionalGroupsSequence, DCM_SharedFunctionalGroupsSequence}) {
    DcmItem* item = nullptr;
    const long index = groups == DCM_PerFrameFunctionalGroupsSequence ? (long)frame : 0;
    if (ds->findAndGetSequenceItem(groups, item, index).bad() || !item) continue;
    DcmItem* transform = nullptr;
    if (item->findAndGetSequenceItem(DCM_PixelValueTransformationSequence, transform, 0).bad() || !transform) continue;
    if (transform->findAndGetFloat64(DCM_RescaleSlope, slope).bad()) slope = 1;
    if (transform->findAndGetFloat64(DCM_RescaleIntercept, intercept).bad()) intercept = 0;
    return true;
  }
  return false;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return s.substr(start);
}

// The image's description as the walk reads it and as dcmtk reads it. Where
// they differ, the file is one the two read otherwise (it breaks the format,
// and the walk mirrors GDCM's repairs of it): its frames are not compared.
bool SameDescription(const uint8_t* data, size_t size, DcmDataset* ds) {
  qf::DicomLayout L;
  bool needMore = false;
  if (!qf::WalkDicom(data, size, size, false, L, needMore)) return false;
  for (uint16_t e : {0x0002, 0x0006, 0x0010, 0x0011, 0x0100, 0x0101, 0x0102, 0x0103}) {
    const qf::DicomElement* de = qf::DicomLayout::Find(L.dataSet, 0x0028, e);
    Uint16 theirs = 0;
    const bool found = ds->findAndGetUint16(DcmTagKey(0x0028, e), theirs).good();
    if ((de && !de->sequence && de->size >= 2) != found || (found && theirs != L.US(L.dataSet, 0x0028, e)))
      return false;
  }
  const std::pair<uint16_t, uint16_t> texts[] = {{0x0028, 0x0004}, {0x0028, 0x0008}, {0x0028, 0x1052},
                                                 {0x0028, 0x1053}, {0x0008, 0x0016}, {0x3004, 0x000E}};
  for (const auto& t : texts) {
    OFString theirs;
    ds->findAndGetOFStringArray(DcmTagKey(t.first, t.second), theirs);
    if (Trimmed(theirs.c_str()) != Trimmed(L.Text(L.dataSet, t.first, t.second))) return false;
  }
  return true;
}

// Whether an RLE segment of the pixel data holds the no-op code (-128),
// which dcmtk 3.6.7 decodes as a run of 129 bytes against the standard: such
// frames are not compared.
bool RleHasNoOp(const uint8_t* data, size_t size) {
  qf::DicomLayout L;
  bool needMore = false;
  if (!qf::WalkDicom(data, size, size, false, L, needMore) || L.syntax != "1.2.840.10008.1.2.5") return false;
  const qf::DicomElement* px = qf::DicomLayout::Find(L.dataSet, 0x7FE0, 0x0010);
  if (!px || !px->encapsulated) return false;
  for (size_t k = 1; k < px->fragments.size(); ++k) {
    const uint8_t* f = L.bytes + px->fragments[k].first;
    const size_t len = px->fragments[k].second;
    if (len < 64) continue;
    const uint32_t segments = std::min<uint32_t>(qf::Le32(f), 15);
    for (uint32_t sg = 0; sg < segments; ++sg) {
      size_t at = qf::Le32(f + 4 + 4 * sg);
      const size_t end = sg + 1 < segments ? std::min<size_t>(qf::Le32(f + 8 + 4 * sg), len) : len;
      while (at < end) {
        const uint8_t c = f[at++];
        if (c == 0x80) return true;
        at += c < 0x80 ? c + 1u : 1u;
      }
    }
  }
  return false;
}

// Whether a lossy JPEG stream of the pixel data codes coefficients wider
// than its precision allows (a Huffman symbol of more than P + 3 bits for DC
// differences, P + 2 for AC values): decoders overflow such values each their
// own way, and such frames are not compared.
bool JpegCodesWideCoefficients(const uint8_t* data, size_t size) {
  qf::DicomLayout L;
  bool needMore = false;
  if (!qf::WalkDicom(data, size, size, false, L, needMore)) return false;
  if (L.syntax != "1.2.840.10008.1.2.4.50" && L.syntax != "1.2.840.10008.1.2.4.51") return false;
  const qf::DicomElement* px = qf::DicomLayout::Find(L.dataSet, 0x7FE0, 0x0010);
  if (!px || !px->encapsulated) return false;
  for (size_t k = 1; k < px->fragments.size(); ++k) {
    const uint8_t* f = L.bytes + px->fragments[k].first;
    const size_t len = px->fragments[k].second;
    unsigned precision = 8;
    for (size_t at = 0; at + 4 <= len;) {
      if (f[at] != 0xFF || f[at + 1] < 0xC0 || f[at + 1] == 0xD8 || f[at + 1] == 0xFF) {
        ++at;
        continue;
      }
      const uint8_t marker = f[at + 1];
      const size_t segment = (size_t)f[at + 2] << 8 | f[at + 3];
      if (marker == 0xDA || at + 2 + segment > len) break;  // the entropy-coded data follows
      if ((marker == 0xC0 || marker == 0xC1) && segment >= 3) precision = f[at + 4];
      if (marker == 0xC4) {
        for (size_t t = at + 4; t + 17 <= at + 2 + segment;) {
          const bool ac = (f[t] >> 4) != 0;
          size_t symbols = 0;
          for (int i = 1; i <= 16; ++i) symbols += f[t + i];
          if (t + 17 + symbols > at + 2 + segment) break;
          for (size_t i = 0; i < symbols; ++i)
            if ((unsigned)(f[t + 17 + i] & 0x0F) > precision + (ac ? 2 : 3) || (!ac && f[t + 17 + i] > 0x0F))
              return true;
          t += 17 + symbols;
        }
      }
      at += 2 + segment;
    }
  }
  return false;
}

// Where the library decodes a file that dcmtk decodes too, both give the
// same frames: grey ones as values after the modality transform, colour ones
// as 8-bit RGB. Exact where decoding is lossless and the values whole; the
// tolerances are where the standard leaves the decoder freedom (lossy
// compression, the rounding of YCbCr and of samples wider than 8 bits) or
// where dcmtk keeps whole numbers of a fractional rescale. A difference is a crash.
void FramesAgreeWithDcmtk(const uint8_t* bytes, size_t size, const std::string& path, const qf::Volume& v) {
  static const bool registered = [] {
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    return true;
  }();
  (void)registered;
  DcmFileFormat file;
  if (file.loadFile(path.c_str()).bad()) return;
  DcmDataset* ds = file.getDataset();
  static const bool show = getenv("QF_FUZZ_SHOW") != nullptr;
  if (!SameDescription(bytes, size, ds)) {
    if (show) fprintf(stderr, "dcmtk reads another description\n");
    return;
  }
  if (JpegCodesWideCoefficients(bytes, size)) {
    if (show) fprintf(stderr, "JPEG coefficients wider than the precision allows\n");
    return;
  }
  if (RleHasNoOp(bytes, size)) {
    if (show) fprintf(stderr, "an RLE no-op code, which dcmtk reads as a run\n");
    return;
  }
  // The retired ACR-NEMA planes, which the walk counts as frames as GDCM
  // does, are no frames to dcmtk: the frames both have are compared.
  const bool planes = ds->tagExists(DcmTagKey(0x0028, 0x0005));
  const E_TransferSyntax xfer = ds->getOriginalXfer();
  // As written: dcmtk's JPEG decoder rewrites it to RGB when it converts.
  OFString pi;
  ds->findAndGetOFString(DCM_PhotometricInterpretation, pi);
  DicomImage image(&file, xfer, 0UL, 0UL, 0UL);
  if (image.getStatus() != EIS_Normal) {
    if (show) fprintf(stderr, "dcmtk does not decode it\n");
    return;
  }
  auto differ = [&](const char* what, size_t at, double ours, double theirs) {
    if (show) fprintf(stderr, "dcmtk differs: %s at %zu: %g against dcmtk's %g\n", what, at, ours, theirs);
    __builtin_trap();
  };
  if ((int)image.getWidth() != v.width || (int)image.getHeight() != v.height)
    differ("size", 0, v.width * 65536.0 + v.height, image.getWidth() * 65536.0 + image.getHeight());
  if ((int)image.getFrameCount() != v.frames && !planes) differ("frames", 0, v.frames, image.getFrameCount());
  const int frames = std::min<int>(v.frames, (int)image.getFrameCount());
  const DcmXfer syntax(xfer);
  const bool lossy = syntax.isLossy();
  const size_t n = v.FrameSize();
  if (image.isMonochrome()) {
    if (v.channels != 1) differ("channels", 0, v.channels, 1);
    const DiPixel* inter = image.getInterData();
    if (!inter || inter->getCount() < n * frames) return;
    const EP_Representation rep = inter->getRepresentation();
    const void* data = inter->getData();
    double slope = 1, intercept = 0;
    const bool topSlope = ds->findAndGetFloat64(DCM_RescaleSlope, slope).good();
    const bool topIntercept = ds->findAndGetFloat64(DCM_RescaleIntercept, intercept).good();
    DcmElement* lut = nullptr;
    const bool modalityLut = ds->findAndGetElement(DCM_ModalityLUTSequence, lut).good();
    unsigned short bits = 16;
    ds->findAndGetUint16(DCM_BitsStored, bits);
    // Dose Grid Scaling, which dcmtk leaves out, multiplies an RT Dose grid.
    double scaling = 1;
    OFString sop;
    ds->findAndGetOFString(DCM_SOPClassUID, sop);
    // A zero one is left out, as dcmtk leaves out a zero rescale slope.
    if (sop != UID_RTDoseStorage || ds->findAndGetFloat64(DCM_DoseGridScaling, scaling).bad() ||
        !std::isfinite(scaling) || scaling == 0)
      scaling = 1;
    for (int f = 0; f < frames; ++f) {
      // dcmtk reads no functional groups: their rescale is applied here to its values.
      double groupSlope = 1, groupIntercept = 0;
      const bool group = GroupRescale(ds, (unsigned long)f, groupSlope, groupIntercept);
      if (group && (topSlope || topIntercept || modalityLut)) return;
      // dcmtk truncates a fractional rescale to whole numbers.
      const bool whole = group || (Integral(slope) && Integral(intercept));
      const double step = group ? std::fabs(groupSlope) : std::fabs(slope);
      for (size_t i = 0; i < n; ++i) {
        double theirs = Sample(data, rep, f * n + i);
        if (group) theirs = theirs * groupSlope + groupIntercept;
        theirs *= scaling;
        const double ours = v.grey[f * n + i];
        double tolerance = std::fabs(theirs) * 1e-6;  // the library's samples are floats
        if (!whole) tolerance += std::fabs(scaling);
        if (lossy) tolerance += 2 * step * (bits > 8 ? 1 << (bits - 8) : 1);
        if (!(std::fabs(ours - theirs) <= tolerance)) differ("grey value", f * n + i, ours, theirs);
      }
    }
    if (show) fprintf(stderr, "dcmtk agrees on %d grey frames\n", frames);
    return;
  }
  if (v.channels != 3) differ("channels", 0, v.channels, 3);
  const bool ybr = pi.compare(0, 3, "YBR") == 0;
  unsigned short bits = 8, entryBits = 8;
  ds->findAndGetUint16(DCM_BitsStored, bits);
  const Uint16* descriptor = nullptr;
  if (ds->findAndGetUint16Array(DCM_RedPaletteColorLookupTableDescriptor, descriptor).good() && descriptor)
    entryBits = descriptor[2];
  int tolerance = 0;
  if (ybr) tolerance = 2;
  if (bits > 8 || entryBits > 8) tolerance = std::max(tolerance, 1);
  if (lossy) tolerance = 16;
  for (int f = 0; f < frames; ++f) {
    const Uint8* theirs = static_cast<const Uint8*>(image.getOutputData(8, (unsigned long)f, 0));
    if (!theirs) return;
    for (size_t i = 0; i < n * 3; ++i) {
      const int ours = v.rgb[f * n * 3 + i];
      if (std::abs(ours - theirs[i]) > tolerance) differ("colour sample", f * n * 3 + i, ours, theirs[i]);
    }
  }
  if (show) fprintf(stderr, "dcmtk agrees on %d colour frames\n", frames);
}
#endif

// The header-only readers over the same bytes: file information with and
// without the tag tree, and the viewer's series header. What the file
// information tells of a decoded file is what decoding made of it.
void ReadHeaders(const uint8_t* data, size_t size, const qf::Volume* decoded) {
  const std::string path = InputPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(data, 1, size, f);
  fclose(f);
  for (bool tags : {false, true}) {
    FileInfoRequest req = {};
    std::string error;
    if (qf::ReadDicomInfo(path, tags, &req, error)) {
      if (req.tagCount < 0 || (req.tagCount > 0) != (req.tags != nullptr)) __builtin_trap();
      if (decoded && (req.width != decoded->width || req.height != decoded->height || req.info5 != decoded->frames))
        __builtin_trap();
      if (req.tags) FreeRecords(req.tags, req.tagCount);
    } else if (error.empty() || req.tags || (decoded && !tags)) {
      // The size of a file that decodes always reads (within the same budget).
      __builtin_trap();
    }
  }
  qf::SeriesHeader header;
  if (qf::ReadSeriesHeader(path, header) && decoded && decoded->frames != 1) __builtin_trap();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One input never makes more than a few tens of megabytes here.
  qf::SetDecodeLimit(16u << 20);
  static ModuleInterface table = {};
  table.pfnAlloc = FuzzAlloc;
  table.pfnFree = FuzzFree;
  qf::BindTable(&table);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<qf::Volume> images;
  std::string error;
  bool ok;
#if QF_FUZZ_KIND == 5
  ok = qf::DecodePnm(data, size, images, error);
#elif QF_FUZZ_KIND == 6
  images.emplace_back();
  ok = qf::DecodeDicom(data, size, images[0], error);
  ReadHeaders(data, size, ok ? &images[0] : nullptr);
  if (ok) WalkAgreesWithGdcm(data, size);
#if QF_FUZZ_DCMTK
  if (ok) FramesAgreeWithDcmtk(data, size, InputPath(), images[0]);
#endif
#else
  const std::string path = InputPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  int w = 0, h = 0, frames = 0;
  std::string infoError;
  // Inputs that turn into another kind of file belong to other targets.
  const qf::Kind kind = qf::DetectKind(path);
  static const qf::Kind wanted[] = {qf::Kind::None, qf::Kind::MetaImage, qf::Kind::Nifti, qf::Kind::Nrrd,
                                    qf::Kind::Minc};
  if (kind != wanted[QF_FUZZ_KIND]) return 0;
  qf::SetReadFault(qf::ReadFault::None);
  const bool info = kind != qf::Kind::None && qf::ReadOtherFormatInfo(kind, path, w, h, frames, infoError);
  if (kind != qf::Kind::None && !info && infoError.empty()) __builtin_trap();
  // A header the format's own library reads otherwise than the reader.
  if (qf::LastReadFault() == qf::ReadFault::LibraryDisagrees) __builtin_trap();
  ok = qf::LoadImages(path, images, error);
  // What the header promises is what the reader delivers.
  if (ok && info && (images.size() != 1 || images[0].width != w || images[0].height != h)) __builtin_trap();
#endif
  static const bool show = getenv("QF_FUZZ_SHOW") != nullptr;
  if (show) fprintf(stderr, "%s\n", ok ? "read" : error.c_str());
  if (!ok && error.empty()) __builtin_trap();
  if (ok)
    for (const qf::Volume& v : images) Check(v);
  return 0;
}
