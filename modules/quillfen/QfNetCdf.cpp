// NetCDF classic and 64-bit-offset headers.
#include "modules/quillfen/QfNetCdf.h"

#include <string.h>

#include "modules/quillfen/QfRawData.h"

namespace qf {

// Types other than the six give 0, and the attribute reader treats 0 as a damaged header.
size_t CdfTypeSize(uint32_t type) {
  switch (type) {
    case kCdfByte:
    case kCdfChar:
      return 1;
    case kCdfShort:
      return 2;
    case kCdfInt:
    case kCdfFloat:
      return 4;
    case kCdfDouble:
      return 8;
    default:
      return 0;
  }
}

// Any unlisted type is read as an 8-byte double.
double CdfValue(const uint8_t* p, uint32_t type) {
  switch (type) {
    case kCdfByte:
      return (double)(int8_t)p[0];
    case kCdfChar:
      return (double)p[0];
    case kCdfShort:
      return ReadElem(p, Elem::S16, true);
    case kCdfInt:
      return ReadElem(p, Elem::S32, true);
    case kCdfFloat:
      return ReadElem(p, Elem::F32, true);
    default:
      return ReadElem(p, Elem::F64, true);
  }
}

const CdfVariable* CdfHeader::Find(const std::string& name) const {
  for (const CdfVariable& v : vars)
    if (v.name == name) return &v;
  return nullptr;
}

// For example, two record variables with vsize 8 and 12 give 20.
uint64_t CdfHeader::RecordSize() const {
  uint64_t size = 0;
  for (const CdfVariable& v : vars)
    if (IsRecord(v)) size += v.vsize;
  return size;
}

int CdfHeader::RecordVariables() const {
  int n = 0;
  for (const CdfVariable& v : vars) n += IsRecord(v) ? 1 : 0;
  return n;
}

namespace {

// A big-endian cursor over the header bytes. ok latches false at the first overrun, and from then
// on U32 returns 0 without moving.
struct CdfReader {
  const std::vector<uint8_t>& d;
  // Starts at 4, past the four magic bytes.
  size_t pos = 4;
  bool ok = true;
  bool offset64 = false;
  explicit CdfReader(const std::vector<uint8_t>& data) : d(data) {}
  uint32_t U32() {
    if (pos + 4 > d.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = (uint32_t)d[pos] << 24 | d[pos + 1] << 16 | d[pos + 2] << 8 | d[pos + 3];
    pos += 4;
    return v;
  }
  uint64_t Offset() {
    // Classic files use 32-bit offsets. 64-bit-offset files use 8 bytes, high word first.
    if (!offset64) return U32();
    const uint64_t hi = U32();
    return hi << 32 | U32();
  }
  // Names and values are padded to four bytes.
  std::string Name() {
    uint32_t n = U32();
    // Names longer than 4096 bytes, or running past the data, mark the header damaged.
    if (!ok || n > 4096 || pos + n > d.size()) {
      ok = false;
      return std::string();
    }
    std::string s((const char*)&d[pos], n);
    // For example, n = 5 advances 8 bytes.
    pos += (n + 3) & ~3u;
    return s;
  }
  // A zero tag means there is no list. With out null the list is only parsed and skipped. Only the
  // first 16 numeric values are kept.
  void Attributes(CdfAttributes* out) {
    uint32_t tag = U32(), n = U32();
    if (tag == 0) return;
    if (tag != kCdfAttributeList || n > 100000) {
      ok = false;
      return;
    }
    for (uint32_t i = 0; i < n && ok; ++i) {
      std::string name = Name();
      uint32_t type = U32(), count = U32();
      const size_t es = CdfTypeSize(type), bytes = es * (size_t)count;
      // Capping count at the data size keeps es * count from overflowing before the bounds check.
      if (!ok || es == 0 || count > d.size() || pos + bytes > d.size()) {
        ok = false;
        return;
      }
      if (out) {
        CdfAttribute& a = (*out)[name];
        if (type == kCdfChar)
          a.text.assign((const char*)&d[pos], bytes);
        else
          for (uint32_t k = 0; k < count && k < 16; ++k) a.values.push_back(CdfValue(&d[pos + k * es], type));
      }
      pos += (bytes + 3) & ~(size_t)3;
    }
  }
};

}  // namespace

bool ReadCdfHeader(const std::vector<uint8_t>& d, CdfHeader& h, std::string& error) {
  CdfReader r(d);
  // The version byte after the magic selects 8-byte offsets when it is 2.
  r.offset64 = d.size() > 3 && d[3] == 2;
  h.records = r.U32();
  uint32_t tag = r.U32(), n = r.U32();
  // Without a dimension list, dims stays empty, so any variable that names a dimension fails the
  // check below.
  if (tag == kCdfDimensionList)
    for (uint32_t i = 0; i < n && r.ok && i < 1024; ++i) {
      std::string name = r.Name();
      h.dims.emplace_back(name, r.U32());
    }
  r.Attributes(nullptr);
  tag = r.U32();
  n = r.U32();
  if (!r.ok || tag != kCdfVariableList) {
    error = "MINC file without variables";
    return false;
  }
  for (uint32_t i = 0; i < n && r.ok && i < 4096; ++i) {
    CdfVariable v;
    v.name = r.Name();
    const uint32_t ndims = r.U32();
    for (uint32_t k = 0; k < ndims && r.ok; ++k) {
      if (k >= 64) {
        r.ok = false;
        break;
      }
      v.dims.push_back(r.U32());
    }
    r.Attributes(&v.atts);
    v.type = r.U32();
    v.vsize = r.U32();
    v.begin = r.Offset();
    // Each dimension id must index h.dims, which IsRecord relies on.
    for (uint32_t id : v.dims)
      if (id >= h.dims.size()) r.ok = false;
    if (r.ok) h.vars.push_back(std::move(v));
  }
  if (!r.ok) {
    error = "the MINC header is damaged";
    return false;
  }
  return true;
}

}  // namespace qf
