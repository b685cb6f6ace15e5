// MINC 1 (NetCDF classic, with record dimensions) volumes.
#include <string.h>
#include <algorithm>
#include <cmath>
#include <memory>

#include "modules/quillfen/QfNetCdf.h"
#include "modules/quillfen/QfReader.h"

#ifdef QF_WITH_HDF5
#include <hdf5.h>
#include <mutex>
#endif

namespace qf {

namespace {

// Width, height, slices and volumes from an image's dimensions, outermost
// first; a last vector dimension of 3 or 4 is its colour.
bool MincShape(std::vector<std::string>& names, std::vector<uint64_t>& shape, RawLayout& L, std::string& error) {
  // A trailing vector_dimension of 3 or 4 becomes the channel count and is removed from both
  // lists. Example: names ending in vector_dimension with shape {30,256,256,3} become three
  // channels of {30,256,256}.
  if (!names.empty() && names.back() == "vector_dimension" && (shape.back() == 3 || shape.back() == 4)) {
    L.channels = (int)shape.back();
    names.pop_back();
    shape.pop_back();
  }
  if (shape.size() < 2) {
    error = "a MINC image needs two dimensions";
    return false;
  }
  for (uint64_t s : shape)
    if (s == 0) {
      error = "the MINC image is empty";
      return false;
    }
  // The innermost dimension is the width and the next one out is the height; each must fit in
  // 65535.
  const size_t k = shape.size();
  if (shape[k - 1] > 65535 || shape[k - 2] > 65535) {
    error = "unsupported dimensions";
    return false;
  }
  L.w = (int)shape[k - 1];
  L.h = (int)shape[k - 2];
  // The third dimension from the end gives the slices, and every dimension outside it gives the
  // volumes. Example: {4,30,256,256} gives slices from {30} and volumes from {4}. With only two
  // dimensions, slices come from {1} and volumes from an empty list.
  if (!FrameCount({k > 2 ? shape[k - 3] : 1}, L.slices, error) ||
      !FrameCount(std::vector<uint64_t>(shape.begin(), shape.end() - std::min<size_t>(k, 3)), L.volumes, error))
    return false;
  L.flipRows = true;
  return true;
}

// Real values: each stored value clamped to the valid range, then mapped from
// it to its slice's image-min..image-max (which run over the image's first
// one or two dimensions); floating point samples are real values already.
// Without image-max and image-min the stored values are shown.
bool MincScale(const std::vector<std::string>& names, const std::vector<uint64_t>& shape,
               const std::vector<std::string>& scaleNames, const std::vector<double>& max,
               const std::vector<double>& min, const std::vector<double>& validRange, RawLayout& L,
               std::string& error) {
  // L.scale is left untouched for floating samples, colour images, or when neither image-max nor
  // image-min was found. If only one of them was found, the size test below fails.
  if (!ElemIsInteger(L.e) || L.channels != 1 || (max.empty() && min.empty())) return true;
  uint64_t values = 1;
  // values is the product of the outer extents the scaling runs over. Example: scaleNames {zspace}
  // on {30,256,256} gives 30.
  for (size_t k = 0; k < scaleNames.size() && k < shape.size(); ++k) values *= shape[k];
  // The scaling may run over at most two dimensions and must leave at least one image dimension
  // out. It must name the image's outermost dimensions in order, and hold exactly one max and one
  // min per value.
  if (scaleNames.size() > 2 || scaleNames.size() >= names.size() ||
      !std::equal(scaleNames.begin(), scaleNames.end(), names.begin()) || max.size() != values ||
      min.size() != values) {
    error = "the MINC file's slice scaling does not fit its image";
    return false;
  }
  const int bits = (int)ElemSize(L.e) * 8;
  double low = ElemIsSigned(L.e) ? -std::ldexp(1.0, bits - 1) : 0;
  // This is the stored type's full range: S16 gives -32768..32767 and U8 gives 0..255.
  double high = ElemIsSigned(L.e) ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
  // valid_range replaces that range only when it is ordered and lies inside the type's range.
  if (validRange.size() == 2 && validRange[0] < validRange[1] && validRange[0] >= low && validRange[1] <= high)
    low = validRange[0], high = validRange[1];
  RunScale& k = L.scale;
  // run is the number of samples that share one pair of values. Example: 30×256×256 samples over
  // 30 values gives 65536.
  k.run = L.SampleCount() / values;
  k.low = low;
  k.high = high;
  for (size_t i = 0; i < values; ++i) {
    // Maps low to min[i] and high to max[i]. Example: U8 range 0..255 with min 0 and max 1000
    // gives slope 1000/255 ≈ 3.92 and intercept 0, so a stored 255 reads as 1000.
    const double slope = (max[i] - min[i]) / (high - low);
    k.slope.push_back(slope);
    k.intercept.push_back(min[i] - low * slope);
  }
  return true;
}

// Orientation: each spatial dimension's world axis (right, anterior,
// superior), turned by its direction cosines, signed by its step; `look`
// gives a dimension's step and cosines where the file has them.
template <typename Look>
void MincOrientation(const std::vector<std::string>& names, RawLayout& L, Look look) {
  // Walks at most the three innermost dimensions, innermost first, so axes[0] belongs to the
  // width. It stops at the first name that is not xspace, yspace or zspace.
  const size_t k = names.size();
  int spatial = 0;
  for (size_t a = 0; a < std::min<size_t>(k, 3); ++a) {
    const std::string& name = names[k - 1 - a];
    const int world = name == "xspace" ? 0 : name == "yspace" ? 1 : name == "zspace" ? 2 : -1;
    if (world < 0) break;
    double dir[3] = {0, 0, 0};
    dir[world] = 1;
    double step = 1;
    look(name, step, dir);
    // A negative step reverses the axis. Negating the first two components turns the
    // right/anterior frame into the left/posterior frame that L.axes uses.
    const double sg = step < 0 ? -1 : 1;
    L.axes[a][0] = -dir[0] * sg;
    L.axes[a][1] = -dir[1] * sg;
    L.axes[a][2] = dir[2] * sg;
    ++spatial;
  }
  // The image is oriented only when every one of those dimensions is spatial and there are at
  // least two. With exactly two, SliceNormal supplies the third axis.
  if (spatial == (int)std::min<size_t>(k, 3) && spatial >= 2) {
    if (spatial == 2) SliceNormal(L);
    L.oriented = true;
  }
}

// The image's sample type, from its NetCDF type and its signtype.
bool MincSampleType(const CdfVariable& image, RawLayout& L, std::string& error) {
  auto sign = image.atts.find("signtype");
  // A signtype starting with "signed" makes the type signed; "unsigned" does not match. Without a
  // signtype, bytes are unsigned and wider types signed. Char is read like byte.
  const bool isSigned =
      sign != image.atts.end() ? sign->second.text.compare(0, 6, "signed") == 0 : image.type != kCdfByte;
  switch (image.type) {
    case kCdfByte:
    case kCdfChar:
      L.e = isSigned ? Elem::S8 : Elem::U8;
      return true;
    case kCdfShort:
      L.e = isSigned ? Elem::S16 : Elem::U16;
      return true;
    case kCdfInt:
      L.e = isSigned ? Elem::S32 : Elem::U32;
      return true;
    case kCdfFloat:
      L.e = Elem::F32;
      return true;
    case kCdfDouble:
      L.e = Elem::F64;
      return true;
    default:
      error = "unsupported MINC type";
      return false;
  }
}

// Names and extents of the image's dimensions, outermost first; the record
// dimension's extent is the file's record count.
bool MincExtents(const CdfHeader& h, const CdfVariable& image, std::vector<std::string>& names,
                 std::vector<uint64_t>& shape, std::string& error) {
  const bool recordVar = h.IsRecord(image);
  // A record count of all ones leaves the record dimension's extent unknown, so it is refused.
  if (recordVar && h.records == 0xFFFFFFFFu) {
    error = "the MINC file's record count is not known";
    return false;
  }
  for (size_t k = 0; k < image.dims.size(); ++k) {
    names.push_back(h.dims[image.dims[k]].first);
    // A record variable's first dimension takes the header's record count rather than its declared
    // length.
    shape.push_back(k == 0 && recordVar ? h.records : h.dims[image.dims[k]].second);
  }
  return true;
}

// A fixed-size image is one run; a record image has one run per record,
// the records of every record variable standing one after the other.
bool MincSegment(const std::string& path, const CdfHeader& h, const CdfVariable& image, RawLayout& L,
                 std::string& error) {
  // es is the stored sample size. The run starts at the variable's begin offset, counted from the
  // file's start.
  const size_t es = CdfTypeSize(image.type);
  const uint64_t total = L.SampleCount() * (uint64_t)L.channels;
  Segment s;
  s.file = path;
  s.byteSkip = (int64_t)image.begin;
  s.samples = total;
  if (h.IsRecord(image)) {
    s.repeat = h.records;
    s.samples = total / h.records;
    // With several record variables, each record holds all of them, so runs lie RecordSize apart;
    // a lone record variable's runs are packed. Example: 10 records of 256×256 shorts alone give
    // 65536 samples a run and a stride of 131072.
    s.stride = h.RecordVariables() == 1 ? s.samples * es : h.RecordSize();
    // A stride shorter than one run would make runs overlap, so it is refused.
    if (s.stride < s.samples * es) {
      error = "the MINC header's record size is wrong";
      return false;
    }
  }
  L.segments.push_back(s);
  return true;
}

// The values of a variable (of the record dimension or not), at most `limit` of them.
bool MincValues(const std::string& path, const CdfHeader& h, const CdfVariable& v, uint64_t limit,
                std::vector<double>& out) {
  const size_t vs = CdfTypeSize(v.type);
  uint64_t perRecord = 1;
  // The multiplication stops as soon as the product passes limit, so it grows no further.
  for (size_t k = h.IsRecord(v) ? 1 : 0; k < v.dims.size() && perRecord <= limit; ++k)
    perRecord *= h.dims[v.dims[k]].second;
  // For a non-record variable runs is 1, so recordSize adds nothing to the bound below.
  const uint64_t runs = h.IsRecord(v) ? h.records : 1, recordSize = h.RecordSize();
  // Within the limit, and in the file, before room is made for them.
  if (vs == 0 || perRecord > limit || perRecord * runs > limit ||
      v.begin + (runs - 1) * recordSize + perRecord * vs > FileSize(path))
    return false;
  // The file closes on every return. A failed fopen skips the loop and returns false.
  std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path.c_str(), "rb"), fclose);
  std::vector<uint8_t> run((size_t)(perRecord * vs));
  for (uint64_t r = 0; f && r < runs; ++r) {
    // Run r starts r record sizes after begin. A short read fails the whole call, though out may
    // already hold earlier runs.
    if (fseeko64(f.get(), (int64_t)(v.begin + r * recordSize), SEEK_SET) != 0 ||
        fread(run.data(), 1, run.size(), f.get()) != run.size())
      return false;
    for (uint64_t i = 0; i < perRecord; ++i) out.push_back(CdfValue(&run[(size_t)(i * vs)], v.type));
  }
  return f != nullptr;
}

// image-max and image-min, one value a slice, and the dimensions they run over.
bool MincSliceRange(const std::string& path, const CdfHeader& h, const RawLayout& L,
                    std::vector<std::string>& scaleNames, std::vector<double> (&scale)[2], std::string& error) {
  // image-max is read first. image-min must carry exactly the same dimension names, or none when
  // image-max is absent. Each may hold at most one value per frame.
  const char* kScales[2] = {"image-max", "image-min"};
  for (int i = 0; i < 2; ++i) {
    const CdfVariable* v = h.Find(kScales[i]);
    if (!v) continue;
    std::vector<std::string> these;
    for (uint32_t id : v->dims) these.push_back(h.dims[id].first);
    if ((i == 1 && these != scaleNames) || !MincValues(path, h, *v, (uint64_t)L.Frames(), scale[i])) {
      error = "the MINC file's slice scaling does not fit its image";
      return false;
    }
    scaleNames = these;
  }
  return true;
}

// valid_range, else valid_min and valid_max; empty when the image has neither.
std::vector<double> MincValidRange(const CdfVariable& image) {
  auto vr = image.atts.find("valid_range");
  auto vmin = image.atts.find("valid_min"), vmax = image.atts.find("valid_max");
  // A valid_range pair is sorted, so either order works. valid_min and valid_max are taken as
  // given, and MincScale ignores them if they are out of order.
  if (vr != image.atts.end() && vr->second.values.size() == 2)
    return {std::min(vr->second.values[0], vr->second.values[1]), std::max(vr->second.values[0], vr->second.values[1])};
  if (vmin != image.atts.end() && vmax != image.atts.end() && !vmin->second.values.empty() &&
      !vmax->second.values.empty())
    return {vmin->second.values[0], vmax->second.values[0]};
  return {};
}

}  // namespace

// Needs at least 8 bytes. An HDF5 signature goes to ParseMinc2; otherwise only NetCDF versions 1
// and 2 pass.
bool ParseMinc(const std::string& path, RawLayout& L, std::string& error) {
  // The header comes first; 16 MiB is far more than any real one needs.
  std::vector<uint8_t> d;
  if (!ReadPrefix(path, d, 16 << 20, false) || d.size() < 8) {
    error = "not a MINC file";
    return false;
  }
  if (memcmp(d.data(), "\x89HDF", 4) == 0) return ParseMinc2(path, L, error);
  if (memcmp(d.data(), "CDF", 3) != 0 || (d[3] != 1 && d[3] != 2)) {
    error = "not a MINC 1 file";
    return false;
  }
  CdfHeader h;
  if (!ReadCdfHeader(d, h, error)) return false;
  const CdfVariable* image = h.Find("image");
  if (!image) {
    error = "MINC file without an image variable";
    return false;
  }
  std::vector<std::string> names;
  std::vector<uint64_t> shape;
  if (!MincSampleType(*image, L, error) || !MincExtents(h, *image, names, shape, error) ||
      !MincShape(names, shape, L, error))
    return false;
  // NetCDF classic stores numbers big-endian.
  L.big = true;
  // A dimension variable's nonzero step and its first three direction cosines replace the
  // defaults; when either is missing, the default stays.
  MincOrientation(names, L, [&](const std::string& name, double& step, double dir[3]) {
    const CdfVariable* var = h.Find(name);
    if (!var) return;
    auto st = var->atts.find("step");
    if (st != var->atts.end() && !st->second.values.empty() && st->second.values[0] != 0) step = st->second.values[0];
    auto c = var->atts.find("direction_cosines");
    if (c != var->atts.end() && c->second.values.size() >= 3)
      for (int i = 0; i < 3; ++i) dir[i] = c->second.values[i];
  });
  // The scaling is read only after the layout passes, and L.Frames() limits how many values may be
  // read.
  if (!MincSegment(path, h, *image, L, error) || !CheckLayout(L, error)) return false;
  std::vector<double> scale[2];
  std::vector<std::string> scaleNames;
  return MincSliceRange(path, h, L, scaleNames, scale, error) &&
         MincScale(names, shape, scaleNames, scale[0], scale[1], MincValidRange(*image), L, error);
}

#ifdef QF_WITH_HDF5
namespace {

// HDF5 keeps global state and is built without its own locking.
std::mutex g_hdf5;

// Owns one HDF5 id and closes it with the given function. Negative ids, which failed HDF5 calls
// return, are never closed, so a failed step can be passed along as -1.
struct H5Handle {
  hid_t id;
  herr_t (*close)(hid_t);
  H5Handle(hid_t i, herr_t (*c)(hid_t)) : id(i), close(c) {}
  ~H5Handle() {
    if (id >= 0) close(id);
  }
  explicit operator bool() const { return id >= 0; }
};

bool ReadStringAttribute(hid_t object, const char* name, std::string& out) {
  if (H5Aexists(object, name) <= 0) return false;
  H5Handle a(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  H5Handle t(a ? H5Aget_type(a.id) : -1, H5Tclose);
  if (!t || H5Tget_class(t.id) != H5T_STRING) return false;
  // A variable-length string comes back in memory that HDF5 allocates, and it is freed once
  // copied.
  if (H5Tis_variable_str(t.id) > 0) {
    H5Handle mt(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(mt.id, H5T_VARIABLE);
    char* s = nullptr;
    if (H5Aread(a.id, mt.id, &s) < 0 || !s) return false;
    out = s;
    H5free_memory(s);
    return true;
  }
  // Fixed-length strings are limited to 4096 bytes.
  const size_t n = H5Tget_size(t.id);
  if (n == 0 || n > 4096) return false;
  std::vector<char> buf(n + 1, 0);
  // Room for the end as well: a padded string of n letters keeps them all.
  H5Handle mt(H5Tcopy(H5T_C_S1), H5Tclose);
  H5Tset_size(mt.id, n + 1);
  if (H5Aread(a.id, mt.id, buf.data()) < 0) return false;
  // Copies up to the first zero, so padding zeros are dropped.
  out.assign(buf.data());
  return true;
}

std::vector<std::string> SplitDimorder(const std::string& order) {
  std::vector<std::string> names;
  // Splits at commas and trims each name. Example: "zspace, yspace,xspace" gives three names. An
  // empty string gives none, and a trailing comma gives an empty last name.
  for (size_t at = 0; at <= order.size() && !order.empty();) {
    const size_t comma = order.find(',', at);
    names.push_back(Trim(order.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return names;
}

// Memory types for H5Dread; F64 and any other kind are read as double.
hid_t NativeType(Elem e) {
  switch (e) {
    case Elem::U8:
      return H5T_NATIVE_UCHAR;
    case Elem::S8:
      return H5T_NATIVE_SCHAR;
    case Elem::U16:
      return H5T_NATIVE_USHORT;
    case Elem::S16:
      return H5T_NATIVE_SHORT;
    case Elem::U32:
      return H5T_NATIVE_UINT;
    case Elem::S32:
      return H5T_NATIVE_INT;
    case Elem::U64:
      return H5T_NATIVE_ULLONG;
    case Elem::S64:
      return H5T_NATIVE_LLONG;
    case Elem::F32:
      return H5T_NATIVE_FLOAT;
    default:
      return H5T_NATIVE_DOUBLE;
  }
}

// A dataset's numbers as doubles, at most `limit` of them, and its dimension names.
bool ReadDataset(hid_t file, const char* path, uint64_t limit, std::vector<double>& out,
                 std::vector<std::string>& names) {
  // A missing dataset is not an error: out stays empty, which MincScale treats as no scaling.
  if (H5Lexists(file, path, H5P_DEFAULT) <= 0) return true;
  H5Handle set(H5Dopen2(file, path, H5P_DEFAULT), H5Dclose);
  H5Handle space(set ? H5Dget_space(set.id) : -1, H5Sclose);
  const hssize_t n = space ? H5Sget_simple_extent_npoints(space.id) : -1;
  // Empty datasets, and those larger than limit, fail before anything is allocated.
  if (n <= 0 || (uint64_t)n > limit) return false;
  out.resize((size_t)n);
  std::string order;
  // Without dimorder, the names list is empty.
  ReadStringAttribute(set.id, "dimorder", order);
  names = SplitDimorder(order);
  // Only as many names as the dataset has dimensions: a single value may
  // still carry the dimension names it had.
  const int rank = H5Sget_simple_extent_ndims(space.id);
  // A rank of 0 clears the names.
  if (rank >= 0 && names.size() > (size_t)rank) names.resize((size_t)rank);
  return H5Dread(set.id, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) >= 0;
}

// Reads up to 16 numbers from an attribute. Absent, larger or unreadable attributes give an empty
// list.
std::vector<double> ReadNumbers(hid_t object, const char* name) {
  std::vector<double> out;
  if (H5Aexists(object, name) <= 0) return out;
  H5Handle a(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  H5Handle sp(a ? H5Aget_space(a.id) : -1, H5Sclose);
  if (!sp) return out;
  const hssize_t n = H5Sget_simple_extent_npoints(sp.id);
  if (n <= 0 || n > 16) return out;
  out.resize((size_t)n);
  if (H5Aread(a.id, H5T_NATIVE_DOUBLE, out.data()) < 0) out.clear();
  return out;
}

}  // namespace

bool ParseMinc2(const std::string& path, RawLayout& L, std::string& error) {
  // The lock is held through the whole parse, covering every HDF5 call made here.
  std::lock_guard<std::mutex> guard(g_hdf5);
  // Turns off HDF5's automatic printing of error stacks.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  H5Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!file) {
    error = "not a MINC 2 file that HDF5 can open";
    return false;
  }
  H5Handle image(H5Dopen2(file.id, "/minc-2.0/image/0/image", H5P_DEFAULT), H5Dclose);
  H5Handle space(image ? H5Dget_space(image.id) : -1, H5Sclose);
  H5Handle type(image ? H5Dget_type(image.id) : -1, H5Tclose);
  if (!image || !space || !type) {
    error = "MINC 2 file without an image";
    return false;
  }
  const int rank = H5Sget_simple_extent_ndims(space.id);
  // The rank is kept within 2..8 so the extents fit the 8-slot array.
  if (rank < 2 || rank > 8) {
    error = "unsupported MINC 2 dimensions";
    return false;
  }
  hsize_t extent[8];
  H5Sget_simple_extent_dims(space.id, extent, nullptr);
  std::string order;
  ReadStringAttribute(image.id, "dimorder", order);
  std::vector<std::string> names = SplitDimorder(order);
  // A dimorder that does not name every dimension is replaced by empty names. Empty names are
  // never spatial, so the image is left unoriented.
  if ((int)names.size() != rank) names.assign((size_t)rank, std::string());
  // An image never written holds no samples (HDF5 would make them all up).
  H5D_space_status_t status = H5D_SPACE_STATUS_ERROR;
  if (H5Dget_space_status(image.id, &status) < 0 || status == H5D_SPACE_STATUS_NOT_ALLOCATED) {
    error = "the MINC 2 image's samples are not in the file";
    return false;
  }
  const H5T_class_t cls = H5Tget_class(type.id);
  const size_t size = H5Tget_size(type.id);
  // Integer sizes other than 1, 2 and 4 are taken as 64-bit. A float of size 4 is F32, and any
  // other float size is F64.
  if (cls == H5T_INTEGER) {
    const bool sgn = H5Tget_sign(type.id) == H5T_SGN_2;
    L.e = size == 1   ? (sgn ? Elem::S8 : Elem::U8)
          : size == 2 ? (sgn ? Elem::S16 : Elem::U16)
          : size == 4 ? (sgn ? Elem::S32 : Elem::U32)
                      : (sgn ? Elem::S64 : Elem::U64);
  } else if (cls == H5T_FLOAT) {
    L.e = size == 4 ? Elem::F32 : Elem::F64;
  } else {
    error = "unsupported MINC 2 sample type";
    return false;
  }
  std::vector<uint64_t> shape(extent, extent + rank);
  if (!MincShape(names, shape, L, error)) return false;
  // Each dimension's step and cosines come from attributes on the dataset of the same name under
  // /minc-2.0/dimensions.
  MincOrientation(names, L, [&](const std::string& name, double& step, double dir[3]) {
    H5Handle dim(H5Dopen2(file.id, ("/minc-2.0/dimensions/" + name).c_str(), H5P_DEFAULT), H5Dclose);
    if (!dim) return;
    const std::vector<double> st = ReadNumbers(dim.id, "step"), c = ReadNumbers(dim.id, "direction_cosines");
    if (!st.empty() && st[0] != 0) step = st[0];
    if (c.size() >= 3) dir[0] = c[0], dir[1] = c[1], dir[2] = c[2];
  });
  // The Hdf5 encoding makes Size skip its file checks and lets MincOwnSamples take over loading.
  L.encoding = Encoding::Hdf5;
  Segment s;
  s.file = path;
  s.samples = L.SampleCount() * (uint64_t)L.channels;
  L.segments.push_back(s);
  if (!CheckLayout(L, error)) return false;
  std::vector<double> max, min;
  std::vector<std::string> maxNames, minNames;
  // image-max and image-min must carry the same dimension names; both missing is accepted.
  if (!ReadDataset(file.id, "/minc-2.0/image/0/image-max", (uint64_t)L.Frames(), max, maxNames) ||
      !ReadDataset(file.id, "/minc-2.0/image/0/image-min", (uint64_t)L.Frames(), min, minNames) ||
      maxNames != minNames) {
    error = "the MINC file's slice scaling does not fit its image";
    return false;
  }
  // valid_range is read from the image dataset. MincScale uses it only if it holds exactly two
  // ordered values.
  return MincScale(names, shape, maxNames, max, min, ReadNumbers(image.id, "valid_range"), L, error);
}

bool LoadMinc2Samples(const std::string& path, const RawLayout& L, Volume& v, std::string& error) {
  // CheckLayout runs before DataBytes sizes the buffer.
  if (!CheckLayout(L, error)) return false;
  // The samples in their stored type (HDF5 puts them in the machine's byte
  // order and checks what its filters decode).
  std::vector<uint8_t> samples;
  {
    std::lock_guard<std::mutex> guard(g_hdf5);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    H5Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    H5Handle image(file ? H5Dopen2(file.id, "/minc-2.0/image/0/image", H5P_DEFAULT) : -1, H5Dclose);
    H5Handle space(image ? H5Dget_space(image.id) : -1, H5Sclose);
    // The file is reopened under the lock, and its element count must match the layout before the
    // buffer is filled.
    if (!space || (uint64_t)H5Sget_simple_extent_npoints(space.id) != L.SampleCount() * (uint64_t)L.channels) {
      error = "the MINC 2 image cannot be read";
      return false;
    }
    samples.resize((size_t)L.DataBytes());
    if (H5Dread(image.id, NativeType(L.e), H5S_ALL, H5S_ALL, H5P_DEFAULT, samples.data()) < 0) {
      error = "the MINC 2 image data is damaged or short";
      return false;
    }
  }
  RawLayout got = L;
  got.big = false;
  return FillLayout(got, samples.data(), samples.size(), v, error);
}
#else
// When built without QF_WITH_HDF5, MINC 2 files fail with this message both at parse and at load.
bool ParseMinc2(const std::string&, RawLayout&, std::string& error) {
  error = "MINC 2 files (HDF5) are not read";
  return false;
}
bool LoadMinc2Samples(const std::string&, const RawLayout&, Volume&, std::string& error) {
  error = "MINC 2 files (HDF5) are not read";
  return false;
}
#endif

namespace {

// MINC 1 (NetCDF classic or 64-bit offsets) by its bytes; MINC 2 (HDF5) by
// its bytes and its name, as HDF5 holds other things too.
bool IsMincHead(const FileHead& head) {
  // An HDF5 signature counts only together with the .mnc extension.
  return head.Starts("CDF\x01", 4) || head.Starts("CDF\x02", 4) ||
         (head.Starts("\x89HDF\r\n\x1a\n", 8) && head.ext == ".mnc");
}

// MINC 2 samples come through HDF5.
bool MincOwnSamples(const std::string& path, const RawLayout& L, Volume& v, std::string& error, bool& done) {
  // done is true only for HDF5 layouts. For MINC 1 it stays false, and LayoutReader::LoadVolume
  // falls back to LoadLayout.
  done = L.encoding == Encoding::Hdf5;
  return done && LoadMinc2Samples(path, L, v, error);
}

}  // namespace

// IsMincHead is the content test and ParseMinc the parser. MincOwnSamples hands HDF5 images to
// LoadMinc2Samples.
const Reader& MincReader() {
  static const LayoutReader reader({Kind::Minc, IsMincHead, nullptr, ParseMinc, nullptr, MincOwnSamples});
  return reader;
}

}  // namespace qf
