// NRRD through teem: teem's own reading of a header must name the files,
// skips and samples of the layout made of it here, and teem reads the samples.
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "modules/quillfen/QfRawData.h"

#ifdef QF_WITH_TEEM
#include <mutex>
#include <teem/nrrd.h>
#endif

namespace qf {

#ifdef QF_WITH_TEEM
namespace {

// teem keeps its messages in one global store, so one call at a time.
std::mutex g_teem;

std::string TeemError(const char* what) {
  char* why = biffGetDone(NRRD);
  std::string text = std::string(what) + (why ? ": " + Trim(why) : std::string());
  free(why);
  return text;
}

// The name teem opens for a data file: beside the header unless it starts
// with '/' or a drive, or is "-".
std::string TeemFileName(const NrrdIoState* nio, const char* name) {
  const bool needPath = strcmp(name, "-") != 0 && name[0] && name[1] != ':' && name[0] != '/';
  std::string full = needPath ? std::string(nio->path ? nio->path : "") + "/" + name : std::string(name);
  std::replace(full.begin(), full.end(), '\\', '/');
  return full;
}

std::vector<std::string> TeemFiles(const NrrdIoState* nio) {
  std::vector<std::string> out;
  if (nio->dataFNFormat) {
    char name[1100];
    for (int64_t i = nio->dataFNMin; nio->dataFNStep > 0 ? i <= nio->dataFNMax : i >= nio->dataFNMax;
         i += nio->dataFNStep) {
      if (strlen(nio->dataFNFormat) > 1000 || out.size() > 100000) return {};
      snprintf(name, sizeof name, nio->dataFNFormat, (int)i);
      out.push_back(TeemFileName(nio, name));
    }
  } else {
    for (unsigned i = 0; i < nio->dataFNArr->len; ++i) out.push_back(TeemFileName(nio, nio->dataFN[i]));
  }
  return out;
}

struct TeemRead {
  Nrrd* nrrd = nrrdNew();
  NrrdIoState* nio = nrrdIoStateNew();
  ~TeemRead() {
    if (nio->dataFile) airFclose(nio->dataFile);
    nio->dataFile = nullptr;
    nrrdIoStateNix(nio);
    nrrdNuke(nrrd);
  }
  bool Load(const std::string& path) {
    if (nrrdLoad(nrrd, path.c_str(), nio) == 0) return true;
    // A failed load has closed the header file, which is also the kept data
    // file when the samples are attached.
    if (nio->dataFile == nio->headerFile) nio->dataFile = nullptr;
    return false;
  }
};

const Elem kTeemElem[] = {Elem::U8,  Elem::S8,  Elem::U8,  Elem::S16, Elem::U16, Elem::S32,
                          Elem::U32, Elem::S64, Elem::U64, Elem::F32, Elem::F64};

// The file teem has read, with or without its samples, is the image the layout describes.
bool SameAsLayout(const std::string& path, const TeemRead& t, const RawLayout& L, std::string& error) {
  const Nrrd* n = t.nrrd;
  const NrrdIoState* nio = t.nio;
  error = "teem reads this NRRD header differently";
  if (n->type < nrrdTypeChar || n->type > nrrdTypeDouble || kTeemElem[n->type] != L.e) return false;
  std::vector<uint64_t> want;
  if (L.channels > 1) want.push_back((uint64_t)L.channels);
  want.push_back((uint64_t)L.w);
  want.push_back((uint64_t)L.h);
  uint64_t count = 1, rest = 1;
  for (unsigned i = 0; i < n->dim; ++i) {
    count *= n->axis[i].size;
    if (i >= want.size() + 1) rest *= n->axis[i].size;
  }
  for (size_t i = 0; i < want.size(); ++i)
    if (i >= n->dim || n->axis[i].size != want[i]) return false;
  const bool slices = n->dim > want.size();
  if ((slices && n->axis[want.size()].size != (uint64_t)L.slices) || (!slices && L.slices != 1) ||
      rest != (uint64_t)L.volumes || count != L.SampleCount() * (uint64_t)L.channels)
    return false;
  static const Encoding kEncodings[] = {Encoding::Raw, Encoding::Ascii, Encoding::Hex, Encoding::Gzip, Encoding::Bzip2};
  const NrrdEncoding* teem[] = {nrrdEncodingRaw, nrrdEncodingAscii, nrrdEncodingHex, nrrdEncodingGzip,
                                nrrdEncodingBzip2};
  bool encoding = false;
  for (int i = 0; i < 5; ++i) encoding = encoding || (nio->encoding == teem[i] && kEncodings[i] == L.encoding);
  if (!encoding ||
      (ElemSize(L.e) > 1 && nio->encoding->endianMatters && nio->endian != (L.big ? airEndianBig : airEndianLittle)))
    return false;
  const Segment& first = L.segments[0];
  if (nio->lineSkip != first.lineSkip || nio->byteSkip != first.byteSkip || nio->dataFSkip) return false;
  // The same data files, or the header's own file for attached samples.
  std::vector<std::string> files = TeemFiles(nio);
  const bool attached = files.empty();
  if (attached) files.push_back(path);
  if (files.size() != L.segments.size()) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string own = attached ? path : L.segments[i].file;
    std::replace(own.begin(), own.end(), '\\', '/');
    std::replace(files[i].begin(), files[i].end(), '\\', '/');
    if (own != files[i]) return false;
  }
  error.clear();
  return true;
}

// SameAsLayout, a difference marked as the library's disagreement.
bool TeemReadsTheLayout(const std::string& path, const TeemRead& t, const RawLayout& L, std::string& error) {
  if (SameAsLayout(path, t, L, error)) return true;
  SetReadFault(ReadFault::LibraryDisagrees);
  return false;
}

// teem reads each text sample with fscanf("%s") into 1 KiB on the stack and
// quotes it in its messages: every word it will read must be short.
bool TextWordsFit(const RawLayout& L, std::string& error) {
  for (const Segment& s : L.segments) {
    // A file teem cannot open or skip into is teem's to refuse.
    FILE* f = fopen(s.file.c_str(), "rb");
    uint64_t at = s.start;
    const bool start = f && (s.lineSkip == 0 || SkipLines(f, s.start, s.lineSkip, at)) &&
                       fseeko64(f, (int64_t)(at + (uint64_t)std::max<int64_t>(0, s.byteSkip)), SEEK_SET) == 0;
    bool ok = true;
    uint64_t samples = 0;
    size_t word = 0;
    bool comma = false;
    for (int c = start ? getc(f) : EOF; start; c = getc(f)) {
      if (c == EOF || isspace(c)) {
        if (word > 0 && !(word == 1 && comma) && ++samples == s.samples) break;
        if (c == EOF) break;
        word = 0;
        continue;
      }
      if (word == 0) comma = c == ',';
      if (++word > kLongestValue) {
        ok = false;
        break;
      }
    }
    if (f) fclose(f);
    if (!ok) {
      error = "a sample of the NRRD text data is longer than teem takes";
      return false;
    }
  }
  return true;
}

}  // namespace

// teem's own reading of the header, without the samples: it opens the data
// files named (which have passed the checks above) and skips what the header
// says; where one data file is read, it must stand where the samples start here.
bool NrrdTeemAgrees(const std::string& path, const RawLayout& L, std::string& error) {
  std::lock_guard<std::mutex> guard(g_teem);
  nrrdStateVerboseIO = 0;
  TeemRead t;
  t.nio->skipData = AIR_TRUE;
  t.nio->keepNrrdDataFileOpen = AIR_TRUE;
  if (!t.Load(path)) {
    error = TeemError("teem cannot read the NRRD header");
    return false;
  }
  if (!TeemReadsTheLayout(path, t, L, error)) return false;
  if (t.nio->dataFile && L.segments.size() == 1) {
    // Compressed data is skipped into after it is opened; raw data from its end for -1.
    const Segment& s = L.segments[0];
    uint64_t at = s.start;
    FILE* f = fopen(s.file.c_str(), "rb");
    const bool lines = f && (s.lineSkip == 0 || SkipLines(f, s.start, s.lineSkip, at));
    if (f) fclose(f);
    if (!lines) {
      // teem takes a long last line without its end as one.
      error = "the data file has fewer lines than the header skips";
      return false;
    }
    if (L.encoding != Encoding::Gzip && L.encoding != Encoding::Bzip2)
      at = s.byteSkip == -1 ? FileSize(s.file) - s.samples * ElemSize(L.e) : at + (uint64_t)s.byteSkip;
    if ((uint64_t)ftello64(t.nio->dataFile) != at) {
      error = "teem reads this NRRD header differently";
      SetReadFault(ReadFault::LibraryDisagrees);
      return false;
    }
  }
  return true;
}

// teem reads every encoding, skip and data file run itself; what it reads
// must be the image the header check above described.
bool LoadNrrdSamples(const std::string& path, const RawLayout& L, Volume& v, std::string& error, bool& done) {
  done = true;
  // teem does not check the checksums of compressed data; every stream is
  // checked to its end first.
  if (!VerifyLayoutStreams(L, error) || (L.encoding == Encoding::Ascii && !TextWordsFit(L, error))) return false;
  std::lock_guard<std::mutex> guard(g_teem);
  nrrdStateVerboseIO = 0;
  TeemRead t;
  if (!t.Load(path)) {
    error = TeemError("teem cannot read the NRRD file");
    return false;
  }
  if (!TeemReadsTheLayout(path, t, L, error)) return false;
  if (!t.nrrd->data || nrrdElementNumber(t.nrrd) * nrrdElementSize(t.nrrd) != L.DataBytes()) {
    error = "teem read another image than the NRRD header describes";
    SetReadFault(ReadFault::LibraryDisagrees);
    return false;
  }
  RawLayout got = L;
  got.big = false;  // teem hands samples over in the machine's order
  return FillLayout(got, (const uint8_t*)t.nrrd->data, (size_t)L.DataBytes(), v, error);
}
#endif

}  // namespace qf
