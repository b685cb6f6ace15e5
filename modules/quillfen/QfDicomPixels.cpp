// The picture of a walked DICOM file, made from the walked elements alone:
// the stored samples (native ones where they lie, RLE decoded here, JPEG,
// JPEG-LS and JPEG 2000 turned into samples by GDCM's codecs), then the
// photometric interpretation, the modality LUT (per frame in enhanced
// files) and the VOI window the volume carries.
#include <gdcmDataElement.h>
#include <gdcmFragment.h>
#include <gdcmJPEG2000Codec.h>
#include <gdcmJPEGCodec.h>
#include <gdcmJPEGLSCodec.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmTransferSyntax.h>

#include <string.h>

#include <algorithm>
#include <cmath>

#include "modules/quillfen/QfDicomInternal.h"

namespace qf {

namespace {

using PI = gdcm::PhotometricInterpretation;

// The samples of every frame as the pipeline reads them.
struct Stored {
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> owned;  // RLE's or byte-swapped samples
  gdcm::DataElement decoded;   // a codec's samples
  unsigned bitsStored = 0, highBit = 0;
  PI::PIType pi = PI::UNKNOWN;
  bool planar = false;      // colour planes one after another in each frame
  bool subsampled = false;  // native 4:2:2: Y1 Y2 Cb Cr for each pair of pixels
};

bool HalfChroma(PI::PIType pi) { return pi == PI::YBR_FULL_422 || pi == PI::YBR_PARTIAL_422; }

// PackBits: want bytes from one RLE segment, each written stride bytes apart.
bool UnpackSegment(const uint8_t* src, size_t n, uint8_t* dst, size_t want, size_t stride) {
  size_t i = 0, made = 0;
  while (made < want && i < n) {
    const int8_t c = (int8_t)src[i++];
    if (c >= 0) {
      const size_t count = (size_t)c + 1;
      if (i + count > n) return false;
      for (size_t k = 0; k < count && made < want; ++k) dst[made++ * stride] = src[i + k];
      i += count;
    } else if (c != -128) {
      if (i >= n) return false;
      const size_t count = (size_t)(1 - c);
      for (size_t k = 0; k < count && made < want; ++k) dst[made++ * stride] = src[i];
      ++i;
    }
  }
  return made == want;
}

// RLE frames into interleaved little-endian samples: one fragment per frame
// (headers checked before), one segment per byte of each sample, most
// significant byte first. Segments hold one sample each whatever the data
// set's planar configuration says, so the result is always interleaved.
bool DecodeRle(const std::vector<std::pair<size_t, size_t>>& items, const uint8_t* d, uint64_t frames, unsigned rows,
               unsigned cols, unsigned spp, unsigned bitsAllocated, std::vector<uint8_t>& out) {
  const size_t pixels = (size_t)rows * cols, bytesPer = bitsAllocated / 8;
  const size_t frameBytes = pixels * spp * bytesPer;
  if (items.size() < frames + 1) return false;
  out.assign(frameBytes * frames, 0);
  for (uint64_t f = 0; f < frames; ++f) {
    const uint8_t* frag = d + items[1 + f].first;
    const size_t len = items[1 + f].second;
    const uint32_t segments = Le32(frag);
    if (segments != spp * bytesPer) return false;
    for (uint32_t sgm = 0; sgm < segments; ++sgm) {
      const size_t from = Le32(frag + 4 + 4 * sgm);
      const size_t to = sgm + 1 < segments ? Le32(frag + 8 + 4 * sgm) : len;
      if (from > to || to > len) return false;
      const size_t sample = sgm / bytesPer, byte = bytesPer - 1 - sgm % bytesPer;
      uint8_t* dst = out.data() + f * frameBytes + sample * bytesPer + byte;
      if (!UnpackSegment(frag + from, to - from, dst, pixels, spp * bytesPer)) return false;
    }
  }
  return true;
}

// JPEG, JPEG-LS and JPEG 2000 fragments turned into samples by GDCM's codec
// for the transfer syntax; the codec tells the interpretation and planar
// configuration of what it made.
bool DecodeWithCodec(const DicomLayout& L, const DicomElement& pixels, const ImageDescription& image, Stored& st,
                     std::string& error) {
  const gdcm::TransferSyntax ts(gdcm::TransferSyntax::GetTSType(L.syntax.c_str()));
  gdcm::JPEGCodec jpeg;
  gdcm::JPEGLSCodec jpegLs;
  gdcm::JPEG2000Codec j2k;
  gdcm::ImageCodec* codec = jpeg.CanDecode(ts)     ? (gdcm::ImageCodec*)&jpeg
                            : jpegLs.CanDecode(ts) ? (gdcm::ImageCodec*)&jpegLs
                            : j2k.CanDecode(ts)    ? (gdcm::ImageCodec*)&j2k
                                                   : nullptr;
  error = "the pixel data cannot be decoded";
  if (!codec) return false;
  const uint64_t need = (uint64_t)image.rows * image.cols * image.frames * image.spp * (image.bitsAllocated / 8);
  try {
    gdcm::SmartPointer<gdcm::SequenceOfFragments> fragments = new gdcm::SequenceOfFragments;
    for (size_t k = 1; k < pixels.fragments.size(); ++k) {
      gdcm::Fragment fragment;
      fragment.SetByteValue((const char*)L.bytes + pixels.fragments[k].first, (uint32_t)pixels.fragments[k].second);
      fragments->AddFragment(fragment);
    }
    gdcm::DataElement in(gdcm::Tag(0x7FE0, 0x0010));
    in.SetVR(gdcm::VR::OB);
    in.SetValue(*fragments);
    // The pixel format last: the JPEG codec hands what it was given before
    // to the decoder of the sample size it names.
    const unsigned dims[3] = {image.cols, image.rows, (unsigned)image.frames};
    codec->SetNumberOfDimensions(image.frames > 1 ? 3 : 2);
    codec->SetDimensions(dims);
    codec->SetPlanarConfiguration(image.planar);
    codec->SetPhotometricInterpretation(PI(image.pi));
    codec->SetNeedByteSwap(false);
    codec->SetPixelFormat(gdcm::PixelFormat((unsigned short)image.spp, (unsigned short)image.bitsAllocated,
                                            (unsigned short)image.bitsStored, (unsigned short)image.highBit,
                                            (unsigned short)image.signedness));
    if (!codec->Decode(in, st.decoded)) return false;
  } catch (...) {
    return false;
  }
  const gdcm::ByteValue* bv = st.decoded.GetByteValue();
  if (!bv || bv->GetLength() < need) return false;
  st.data = reinterpret_cast<const uint8_t*>(bv->GetPointer());
  st.size = (size_t)need;
  if (image.pi != PI::PALETTE_COLOR) st.pi = codec->GetPhotometricInterpretation();
  st.planar = image.spp == 3 && codec->GetPlanarConfiguration() == 1;
  error.clear();
  return true;
}

// Step 1: the stored samples of every frame, with where their bits lie.
bool StoredSamples(const DicomLayout& L, const DicomElement& pixels, const ImageDescription& image, Stored& st,
                   std::string& error) {
  const uint64_t count = (uint64_t)image.rows * image.cols * image.frames;
  const unsigned ba = image.bitsAllocated;
  st.pi = image.pi;
  st.bitsStored = image.bitsStored;
  st.highBit = image.highBit;
  if (!pixels.encapsulated) {
    st.data = L.bytes + pixels.value;
    st.size = pixels.size;
    st.subsampled = HalfChroma(image.pi);
    if (image.pi == PI::YBR_PARTIAL_420 || (st.subsampled && ba != 8) || (ba == 1 && image.spp != 1)) {
      error = "unsupported image layout";
      return false;
    }
    const uint64_t need = ba == 1         ? (count + 7) / 8
                          : st.subsampled ? ((uint64_t)image.rows * image.cols + 1) / 2 * 4 * image.frames
                                          : count * image.spp * (ba / 8);
    if (st.size < need) {
      error = "the pixel data is shorter than the image";
      return false;
    }
    st.size = (size_t)need;
    st.planar = image.spp == 3 && image.planar == 1 && !st.subsampled;
    // Big endian words: OW in 16-bit words whatever the sample size, the
    // 32-bit kinds in 32-bit ones; OB stays as it is.
    const std::string vr(pixels.vr, 2);
    const size_t unit = vr == "OW" ? 2 : (vr == "OL" || vr == "OF" || vr == "UL" || vr == "SL") ? 4 : 1;
    if (L.bigEndian && unit > 1) {
      // The whole value, whose words may end past the image's last byte.
      st.owned.assign(st.data, st.data + pixels.size - pixels.size % unit);
      for (size_t i = 0; i + unit <= st.owned.size(); i += unit) std::reverse(&st.owned[i], &st.owned[i] + unit);
      st.data = st.owned.data();
      if (st.owned.size() < need) {
        error = "the pixel data is shorter than the image";
        return false;
      }
    }
    return true;
  }
  // Compressed words decode to the words that were compressed, the stored
  // bits where the high bit puts them (as dcmtk writes them).
  if (L.syntax == "1.2.840.10008.1.2.5") {
    if (!DecodeRle(pixels.fragments, L.bytes, image.frames, image.rows, image.cols, image.spp, ba, st.owned)) {
      error = "the pixel data cannot be decoded";
      return false;
    }
    st.data = st.owned.data();
    st.size = st.owned.size();
    return true;
  }
  return DecodeWithCodec(L, pixels, image, st, error);
}

// ---- values of the walked elements --------------------------------------------

// The elements of item `index` of a sequence, or null when it is not there
// (a sequence of no items, or fewer).
const std::vector<DicomElement>* Item(const std::vector<DicomElement>& set, uint16_t g, uint16_t e, size_t index) {
  const DicomElement* sq = DicomLayout::Find(set, g, e);
  if (!sq || !sq->sequence || sq->children.size() <= index) return nullptr;
  return &sq->children[index].children;
}

// The SOP class, from the data set, else from the meta header.
std::string SopClass(const DicomLayout& L) {
  std::string sop = L.Text(L.dataSet, 0x0008, 0x0016);
  if (sop.empty()) {
    const DicomElement* de = DicomLayout::Find(L.meta, 0x0002, 0x0002);
    if (de) sop.assign((const char*)L.file + de->value, de->size);
    while (!sop.empty() && (sop.back() == ' ' || sop.back() == '\0')) sop.pop_back();
  }
  return sop;
}

// How stored values become the modality's: a rescale, or a table.
struct ModalityLut {
  double slope = 1, intercept = 0;
  std::vector<float> table;
  long long first = 0;
};

// Rescale Slope and Intercept of one set of elements; false when neither is there.
bool Rescale(const DicomLayout& L, const std::vector<DicomElement>& set, ModalityLut& m) {
  double slope = 1, intercept = 0;
  const bool hasSlope = L.Number(set, 0x0028, 0x1053, slope), hasIntercept = L.Number(set, 0x0028, 0x1052, intercept);
  if (!hasSlope && !hasIntercept) return false;
  m.slope = hasSlope && slope != 0 ? slope : 1;
  m.intercept = hasIntercept ? intercept : 0;
  return true;
}

// The Modality LUT Sequence's first item: its descriptor (entries, 0 meaning
// 65536; the first value mapped, signed with signed pixels; bits an entry)
// and its data, words or (8-bit entries) packed bytes. False without one;
// a damaged one is refused.
bool ModalityTable(const DicomLayout& L, const std::vector<DicomElement>& ds, bool isSigned, ModalityLut& m,
                   bool& damaged) {
  const std::vector<DicomElement>* item = Item(ds, 0x0028, 0x3000, 0);
  if (!item) return false;
  const DicomElement* d = DicomLayout::Find(*item, 0x0028, 0x3002);
  const DicomElement* t = DicomLayout::Find(*item, 0x0028, 0x3006);
  if (!d && !t) return false;
  damaged = true;
  if (!d || !t || t->sequence || t->encapsulated) return false;
  const std::vector<unsigned> desc = L.USValues(*d);
  if (desc.size() < 3 || desc[2] < 1 || desc[2] > 16) return false;
  const size_t entries = desc[0] ? desc[0] : 65536;
  const unsigned bits = desc[2];
  m.first = isSigned ? (long long)(int16_t)desc[1] : (long long)desc[1];
  m.table.resize(entries);
  const uint32_t mask = bits >= 16 ? 0xFFFF : (1u << bits) - 1;
  if (t->size >= entries * 2) {
    for (size_t i = 0; i < entries; ++i) m.table[i] = (float)(L.U16(t->value + 2 * i) & mask);
  } else if (bits <= 8 && t->size >= entries) {
    for (size_t i = 0; i < entries; ++i) m.table[i] = (float)(L.bytes[t->value + (L.bigEndian ? i ^ 1 : i)] & mask);
  } else {
    return false;
  }
  damaged = false;
  return true;
}

// The modality LUT of each frame: none for palettes and for X-ray
// angiography and fluoroscopy; the dose grid scaling of an RT Dose; else,
// per frame of an enhanced file, the Pixel Value Transformation of the
// frame's functional groups, or of the shared ones (an empty sequence or a
// missing item gives nothing); else the Modality LUT Sequence, else Rescale
// Slope and Intercept.
bool ModalityLuts(const DicomLayout& L, const ImageDescription& image, std::vector<ModalityLut>& luts,
                  std::string& error) {
  const std::vector<DicomElement>& ds = L.dataSet;
  luts.assign(1, ModalityLut());
  if (image.pi == PI::PALETTE_COLOR) return true;
  const std::string sop = SopClass(L);
  if (sop == "1.2.840.10008.5.1.4.1.1.12.1" || sop == "1.2.840.10008.5.1.4.1.1.12.2" ||
      sop == "1.2.840.10008.5.1.4.1.1.12.3")
    return true;
  if (sop == "1.2.840.10008.5.1.4.1.1.481.2") {
    double scaling = 0;
    if (L.Number(ds, 0x3004, 0x000E, scaling) && scaling != 0) luts[0].slope = scaling;
    return true;
  }
  ModalityLut top;
  bool damaged = false;
  if (!ModalityTable(L, ds, image.signedness == 1, top, damaged)) {
    if (damaged) {
      error = "the modality LUT is damaged";
      return false;
    }
    Rescale(L, ds, top);
  }
  const std::vector<DicomElement>* shared = Item(ds, 0x5200, 0x9229, 0);
  const DicomElement* perFrame = DicomLayout::Find(ds, 0x5200, 0x9230);
  ModalityLut common = top;
  const std::vector<DicomElement>* sharedPvt = shared ? Item(*shared, 0x0028, 0x9145, 0) : nullptr;
  if (sharedPvt) {
    ModalityLut m;
    if (Rescale(L, *sharedPvt, m)) common = m;
  }
  luts.assign(1, common);
  if (!perFrame || !perFrame->sequence) return true;
  luts.assign((size_t)image.frames, common);
  for (size_t f = 0; f < luts.size() && f < perFrame->children.size(); ++f) {
    const std::vector<DicomElement>* pvt = Item(perFrame->children[f].children, 0x0028, 0x9145, 0);
    ModalityLut m;
    if (pvt && Rescale(L, *pvt, m)) luts[f] = m;
  }
  return true;
}

// Window Center and Width of one set of elements (their first values).
bool Window(const DicomLayout& L, const std::vector<DicomElement>& set, double& center, double& width) {
  return L.Number(set, 0x0028, 0x1050, center) && L.Number(set, 0x0028, 0x1051, width) && width >= 1;
}

// The VOI window of each frame: from its Frame VOI LUT, or the shared one,
// else the data set's. The first frame's is the volume's own.
void VoiWindow(const DicomLayout& L, Volume& v) {
  const std::vector<DicomElement>& ds = L.dataSet;
  const std::vector<DicomElement>* shared = Item(ds, 0x5200, 0x9229, 0);
  const std::vector<DicomElement>* sharedVoi = shared ? Item(*shared, 0x0028, 0x9132, 0) : nullptr;
  double sc = 0, sw = 0;
  const bool hasShared = (sharedVoi && Window(L, *sharedVoi, sc, sw)) || Window(L, ds, sc, sw);
  const DicomElement* perFrame = DicomLayout::Find(ds, 0x5200, 0x9230);
  std::vector<std::pair<double, double>> windows;
  bool own = false;
  if (perFrame && perFrame->sequence) {
    for (int f = 0; f < v.frames; ++f) {
      const std::vector<DicomElement>* frame =
          (size_t)f < perFrame->children.size() ? &perFrame->children[(size_t)f].children : nullptr;
      const std::vector<DicomElement>* voi = frame ? Item(*frame, 0x0028, 0x9132, 0) : nullptr;
      double c = 0, w = 0;
      if (voi && Window(L, *voi, c, w)) {
        own = true;
      } else if (hasShared) {
        c = sc;
        w = sw;
      } else {
        windows.clear();
        own = false;
        break;
      }
      windows.emplace_back(c, w);
    }
  }
  if (own) {
    v.frameWindows = windows;
    v.hasWindow = true;
    v.center = windows[0].first;
    v.width_ = windows[0].second;
    return;
  }
  if (!hasShared) return;
  v.hasWindow = true;
  v.center = sc;
  v.width_ = sw;
}

// ---- the picture ------------------------------------------------------------------

// One stored sample: its bits taken from where the high bit puts them, its sign kept.
inline int64_t Sample(const uint8_t* raw, size_t i, unsigned ba, unsigned shift, uint32_t mask, unsigned bs,
                      bool isSigned) {
  uint32_t u;
  if (ba == 1)
    return (raw[i >> 3] >> (i & 7)) & 1;
  else if (ba == 8)
    u = raw[i];
  else if (ba == 16)
    u = (uint32_t)raw[2 * i] | (uint32_t)raw[2 * i + 1] << 8;
  else
    u = Le32(raw + 4 * i);
  u = (u >> shift) & mask;
  if (isSigned && (u >> (bs - 1)) & 1) return (int64_t)u - ((int64_t)1 << bs);
  return u;
}

// A palette channel as 8-bit entries (16-bit ones give their high byte) with
// the first value it maps (the checks have found its sizes sound).
void PaletteChannel(const DicomLayout& L, int c, bool isSigned, std::vector<uint8_t>& lut, long long& first) {
  const std::vector<DicomElement>& ds = L.dataSet;
  const std::vector<unsigned> desc = L.USValues(*DicomLayout::Find(ds, 0x0028, (uint16_t)(0x1101 + c)));
  const DicomElement& t = *DicomLayout::Find(ds, 0x0028, (uint16_t)(0x1201 + c));
  const size_t entries = desc[0] ? desc[0] : 65536;
  first = isSigned ? (long long)(int16_t)desc[1] : (long long)desc[1];
  lut.resize(entries);
  for (size_t i = 0; i < entries; ++i)
    lut[i] = desc[2] == 8 ? L.bytes[t.value + (L.bigEndian ? i ^ 1 : i)] : (uint8_t)(L.U16(t.value + 2 * i) >> 8);
}

// One sample a pixel: stored values through the modality LUT of their frame,
// or, for a palette, looked up in it.
bool Grey(const DicomLayout& L, const ImageDescription& image, const Stored& st, Volume& v, std::string& error) {
  std::vector<ModalityLut> luts;
  if (!ModalityLuts(L, image, luts, error)) return false;
  const size_t frameSize = (size_t)image.rows * image.cols;
  const unsigned ba = image.bitsAllocated, bs = st.bitsStored;
  const unsigned shift = ba == 1 ? 0 : st.highBit + 1 - bs;
  const uint32_t mask = bs >= 32 ? 0xFFFFFFFFu : (1u << bs) - 1;
  const bool isSigned = image.signedness == 1;
  const bool palette = image.pi == PI::PALETTE_COLOR;
  std::vector<uint8_t> pal[3];
  long long first[3] = {0, 0, 0};
  if (palette) {
    for (int c = 0; c < 3; ++c) PaletteChannel(L, c, isSigned, pal[c], first[c]);
    v.channels = 3;
    v.rgb.resize(frameSize * image.frames * 3);
  } else {
    v.channels = 1;
    v.grey.resize(frameSize * image.frames);
  }
  for (uint64_t f = 0; f < image.frames; ++f) {
    const ModalityLut& m = luts[std::min<size_t>((size_t)f, luts.size() - 1)];
    const size_t base = (size_t)f * frameSize;
    if (palette) {
      uint8_t* out = &v.rgb[base * 3];
      for (size_t i = 0; i < frameSize; ++i) {
        const int64_t s = Sample(st.data, base + i, ba, shift, mask, bs, isSigned);
        for (int c = 0; c < 3; ++c) {
          const int64_t at = std::max<int64_t>(0, std::min<int64_t>((int64_t)pal[c].size() - 1, s - first[c]));
          out[i * 3 + c] = pal[c][(size_t)at];
        }
      }
    } else if (!m.table.empty()) {
      float* out = &v.grey[base];
      const int64_t last = (int64_t)m.table.size() - 1;
      for (size_t i = 0; i < frameSize; ++i) {
        const int64_t at = Sample(st.data, base + i, ba, shift, mask, bs, isSigned) - m.first;
        out[i] = m.table[(size_t)std::max<int64_t>(0, std::min(last, at))];
      }
    } else if (ba == 16 && shift == 0 && bs == 16) {
      // The common layout, without the general case's per-sample decisions.
      float* out = &v.grey[base];
      const uint8_t* raw = st.data + base * 2;
      if (isSigned)
        for (size_t i = 0; i < frameSize; ++i)
          out[i] = (float)((double)(int16_t)(raw[2 * i] | raw[2 * i + 1] << 8) * m.slope + m.intercept);
      else
        for (size_t i = 0; i < frameSize; ++i)
          out[i] = (float)((double)(uint16_t)(raw[2 * i] | raw[2 * i + 1] << 8) * m.slope + m.intercept);
    } else {
      float* out = &v.grey[base];
      for (size_t i = 0; i < frameSize; ++i)
        out[i] = (float)((double)Sample(st.data, base + i, ba, shift, mask, bs, isSigned) * m.slope + m.intercept);
    }
  }
  v.invert = image.pi == PI::MONOCHROME1;
  if (!palette) VoiWindow(L, v);
  return true;
}

inline uint8_t Clamp8(double x) { return (uint8_t)(x < 0 ? 0 : x > 255 ? 255 : (int)(x + 0.5)); }

// YCbCr to RGB: full range, or partial (luminance 16 to 235, chroma 16 to 240).
void YbrToRgb(uint8_t* p, size_t pixels, bool partial) {
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    const double cb = p[1] - 128.0, cr = p[2] - 128.0;
    if (partial) {
      const double y = 1.1644 * (p[0] - 16.0);
      p[0] = Clamp8(y + 1.5960 * cr);
      p[1] = Clamp8(y - 0.3918 * cb - 0.8130 * cr);
      p[2] = Clamp8(y + 2.0172 * cb);
    } else {
      const double y = p[0];
      p[0] = Clamp8(y + 1.402 * cr);
      p[1] = Clamp8(y - 0.344136 * cb - 0.714136 * cr);
      p[2] = Clamp8(y + 1.772 * cb);
    }
  }
}

// Three samples a pixel, 8 bits a channel from 8, 16 or 32 stored; 4:2:2
// pairs spread; YBR turned into RGB (ICT and RCT are undone by the codec).
bool Colour(const ImageDescription& image, const Stored& st, Volume& v, std::string& error) {
  const size_t pixels = (size_t)image.rows * image.cols, bytesPer = image.bitsAllocated / 8;
  if (bytesPer == 0) {
    error = "unsupported colour sample size";
    return false;
  }
  v.channels = 3;
  v.rgb.resize(pixels * 3 * image.frames);
  const uint8_t* raw = st.data;
  if (st.subsampled) {
    // Pairs of pixels share their chroma; an odd last pixel has a pair of its own.
    const size_t frameBytes = (pixels + 1) / 2 * 4;
    for (uint64_t f = 0; f < image.frames; ++f) {
      const uint8_t* src = raw + f * frameBytes;
      uint8_t* dst = &v.rgb[f * pixels * 3];
      for (size_t i = 0; i < pixels; i += 2) {
        const uint8_t* q = src + i * 2;
        dst[i * 3] = q[0], dst[i * 3 + 1] = q[2], dst[i * 3 + 2] = q[3];
        if (i + 1 < pixels) dst[i * 3 + 3] = q[1], dst[i * 3 + 4] = q[2], dst[i * 3 + 5] = q[3];
      }
    }
  } else {
    const unsigned shift =
        bytesPer > 1 ? st.highBit + 1 - st.bitsStored + (st.bitsStored > 8 ? st.bitsStored - 8 : 0) : 0;
    for (uint64_t f = 0; f < image.frames; ++f) {
      const uint8_t* src = raw + f * pixels * 3 * bytesPer;
      uint8_t* dst = &v.rgb[f * pixels * 3];
      if (bytesPer == 1 && !st.planar) {
        memcpy(dst, src, pixels * 3);
        continue;
      }
      for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
          const size_t at = st.planar ? (size_t)c * pixels + i : i * 3 + c;
          const uint8_t* p = src + at * bytesPer;
          uint32_t s = bytesPer == 1 ? p[0] : bytesPer == 2 ? (uint32_t)(p[0] | p[1] << 8) : Le32(p);
          if (bytesPer > 1) s = shift < 32 ? s >> shift : 0;
          dst[i * 3 + c] = (uint8_t)std::min<uint32_t>(s, 255);
        }
    }
  }
  if (st.pi == PI::YBR_FULL || st.pi == PI::YBR_FULL_422)
    YbrToRgb(v.rgb.data(), pixels * image.frames, false);
  else if (st.pi == PI::YBR_PARTIAL_422 || st.pi == PI::YBR_PARTIAL_420)
    YbrToRgb(v.rgb.data(), pixels * image.frames, true);
  return true;
}

}  // namespace

bool MakeDicomPicture(const DicomLayout& L, const ImageDescription& image, Volume& v, std::string& error) {
  const DicomElement* pixels = DicomLayout::Find(L.dataSet, 0x7FE0, 0x0010);
  if (!pixels) {
    error = "not a DICOM image that can be read";
    return false;
  }
  Stored st;
  if (!StoredSamples(L, *pixels, image, st, error)) return false;
  v = Volume();
  const std::vector<DicomElement>& ds = L.dataSet;
  double instance = 0;
  v.hasInstance = L.Number(ds, 0x0020, 0x0013, instance) && std::fabs(instance) < 2e9;
  v.instance = v.hasInstance ? (int)instance : 0;
  v.series = L.Text(ds, 0x0020, 0x000E);
  v.width = (int)image.cols;
  v.height = (int)image.rows;
  v.frames = (int)image.frames;
  if (image.spp == 1) return Grey(L, image, st, v, error);
  return Colour(image, st, v, error);
}

}  // namespace qf
