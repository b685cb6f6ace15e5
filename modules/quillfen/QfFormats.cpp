// Recognising files and loading them by kind.
#include <string.h>
#include <cctype>

#include "modules/quillfen/QfRawData.h"

namespace qf {

std::string PairFile(const std::string& path, const char* want) {
  const std::string ext = Extension(path);
  const std::string written = path.substr(path.size() - ext.size());
  const bool gz = EndsWith(ext, ".gz"), upper = written != Lower(written);
  std::string same = std::string(want) + (gz ? ".gz" : ""), other = std::string(want) + (gz ? "" : ".gz");
  if (upper)
    for (std::string* e : {&same, &other})
      for (char& c : *e) c = (char)toupper((unsigned char)c);
  const std::string base = path.substr(0, path.size() - ext.size());
  for (const std::string* e : {&same, &other})
    if (FileExists(base + *e)) return base + *e;
  return std::string();
}

std::string PairHeader(const std::string& path, const std::string& ext) {
  return ext == ".hdr" || ext == ".hdr.gz" ? path : PairFile(path, ".hdr");
}

int NiftiHeaderSize(const std::vector<uint8_t>& h) {
  if (h.size() < 348) return 0;
  const uint32_t le = (uint32_t)(h[0] | h[1] << 8 | h[2] << 16 | (uint32_t)h[3] << 24);
  const uint32_t be = (uint32_t)((uint32_t)h[0] << 24 | h[1] << 16 | h[2] << 8 | h[3]);
  if (le == 348 || be == 348) return 348;
  if ((le == 540 || be == 540) && h.size() >= 540 && memcmp(&h[4], "n", 1) == 0 && h[6] == '2') return 540;
  return 0;
}

namespace {

bool ParseLayout(Kind kind, const std::string& path, RawLayout& L, std::string& error) {
  switch (kind) {
    case Kind::MetaImage:
      return ParseMeta(path, L, error);
    case Kind::Nifti:
    case Kind::Analyze:
      return ParseNifti(path, L, error);
    case Kind::Nrrd:
      return ParseNrrd(path, L, error);
    case Kind::Minc:
      return ParseMinc(path, L, error);
    default:
      error = "unknown file type";
      return false;
  }
}

}  // namespace

Kind DetectKind(const std::string& path) {
  if (path.empty() || !FileExists(path)) return Kind::None;
  const std::string ext = Extension(path);
  std::vector<uint8_t> head;
  const bool gz = EndsWith(ext, ".gz");
  if (!ReadPrefix(path, head, 4096, gz)) return Kind::None;
  if (!gz && LooksLikeDicomBytes(head.data(), head.size())) return Kind::Dicom;
  const size_t n = head.size();
  if (n >= 4 && memcmp(head.data(), "NRRD", 4) == 0) return Kind::Nrrd;
  if (n >= 4 && memcmp(head.data(), "CDF", 3) == 0 && (head[3] == 1 || head[3] == 2)) return Kind::Minc;
  if (n >= 8 && memcmp(head.data(), "\x89HDF\r\n\x1a\n", 8) == 0 && ext == ".mnc") return Kind::Minc;
  const int nifti = NiftiHeaderSize(head);
  if (nifti == 348 && memcmp(&head[344], "n+1", 4) == 0) return Kind::Nifti;
  if (nifti == 540 && memcmp(&head[4], "n+2\0\r\n\032\n", 8) == 0) return Kind::Nifti;
  if (!gz && n >= 4 &&
      (memcmp(head.data(), "II*\0", 4) == 0 || memcmp(head.data(), "MM\0*", 4) == 0 ||
       memcmp(head.data(), "II+\0", 4) == 0 || memcmp(head.data(), "MM\0+", 4) == 0))
    return Kind::Tiff;
  if (!gz && n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && (isspace(head[2]) || head[2] == '#'))
    return Kind::Pnm;
  if (!gz && n >= 4 &&
      ((head[0] == 'B' && head[1] == 'M') || memcmp(head.data(), "\x89PNG", 4) == 0 ||
       (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) || memcmp(head.data(), "GIF8", 4) == 0))
    return Kind::Picture;
  if (ext == ".mha" || ext == ".mhd") {
    std::string text((const char*)head.data(), n);
    if (text.find("NDims") != std::string::npos && text.find("ElementDataFile") != std::string::npos)
      return Kind::MetaImage;
    return Kind::None;
  }
  if (ext == ".hdr" || ext == ".hdr.gz" || ext == ".img" || ext == ".img.gz") {
    std::string h = PairHeader(path, ext);
    std::vector<uint8_t> hh;
    if (!h.empty() && ReadPrefix(h, hh, 540, EndsWith(h, ".gz"))) {
      const int size = NiftiHeaderSize(hh);
      if (size == 540 && memcmp(&hh[4], "ni2\0\r\n\032\n", 8) == 0) return Kind::Nifti;
      if (size == 348) return memcmp(&hh[344], "ni1", 4) == 0 ? Kind::Nifti : Kind::Analyze;
    }
  }
  return Kind::None;
}

bool LoadOtherFormat(Kind kind, const std::string& path, Volume& v, std::string& error) {
  RawLayout L;
  if (!ParseLayout(kind, path, L, error)) return false;
  // NIfTI, Analyze and NRRD samples come through their own libraries when
  // the build has them; the header checks above come first either way.
  bool done = false, ok = false;
  if (kind == Kind::Nifti || kind == Kind::Analyze)
    ok = LoadNiftiSamples(path, L, v, error, done);
  else if (kind == Kind::Nrrd)
    ok = LoadNrrdSamples(path, L, v, error, done);
  else if (L.encoding == Encoding::Hdf5)
    return LoadMinc2Samples(path, L, v, error);
  return done ? ok : LoadLayout(L, v, error);
}

bool ReadOtherFormatInfo(Kind kind, const std::string& path, int& width, int& height, int& frames, std::string& error) {
  RawLayout L;
  if (!ParseLayout(kind, path, L, error) || !CheckLayout(L, error)) return false;
  // Data files that are missing, or too short for raw samples, are known
  // without reading them.
  const std::string* last = nullptr;
  for (const Segment& s : L.segments) {
    if (L.encoding == Encoding::Hdf5) break;
    if ((!last || *last != s.file) && !FileExists(s.file)) {
      error = "the data file is missing";
      return false;
    }
    last = &s.file;
    const uint64_t need = s.samples * ElemSize(L.e), size = FileSize(s.file);
    const uint64_t at = s.start + (uint64_t)s.byteSkip + (s.repeat - 1) * s.stride;
    if (L.encoding == Encoding::Raw && s.lineSkip == 0 && s.byteSkip >= 0 && (at > size || size - at < need)) {
      error = "the image data is shorter than its header says";
      return false;
    }
  }
  ShownSize(L, width, height, frames);
  return true;
}

bool LoadVolume(const std::string& path, Volume& v, std::string& error) {
  return LoadVolumeOfKind(DetectKind(path), path, v, error);
}

bool LoadVolumeOfKind(Kind kind, const std::string& path, Volume& v, std::string& error) {
  if (kind == Kind::None || kind == Kind::Tiff || kind == Kind::Pnm || kind == Kind::Picture) {
    error = "not a medical image file";
    return false;
  }
  if (kind == Kind::Dicom) return LoadDicom(path, v, error);
  return LoadOtherFormat(kind, path, v, error);
}

bool ReadImageFrames(const std::string& path, Kind kind, std::vector<int>& frames) {
  frames.clear();
  int w = 0, h = 0, n = 0;
  std::string error;
  switch (kind) {
    case Kind::None:
    case Kind::Dicom:
      return false;
    case Kind::Tiff:
      if (!ReadTiffInfo(path, w, h, n)) return false;
      frames.assign((size_t)n, 1);
      return true;
    case Kind::Picture:
      if (!ReadPictureInfo(path, w, h, n, error)) return false;
      frames.assign((size_t)n, 1);
      return true;
    case Kind::Pnm: {
      std::vector<uint8_t> data;
      if (!ReadWholeFile(path, data, (size_t)0x7FFFFFFF)) return false;
      frames.assign((size_t)CountPnmImages(data.data(), data.size()), 1);
      return !frames.empty();
    }
    default:
      if (!ReadOtherFormatInfo(kind, path, w, h, n, error)) return false;
      frames.push_back(n);
      return true;
  }
}

bool LoadImages(const std::string& path, std::vector<Volume>& out, std::string& error) {
  const Kind kind = DetectKind(path);
  switch (kind) {
    case Kind::None:
      error = "not an image file that can be read";
      return false;
    case Kind::Tiff:
      return LoadTiff(path, out, error);
    case Kind::Pnm:
    case Kind::Picture: {
      std::vector<uint8_t> data;
      if (!ReadWholeFile(path, data, (size_t)0x7FFFFFFF) || data.size() >= (size_t)0x7FFFFFFF) {
        error = "the picture cannot be read";
        return false;
      }
      return kind == Kind::Pnm ? DecodePnm(data.data(), data.size(), out, error)
                               : DecodePicture(data.data(), data.size(), out, error);
    }
    default: {
      Volume v;
      if (!LoadVolumeOfKind(kind, path, v, error)) return false;
      out.push_back(std::move(v));
      return true;
    }
  }
}

}  // namespace qf
