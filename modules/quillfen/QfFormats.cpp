// The table of readers, and recognising, reading and loading files through it.
#include <string.h>

#include "modules/quillfen/QfReader.h"

namespace qf {

// True only when the head holds at least n bytes and they equal magic, so a 3-byte file never
// matches a 4-byte magic.
bool FileHead::Starts(const char* magic, size_t n) const {
  return bytes.size() >= n && memcmp(bytes.data(), magic, n) == 0;
}

// Fails for every path with a fixed message. LayoutReader supplies its own LoadVolume, which
// parses a header and reads the samples.
bool Reader::LoadVolume(const std::string&, Volume&, std::string& error) const {
  error = "not a medical image file";
  return false;
}

// The table is built once, on the first call. FindReader takes the first reader that matches in
// each pass, so this order decides which reader wins when several would claim one file.
const std::vector<const Reader*>& Readers() {
  // Content first: a DICOM preamble, then magic numbers; names last.
  static const std::vector<const Reader*> table = {&DicomReader(),   &NrrdReader(),      &MincReader(),
                                                   &NiftiReader(),   &TiffReader(),      &PnmReader(),
                                                   &PictureReader(), &MetaImageReader(), &AnalyzeReader()};
  return table;
}

// A linear search that returns the first reader of that kind, or nullptr when no reader in the
// table reports it.
const Reader* ReaderOf(Kind kind) {
  for (const Reader* r : Readers())
    if (r->GetKind() == kind) return r;
  return nullptr;
}

// Only the first 4096 bytes are read, with the .gz flag, so compressed files can still be judged
// by content. Every reader's content test runs before any name test, so a file whose bytes match
// one reader is never taken by another that only matches its extension.
const Reader* FindReader(const std::string& path) {
  // An empty path or a missing file gives nullptr before anything is read.
  if (path.empty() || !FileExists(path)) return nullptr;
  FileHead head;
  head.path = path;
  head.ext = Extension(path);
  head.gz = EndsWith(head.ext, ".gz");
  if (!ReadPrefix(path, head.bytes, 4096, head.gz)) return nullptr;
  for (const Reader* r : Readers())
    if (r->ReadsHead(head)) return r;
  for (const Reader* r : Readers())
    if (r->ReadsName(head)) return r;
  return nullptr;
}

// Kind::None stands for "no reader found".
Kind DetectKind(const std::string& path) {
  const Reader* r = FindReader(path);
  return r ? r->GetKind() : Kind::None;
}

// ---- kinds whose header describes a raw layout ----------------------------------

bool LayoutReader::Layout(const std::string& path, RawLayout& L, std::string& error) const {
  // The parse step fills L. The optional agrees check runs only when it is set, and only after
  // parse has succeeded.
  return m_format.parse(path, L, error) && (!m_format.agrees || m_format.agrees(path, L, error));
}

// The shown size is filled in only after the header parses and the layout passes CheckLayout. The
// data files are then judged from their sizes alone.
bool LayoutReader::Size(const std::string& path, int& width, int& height, int& frames, std::string& error) const {
  RawLayout L;
  if (!Layout(path, L, error) || !CheckLayout(L, error)) return false;
  // Data files that are missing, or too short for raw samples, are known
  // without reading them.
  const std::string* last = nullptr;
  for (const Segment& s : L.segments) {
    if (L.encoding == Encoding::Hdf5) break;
    // Existence is checked only when a segment's file differs from the previous segment's, so
    // consecutive segments of one file cost one check.
    if ((!last || *last != s.file) && !FileExists(s.file)) {
      error = "the data file is missing";
      return false;
    }
    last = &s.file;
    // need is the byte count of one run, and at is where the last run begins. Example: start 0,
    // byteSkip 352, repeat 1 and 1000 two-byte samples give need 2000 and at 352, so the file must
    // hold at least 2352 bytes.
    const uint64_t need = s.samples * ElemSize(L.e), size = FileSize(s.file);
    const uint64_t at = s.start + (uint64_t)s.byteSkip + (s.repeat - 1) * s.stride;
    // Only plain raw runs with no line skips and a non-negative byteSkip are length-checked.
    // Testing at > size first keeps size - at from wrapping below zero.
    if (L.encoding == Encoding::Raw && s.lineSkip == 0 && s.byteSkip >= 0 && (at > size || size - at < need)) {
      error = "the image data is shorter than its header says";
      return false;
    }
  }
  ShownSize(L, width, height, frames);
  return true;
}

// The reader claims a file whenever Size succeeds; the dimensions are discarded.
bool LayoutReader::Claims(const std::string& path) const {
  int w = 0, h = 0, frames = 0;
  std::string error;
  return Size(path, w, h, frames, error);
}

// The unnamed bool is ignored. The kind is stored as its integer value in info1, and the frame
// count goes in info5.
bool LayoutReader::Info(const std::string& path, bool, FileInfoRequest* req, std::string& error) const {
  int w = 0, h = 0, frames = 0;
  if (!Size(path, w, h, frames, error)) return false;
  req->info1 = (int32_t)GetKind();
  req->width = w;
  req->height = h;
  req->info5 = frames;
  return true;
}

// Appends one entry, the frame count, without clearing frames first.
bool LayoutReader::Frames(const std::string& path, std::vector<int>& frames) const {
  int w = 0, h = 0, n = 0;
  std::string error;
  if (!Size(path, w, h, n, error)) return false;
  frames.push_back(n);
  return true;
}

bool LayoutReader::LoadVolume(const std::string& path, Volume& v, std::string& error) const {
  RawLayout L;
  if (!Layout(path, L, error)) return false;
  // The header checks come first either way.
  bool done = false;
  // When ownSamples is set it may take over reading by setting done. Otherwise done stays false
  // and LoadLayout reads the samples.
  const bool ok = m_format.ownSamples && m_format.ownSamples(path, L, v, error, done);
  return done ? ok : LoadLayout(L, v, error);
}

// Appends one volume to out; out is not cleared.
bool LayoutReader::Load(const std::string& path, std::vector<Volume>& out, std::string& error) const {
  Volume v;
  if (!LoadVolume(path, v, error)) return false;
  out.push_back(std::move(v));
  return true;
}

bool LoadOtherFormat(Kind kind, const std::string& path, Volume& v, std::string& error) {
  // Only kinds whose reader is a LayoutReader load this way. For any other reader the cast yields
  // nullptr, and the caller gets the same error as for an unknown kind.
  const LayoutReader* r = dynamic_cast<const LayoutReader*>(ReaderOf(kind));
  if (!r) {
    error = "unknown file type";
    return false;
  }
  return r->LoadVolume(path, v, error);
}

bool ReadOtherFormatInfo(Kind kind, const std::string& path, int& width, int& height, int& frames, std::string& error) {
  const LayoutReader* r = dynamic_cast<const LayoutReader*>(ReaderOf(kind));
  if (!r) {
    error = "unknown file type";
    return false;
  }
  return r->Size(path, width, height, frames, error);
}

// ---- loading ----------------------------------------------------------------------

bool LoadVolume(const std::string& path, Volume& v, std::string& error) {
  // FindReader recognises the file, and its reader is then looked up again by kind.
  return LoadVolumeOfKind(DetectKind(path), path, v, error);
}

bool LoadVolumeOfKind(Kind kind, const std::string& path, Volume& v, std::string& error) {
  const Reader* r = ReaderOf(kind);
  if (!r) {
    error = "not a medical image file";
    return false;
  }
  return r->LoadVolume(path, v, error);
}

bool ReadImageFrames(const std::string& path, Kind kind, std::vector<int>& frames) {
  // frames is emptied here because Frames only appends.
  frames.clear();
  const Reader* r = ReaderOf(kind);
  return r && r->Frames(path, frames);
}

// The reader found by content or name is used directly, and everything it loads is appended to
// out.
bool LoadImages(const std::string& path, std::vector<Volume>& out, std::string& error) {
  const Reader* r = FindReader(path);
  if (!r) {
    error = "not an image file that can be read";
    return false;
  }
  return r->Load(path, out, error);
}

}  // namespace qf
