// The samples a raw layout describes: sample types, layout checks, and reading
// raw, gzip, zlib, bzip2, text and hex samples from their files.
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <zlib.h>
#ifdef QF_WITH_TEEM
#include <bzlib.h>
#endif

#include "modules/quillfen/QfRawData.h"

namespace qf {

// Bytes per sample: the default case covers U64, S64 and F64, each 8 bytes.
size_t ElemSize(Elem e) {
  switch (e) {
    case Elem::U8:
    case Elem::S8:
      return 1;
    case Elem::U16:
    case Elem::S16:
      return 2;
    case Elem::U32:
    case Elem::S32:
    case Elem::F32:
      return 4;
    default:
      return 8;
  }
}

bool ElemIsInteger(Elem e) { return e != Elem::F32 && e != Elem::F64; }
// The two float types count as signed as well as the signed integers, so every type but U8, U16,
// U32 and U64 is signed.
bool ElemIsSigned(Elem e) {
  return e == Elem::S8 || e == Elem::S16 || e == Elem::S32 || e == Elem::S64 || !ElemIsInteger(e);
}

namespace {
// Reads a T from raw bytes with memcpy rather than a pointer cast, so neither alignment nor
// aliasing rules bind the source buffer.
template <typename T>
T Unaligned(const uint8_t* b) {
  T v;
  memcpy(&v, b, sizeof v);
  return v;
}
}  // namespace

// Copies the sample's n bytes into b, reversing them when the file is big-endian, so that b holds
// them in little-endian order. For example, the U16 bytes 01 02 become 02 01. NaN and infinite
// floats are read as 0.
double ReadElem(const uint8_t* p, Elem e, bool bigEndian) {
  uint8_t b[8];
  const size_t n = ElemSize(e);
  for (size_t i = 0; i < n; ++i) b[i] = bigEndian ? p[n - 1 - i] : p[i];
  switch (e) {
    case Elem::U8:
      return b[0];
    case Elem::S8:
      return (int8_t)b[0];
    case Elem::U16:
      return Unaligned<uint16_t>(b);
    case Elem::S16:
      return Unaligned<int16_t>(b);
    case Elem::U32:
      return Unaligned<uint32_t>(b);
    case Elem::S32:
      return Unaligned<int32_t>(b);
    case Elem::U64:
      return (double)Unaligned<uint64_t>(b);
    case Elem::S64:
      return (double)Unaligned<int64_t>(b);
    case Elem::F32: {
      float v;
      memcpy(&v, b, 4);
      return std::isfinite(v) ? v : 0;
    }
    default: {
      double v;
      memcpy(&v, b, 8);
      return std::isfinite(v) ? v : 0;
    }
  }
}

// Width and height must be 1 to 65535. The slice count has that cap only when the layout is
// oriented; volumes have only the lower bound here.
bool CheckLayout(const RawLayout& L, std::string& error) {
  if (L.w <= 0 || L.h <= 0 || L.slices <= 0 || L.volumes <= 0 || L.w > 65535 || L.h > 65535 ||
      (L.oriented && L.slices > 65535)) {
    error = "unsupported dimensions";
    return false;
  }
  if (L.channels != 1 && L.channels != 3 && L.channels != 4) {
    error = "images of " + std::to_string(L.channels) + " channels are not shown (only grey, RGB and RGBA)";
    return false;
  }
  // The decoded samples and the volume made of them stay within the cap.
  const uint64_t count = L.SampleCount();
  // The volume the library builds keeps 4 bytes (a float) per grey sample and 3 per colour sample.
  // For example, 512×512×100 grey gives 26,214,400 samples and 104,857,600 bytes.
  const uint64_t volumeBytes = count * (L.channels == 1 ? sizeof(float) : 3);
  if (count > DecodeLimit() || (uint64_t)L.Frames() > DecodeLimit() || L.DataBytes() > DecodeLimit() ||
      volumeBytes > DecodeLimit()) {
    error = "the image is larger than the library takes (1 GiB)";
    return false;
  }
  // Each segment supplies samples×repeat samples, and their sum must equal every channel of every
  // sample. For example, a MINC 1 volume of 10 records of 65,536 samples needs repeat 10 for
  // 655,360.
  uint64_t listed = 0;
  for (const Segment& s : L.segments) listed += s.samples * s.repeat;
  if (L.segments.empty() || listed != count * (uint64_t)L.channels) {
    error = "the data files do not add up to the image";
    return false;
  }
  // A run scale applies to grey only, with one slope and one intercept per run covering the whole
  // volume. For example, 100 slices of 256×256 with run 65,536 need exactly 100 slopes.
  if (L.scale.run && (L.channels != 1 || L.scale.slope.size() != L.scale.intercept.size() ||
                      L.scale.slope.size() * L.scale.run != count)) {
    error = "the image's slice scaling does not fit its slices";
    return false;
  }
  return true;
}

// The product is checked after each factor, both against the decode limit and against the int
// range, so out always fits. An empty list gives 1, and any zero extent is refused.
bool FrameCount(const std::vector<uint64_t>& extents, int& out, std::string& error) {
  uint64_t n = 1;
  for (uint64_t e : extents) {
    if (e == 0) {
      error = "unsupported dimensions";
      return false;
    }
    n *= e;
    if (n > DecodeLimit() || n > 0x7FFFFFFF) {
      error = "the image is larger than the library takes (1 GiB)";
      return false;
    }
  }
  out = (int)n;
  return true;
}

// "\n", "\r" and "\r\n" each end a line, as teem reads them.
bool SkipLines(FILE* f, uint64_t at, uint64_t lines, uint64_t& out) {
  // If lines is 0, the loop is skipped and out is at itself. If the file ends before enough line
  // ends are found, the result is false.
  if (fseeko64(f, (int64_t)at, SEEK_SET) != 0) return false;
  uint8_t buf[65536];
  bool afterCr = false;
  while (lines > 0) {
    const size_t got = fread(buf, 1, sizeof buf, f);
    if (got == 0) return false;
    for (size_t i = 0; i < got; ++i) {
      const uint8_t c = buf[i];
      // A '\n' right after '\r' is the second half of one "\r\n" end, not a new line. afterCr
      // carries across buffer refills, so a pair split between two reads still counts once.
      const bool pair = afterCr && c == '\n';
      afterCr = c == '\r';
      // Only the line end that brings the count to zero falls through. out then points just past
      // it.
      if ((c != '\n' && c != '\r') || pair || --lines > 0) continue;
      out = at + i + 1;
      // When that end is '\r', a following '\n' is taken too. It is read with fgetc when the
      // buffer ends at the '\r'. For example, "a\r\nb" with one line skipped from 0 gives out 3,
      // the 'b'.
      if (c == '\r' && (i + 1 < got ? buf[i + 1] : fgetc(f)) == '\n') ++out;
      return true;
    }
    at += got;
  }
  out = at;
  return true;
}

namespace {

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// The file is closed by fclose when the pointer goes out of scope, on every return path. A failed
// fopen leaves a null pointer.
FilePtr OpenFile(const std::string& path) { return FilePtr(fopen(path.c_str(), "rb"), fclose); }

// Why a compressed stream that did not end well is refused.
const char* StreamFault(bool damaged, bool longer) {
  // Damage wins over length: a stream both broken and overlong is reported as damaged.
  return damaged  ? "the compressed data is damaged (its checksum or its stream is wrong)"
         : longer ? "the compressed data goes on far past the image"
                  : "the compressed data is cut short";
}

// The two gzip magic bytes, used to tell a further gzip member from trailing bytes after a
// stream's end.
bool IsGzipMagic(const uint8_t* p, size_t n) { return n >= 2 && p[0] == 0x1F && p[1] == 0x8B; }

// Inflates the gzip or zlib stream at `at`, drops its first skip bytes and
// keeps the next want bytes in out (appended); the rest of the stream is
// inflated into scratch space so that every member's checksum is checked.
// Output never grows past want; a stream that goes on for more than the
// decode limit past it is refused.
bool Inflate(FILE* f, uint64_t at, uint64_t skip, uint64_t want, std::vector<uint8_t>* out, std::string& error,
             uint64_t* total = nullptr) {
  if (fseeko64(f, (int64_t)at, SEEK_SET) != 0) {
    error = "the compressed data is missing";
    return false;
  }
  z_stream z;
  memset(&z, 0, sizeof z);
  // Window bits 15+32 let zlib detect a gzip or a zlib header by itself.
  if (inflateInit2(&z, 15 + 32) != Z_OK) {
    error = "out of memory";
    return false;
  }
  const size_t base = out ? out->size() : 0;
  // out is grown to its final size up front so that inflate writes the wanted bytes in place.
  // Every failure shrinks it back to base, leaving earlier segments intact.
  if (out) out->resize(base + (size_t)want);
  std::vector<uint8_t> in(1 << 16), scratch(1 << 16);
  uint64_t skipped = 0, kept = 0, after = 0;
  bool eof = false, ended = false, damaged = false;
  for (;;) {
    if (z.avail_in == 0 && !eof) {
      const size_t got = fread(in.data(), 1, in.size(), f);
      if (got == 0) eof = true;
      z.next_in = in.data();
      z.avail_in = (uInt)got;
    }
    // Each pass sends output to one of three counters. The skip goes into scratch, the wanted
    // bytes go into out (or into scratch when out is null), and anything after them goes into
    // scratch and is counted in after.
    uint64_t* count;
    if (skipped < skip) {
      z.next_out = scratch.data();
      z.avail_out = (uInt)std::min<uint64_t>(scratch.size(), skip - skipped);
      count = &skipped;
    } else if (kept < want && out) {
      z.next_out = out->data() + base + kept;
      // avail_out is a 32-bit uInt, so one pass writes at most 1 GiB. The loop returns for the
      // rest.
      z.avail_out = (uInt)std::min<uint64_t>(1u << 30, want - kept);
      count = &kept;
    } else {
      if (!out && kept < want) {
        z.next_out = scratch.data();
        z.avail_out = (uInt)std::min<uint64_t>(scratch.size(), want - kept);
        count = &kept;
      } else {
        z.next_out = scratch.data();
        z.avail_out = (uInt)scratch.size();
        count = &after;
      }
    }
    const uInt before = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    *count += before - z.avail_out;
    if (rc == Z_STREAM_END) {
      // Further gzip members go on as one stream; anything else after the
      // last member is not part of it.
      if (z.avail_in == 0 && !eof) {
        const size_t got = fread(in.data(), 1, in.size(), f);
        if (got == 0) eof = true;
        z.next_in = in.data();
        z.avail_in = (uInt)got;
      }
      if (z.avail_in > 0 && IsGzipMagic(z.next_in, z.avail_in) && inflateReset(&z) == Z_OK) continue;
      ended = true;
      break;
    }
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR) {
      damaged = true;
      break;
    }
    // Out of input at end of file without a stream end: the stream is cut short, so ended stays
    // false.
    if (rc == Z_BUF_ERROR && eof && z.avail_in == 0) break;
    if (after > DecodeLimit()) break;
  }
  inflateEnd(&z);
  if (total) *total = skipped + kept + after;
  // Success needs both the full want and a proper end of the last member. VerifyCompressedFile
  // passes want 0, so there only the end and the checksums matter.
  if (!damaged && kept == want && ended) return true;
  if (out) out->resize(base);
  error = kept < want && !damaged ? "the image data is shorter than its header says"
                                  : StreamFault(damaged, after > DecodeLimit());
  return false;
}

// Stores v as a T when the T holds it.
template <typename T, typename V>
bool PutFitting(V v, uint8_t* dst) {
  // Casting to T and back loses nothing only when T holds v. For example, 300 as uint8_t becomes
  // 44, and 44 ≠ 300 is refused.
  const T t = (T)v;
  if ((V)t != v) return false;
  memcpy(dst, &t, sizeof t);
  return true;
}

// Stores v in `size` bytes of its signedness when they hold it.
template <typename T1, typename T2, typename T4, typename T8, typename V>
bool PutSized(V v, size_t size, uint8_t* dst) {
  if (size == 1) return PutFitting<T1>(v, dst);
  if (size == 2) return PutFitting<T2>(v, dst);
  // Any size other than 1, 2 or 4 is stored in 8 bytes.
  return size == 4 ? PutFitting<T4>(v, dst) : PutFitting<T8>(v, dst);
}

// Reads `count` numbers written as text into samples of type e (native order).
bool ReadText(FILE* f, uint64_t at, uint64_t count, Elem e, std::vector<uint8_t>& out, std::string& error) {
  if (fseeko64(f, (int64_t)at, SEEK_SET) != 0) {
    error = "the image data is shorter than its header says";
    return false;
  }
  const size_t es = ElemSize(e), base = out.size();
  out.resize(base + (size_t)(count * es));
  std::string word;
  uint64_t got = 0;
  int c = 0;
  while (got < count) {
    word.clear();
    // Whitespace and commas both separate numbers.
    while ((c = fgetc(f)) != EOF && (isspace(c) || c == ',')) {
    }
    while (c != EOF && !isspace(c) && c != ',' && word.size() < 64) {
      word.push_back((char)c);
      c = fgetc(f);
    }
    if (word.empty()) break;
    char* end;
    uint8_t* dst = &out[base + (size_t)(got * es)];
    if (ElemIsInteger(e)) {
      errno = 0;
      // Base 0 takes decimal, 0x hexadecimal and leading-0 octal. Only the parse matching the
      // type's signedness runs, and it sets end.
      const long long s = ElemIsSigned(e) ? strtoll(word.c_str(), &end, 0) : 0;
      const unsigned long long u = ElemIsSigned(e) ? 0 : strtoull(word.c_str(), &end, 0);
      // Trailing characters, a range error, or a minus sign on an unsigned type (which strtoull
      // would otherwise wrap) end the loop. Because got is then short, the text is reported as not
      // a number.
      if (*end || errno == ERANGE || (!ElemIsSigned(e) && word[0] == '-')) break;
      const bool fits = ElemIsSigned(e) ? PutSized<int8_t, int16_t, int32_t, int64_t>(s, es, dst)
                                        : PutSized<uint8_t, uint16_t, uint32_t, uint64_t>(u, es, dst);
      if (!fits) {
        error = "a sample written as text is out of its type's range";
        out.resize(base);
        return false;
      }
    } else {
      const double v = strtod(word.c_str(), &end);
      if (*end) break;
      if (e == Elem::F32) {
        const float fv = (float)v;
        memcpy(dst, &fv, 4);
      } else {
        memcpy(dst, &v, 8);
      }
    }
    ++got;
  }
  if (got < count) {
    // The partly written samples are dropped, so out keeps only what earlier segments appended.
    out.resize(base);
    error = "the image data written as text is short or not a number";
    return false;
  }
  return true;
}

// Whitespace between digits is skipped, and each pair of hex digits makes one byte, high digit
// first: "1f" gives 31. A non-hex character, or a lone last digit, leaves the data short.
bool ReadHex(FILE* f, uint64_t at, uint64_t bytes, std::vector<uint8_t>& out, std::string& error) {
  if (fseeko64(f, (int64_t)at, SEEK_SET) != 0) {
    error = "the image data is shorter than its header says";
    return false;
  }
  const size_t base = out.size();
  out.resize(base + (size_t)bytes);
  uint64_t got = 0;
  int half = -1, c;
  while (got < bytes && (c = fgetc(f)) != EOF) {
    if (isspace(c)) continue;
    if (!isxdigit(c)) break;
    const int v = isdigit(c) ? c - '0' : tolower(c) - 'a' + 10;
    if (half < 0) {
      half = v;
    } else {
      out[base + (size_t)got++] = (uint8_t)(half << 4 | v);
      half = -1;
    }
  }
  if (got < bytes) {
    out.resize(base);
    error = "the image data written as hex digits is short or damaged";
    return false;
  }
  return true;
}

bool ReadSegment(const RawLayout& L, const Segment& s, std::vector<uint8_t>& out, std::string& error) {
  FilePtr f = OpenFile(s.file);
  if (!f || !FileExists(s.file)) {
    error = "the data file cannot be read";
    return false;
  }
  // need is the byte length of one run, without the repeat.
  const uint64_t need = s.samples * ElemSize(L.e);
  uint64_t at = s.start;
  if (s.lineSkip > 0 && !SkipLines(f.get(), s.start, s.lineSkip, at)) {
    error = "the data file has fewer lines than the header skips";
    return false;
  }
  const uint64_t size = FileSize(s.file);
  switch (L.encoding) {
    case Encoding::Gzip:
      // For the gzip, text and hex encodings, a byteSkip of -1 counts as 0, so their samples start
      // right after the skipped lines.
      return Inflate(f.get(), at, (uint64_t)std::max<int64_t>(0, s.byteSkip), need, &out, error);
    case Encoding::Ascii:
      return ReadText(f.get(), at + (uint64_t)std::max<int64_t>(0, s.byteSkip), s.samples, L.e, out, error);
    case Encoding::Hex:
      return ReadHex(f.get(), at + (uint64_t)std::max<int64_t>(0, s.byteSkip), need, out, error);
    case Encoding::Bzip2:
      error = "bzip2-compressed samples are read only through teem";
      return false;
    case Encoding::Hdf5:
      error = "MINC 2 samples are read only through HDF5";
      return false;
    case Encoding::Raw:
      break;
  }
  // With a raw -1 skip, the samples are the file's last need bytes. UINT64_MAX marks a file too
  // small, or a tail that would start before the skipped lines. For example, a size of 1000 and a
  // need of 600 give 400 when at is 348, and UINT64_MAX when at is 500.
  if (s.byteSkip == -1)
    at = size >= need && size - need >= at ? size - need : UINT64_MAX;
  else
    at += (uint64_t)s.byteSkip;
  const size_t base = out.size();
  // Each run is read from at plus r×stride, and every one is checked against the file's size
  // before it is read.
  for (uint64_t r = 0; r < s.repeat; ++r, at += s.stride) {
    if (at == UINT64_MAX || at > size || size - at < need) {
      out.resize(base);
      error = "the image data is shorter than its header says";
      return false;
    }
    const size_t put = out.size();
    out.resize(put + (size_t)need);
    if (fseeko64(f.get(), (int64_t)at, SEEK_SET) != 0 || fread(out.data() + put, 1, (size_t)need, f.get()) != need) {
      out.resize(base);
      error = "the image data cannot be read";
      return false;
    }
  }
  return true;
}

#ifdef QF_WITH_TEEM
// Decompresses the bzip2 stream at `at` to its end (its checksums included)
// into scratch space, counting its bytes; data after the stream is not part
// of it, as teem reads one stream.
bool CheckBzip2(FILE* f, uint64_t at, uint64_t& total, std::string& error) {
  // The loop runs while the decoder returns BZ_OK and the output stays within the decode limit.
  // Only BZ_STREAM_END counts as success.
  total = 0;
  if (fseeko64(f, (int64_t)at, SEEK_SET) != 0) {
    error = "the compressed data is missing";
    return false;
  }
  bz_stream z;
  memset(&z, 0, sizeof z);
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) {
    error = "out of memory";
    return false;
  }
  std::vector<char> in(1 << 16), scratch(1 << 16);
  int rc = BZ_OK;
  bool eof = false;
  while (rc == BZ_OK && total <= DecodeLimit()) {
    if (z.avail_in == 0 && !eof) {
      const size_t got = fread(in.data(), 1, in.size(), f);
      eof = got == 0;
      z.next_in = in.data();
      z.avail_in = (unsigned)got;
    }
    z.next_out = scratch.data();
    z.avail_out = (unsigned)scratch.size();
    rc = BZ2_bzDecompress(&z);
    total += scratch.size() - z.avail_out;
    // At end of file, a pass that produces nothing ends the loop with BZ_OK still set. This is
    // then reported as cut short rather than as damaged.
    if (rc == BZ_OK && eof && z.avail_out == scratch.size()) break;
  }
  BZ2_bzDecompressEnd(&z);
  if (rc == BZ_STREAM_END) return true;
  error = StreamFault(rc != BZ_OK, total > DecodeLimit());
  return false;
}
#else
// Without teem, bzip2 data always fails the check.
bool CheckBzip2(FILE*, uint64_t, uint64_t&, std::string& error) {
  error = "bzip2-compressed samples are not read";
  return false;
}
#endif

}  // namespace

bool VerifyCompressedFile(const std::string& path, uint64_t start, std::string& error) {
  FilePtr f = OpenFile(path);
  if (!f) {
    error = "the file cannot be read";
    return false;
  }
  // With no output and want 0, the whole stream is inflated into scratch. It passes only when its
  // last member ends with valid checksums within the decode limit past its start.
  return Inflate(f.get(), start, 0, 0, nullptr, error);
}

bool ReadLayoutData(const RawLayout& L, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  // The layout is checked first, so DataBytes, used to reserve out, is already within the decode
  // limit.
  if (!CheckLayout(L, error)) return false;
  out.reserve((size_t)L.DataBytes());
  for (const Segment& s : L.segments)
    if (!ReadSegment(L, s, out, error)) {
      out.clear();
      return false;
    }
  return true;
}

bool LoadLayout(const RawLayout& L, Volume& v, std::string& error) {
  std::vector<uint8_t> data;
  // The samples are read in full first, then turned into the volume. A read failure leaves v
  // untouched.
  return ReadLayoutData(L, data, error) && FillLayout(L, data.data(), data.size(), v, error);
}

bool VerifyLayoutStreams(const RawLayout& L, std::string& error) {
  // Raw, text and hex data have no stream to check, so they pass here.
  if (L.encoding != Encoding::Gzip && L.encoding != Encoding::Bzip2) return true;
  for (const Segment& s : L.segments) {
    const uint64_t need = s.samples * ElemSize(L.e);
    FilePtr f = OpenFile(s.file);
    uint64_t at = s.start, total = 0;
    if (!f || (s.lineSkip > 0 && !SkipLines(f.get(), s.start, s.lineSkip, at))) {
      error = "the data file cannot be read";
      return false;
    }
    // total receives every decompressed byte of the stream, and it is used below to place a -1
    // skip.
    if (L.encoding == Encoding::Bzip2 ? !CheckBzip2(f.get(), at, total, error)
                                      : !Inflate(f.get(), at, 0, 0, nullptr, error, &total))
      return false;
    // Samples at the stream's end: teem holds all of it, growing its buffer
    // by the samples' size at a time, so what comes before them stays small.
    const uint64_t before = s.byteSkip == -1 ? (total >= need ? total - need : UINT64_MAX) : (uint64_t)s.byteSkip;
    // For a -1 skip, the samples are the stream's last need bytes. For example, a total of 10,000
    // with a need of 8,000 puts 2,000 bytes before them.
    if (before == UINT64_MAX || total - before < need) {
      error = "the image data is shorter than its header says";
      return false;
    }
    // With a need of 1 MiB, up to 1 MiB + 64 KiB may come before the samples. For example, 1.2 MiB
    // before them is refused.
    if (s.byteSkip == -1 && before > need + (64u << 10)) {
      error = "the compressed data holds far more before the image than the image itself";
      return false;
    }
  }
  return true;
}

}  // namespace qf
