// The table of readers on files made by the formats' own tools: which reader
// takes a file, whether what each says from the headers alone (information,
// frames, claim) is what its decoding makes; and the viewer's folder-to-series
// rules on DICOM series made by dcmtk.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "modules/quillfen/QfReader.h"
#include "modules/quillfen/QfViewerSeries.h"

namespace {

std::string Fixture(const std::string& name) {
  const char* b = getenv("RS_BINARY_DIR");
  return std::string(b ? b : ".") + "/testdata/quillfen/" + name;
}

std::string ScratchFolder() {
  char name[] = "/tmp/qftable-XXXXXX";
  return mkdtemp(name) ? name : "";
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

void WriteGzip(const std::string& path, const std::vector<uint8_t>& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, bytes.data(), (unsigned)bytes.size());
  gzclose(f);
}

void RemoveFolder(const std::string& dir) {
  std::vector<std::string> names;
  qf::ListFolderFiles(dir, names);
  for (const std::string& n : names) unlink((dir + "/" + n).c_str());
  rmdir((dir + "/sub").c_str());
  rmdir(dir.c_str());
}

const char* KindName(qf::Kind k) {
  static const char* names[] = {"None", "Dicom", "MetaImage", "Nifti", "Analyze",
                                "Nrrd", "Minc",  "Tiff",      "Pnm",   "Picture"};
  return names[(int)k];
}

}  // namespace

// A file's bytes decide its kind before its name; names (and the header of a
// pair) decide only for the kinds whose bytes do not tell alone.
TEST(ReaderTable, EachFileGoesToTheReaderOfItsFormat) {
  const std::string dir = ScratchFolder();
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* fixture;  // copied under `name` ("text:" and the bytes themselves)
    const char* name;
    bool gzip;  // written compressed
    qf::Kind kind;
  };
  using K = qf::Kind;
  const Case cases[] = {
      {"formats/plain.nrrd", "plain.nrrd", false, K::Nrrd},
      {"formats/plain.nrrd", "plain", false, K::Nrrd},     // no extension
      {"formats/plain.nrrd", "nrrd.mhd", false, K::Nrrd},  // the bytes before the name
      {"formats/minc-records.mnc", "m1.mnc", false, K::Minc},
      {"formats/minc-records.mnc", "m1.cdf", false, K::Minc},  // NetCDF needs no name
      {"formats/minc-2.mnc", "m2.mnc", false, K::Minc},
      {"formats/minc-2.mnc", "m2.h5", false, K::None},  // HDF5 only when named MINC
      {"formats/time.nii", "t.nii", false, K::Nifti},
      {"formats/time.nii", "t.nii.gz", true, K::Nifti},
      {"formats/nifti2.nii", "n2.nii", false, K::Nifti},
      {"formats/nifti2.nii.gz", "n2.nii.gz", false, K::Nifti},
      {"formats/detached.mhd", "detached.mhd", false, K::MetaImage},
      {"formats/detached.mhd", "detached.txt", false, K::None},  // a MetaImage header by its name only
      {"formats/local.mha", "local.mha", false, K::MetaImage},
      {"pictures/pages.tif", "pages.tif", false, K::Tiff},
      {"pictures/pages.tif", "pages.tif.gz", true, K::None},  // pictures are not read compressed
      {"pictures/grey8.pgm", "grey8.pgm", false, K::Pnm},
      {"pictures/bits-text.pbm", "bits-text.pbm", false, K::Pnm},
      {"pictures/grey8.pgm", "grey8.pgm.gz", true, K::None},
      {"pictures/colour.png", "colour.png", false, K::Picture},
      {"pictures/anim.gif", "anim.gif", false, K::Picture},
      {"pictures/photo.jpg", "photo.jpg", false, K::Picture},
      {"pictures/photo.jpg", "photo.dat", false, K::Picture},
      {"ct16.dcm", "ct16.dcm", false, K::Dicom},
      {"ct16.dcm", "ct16", false, K::Dicom},
      {"ct16.dcm", "ct16.dcm.gz", true, K::None},
      {"formats/analyze.hdr", "analyze.hdr", false, K::Analyze},
      {"formats/pair.hdr", "pair.hdr", false, K::Nifti},
      {"text:ObjectType = Image\nDimSize = 2 2\n", "bare.mhd", false, K::None},  // no NDims, no data file
      {"formats/pair.hdr", "tiffy.hdr", false, K::Nifti},
      {"pictures/pages.tif", "tiffy.img", false, K::Tiff},  // the image file of a pair, but TIFF bytes
  };
  // The files beside the headers.
  Write(dir + "/detached.raw", ReadAll(Fixture("formats/detached.raw")));
  Write(dir + "/analyze.img", ReadAll(Fixture("formats/analyze.img")));
  Write(dir + "/pair.img", ReadAll(Fixture("formats/pair.img")));
  for (const Case& c : cases) {
    const std::string text = c.fixture;
    const std::vector<uint8_t> bytes = text.compare(0, 5, "text:") == 0
                                           ? std::vector<uint8_t>(text.begin() + 5, text.end())
                                           : ReadAll(Fixture(c.fixture));
    ASSERT_FALSE(bytes.empty()) << c.fixture;
    const std::string path = dir + "/" + c.name;
    if (c.gzip)
      WriteGzip(path, bytes);
    else
      Write(path, bytes);
    EXPECT_STREQ(KindName(qf::DetectKind(path)), KindName(c.kind)) << c.name;
  }
  // Either file of a pair finds the pair's kind.
  EXPECT_STREQ(KindName(qf::DetectKind(dir + "/analyze.img")), "Analyze");
  EXPECT_STREQ(KindName(qf::DetectKind(dir + "/pair.img")), "Nifti");
  EXPECT_STREQ(KindName(qf::DetectKind(dir + "/nothing.nii")), "None");
  EXPECT_EQ(qf::FindReader(dir), nullptr);
  RemoveFolder(dir);
}

// What each reader says from the headers alone, the module's file information
// and the viewer's folder scan, is what its decoding makes: the size of the
// first image, the frames of every image, and whether the library claims it.
TEST(ReaderTable, HeadersTellWhatDecodingMakes) {
  struct Case {
    const char* fixture;
    bool framesFromHeaders;  // false: only decoding tells (DICOM)
    bool claimed;
  };
  const Case cases[] = {
      {"formats/plain.nrrd", true, true},
      {"formats/list.nrrd", true, true},
      {"formats/pattern.nrrd", true, true},
      {"formats/time.nii", true, true},
      {"formats/nifti2.nii.gz", true, true},
      {"formats/scaled.nii", true, true},
      {"formats/analyze.hdr", true, true},
      {"formats/pair.img", true, true},
      {"formats/minc-records.mnc", true, true},
      {"formats/minc-sagittal.mnc", true, true},
      {"formats/minc-2.mnc", true, true},
      {"formats/minc-2-sagittal.mnc", true, true},
      {"formats/orient-PIL.mha", true, true},
      {"formats/orient-ASR-qform.nii", true, true},
      {"formats/orient-LIP-lps.nrrd", true, true},
      {"formats/slices.mhd", true, true},
      {"formats/pattern.mhd", true, true},
      {"pictures/grey8.pgm", true, true},
      {"pictures/colour16.ppm", true, true},
      {"pictures/bits.pbm", true, true},
      {"pictures/anim.gif", true, false},
      {"pictures/colour.png", true, false},
      {"pictures/photo.jpg", true, false},
      {"ct16.dcm", false, true},
      {"g8-rle.dcm", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = Fixture(c.fixture);
    const qf::Reader* reader = qf::FindReader(path);
    ASSERT_NE(reader, nullptr);
    std::vector<qf::Volume> images;
    std::string error;
    ASSERT_TRUE(reader->Load(path, images, error)) << error;
    ASSERT_FALSE(images.empty());
    std::vector<int> decoded;
    int total = 0;
    for (const qf::Volume& v : images) decoded.push_back(v.frames), total += v.frames;
    std::vector<int> frames;
    EXPECT_EQ(reader->Frames(path, frames), c.framesFromHeaders);
    if (c.framesFromHeaders) EXPECT_EQ(frames, decoded);
    EXPECT_EQ(reader->Claims(path), c.claimed);
    if (reader->GetKind() == qf::Kind::Dicom) continue;  // DICOM's information is its own
    FileInfoRequest req = {};
    ASSERT_TRUE(reader->Info(path, false, &req, error)) << error;
    EXPECT_EQ(req.width, images[0].width);
    EXPECT_EQ(req.height, images[0].height);
    EXPECT_EQ(req.info5, total);
    const bool picture = reader->GetKind() == qf::Kind::Pnm || reader->GetKind() == qf::Kind::Picture;
    EXPECT_EQ(req.info1, picture ? 0 : (int)reader->GetKind());
    // The table's loops give the same.
    std::vector<qf::Volume> again;
    EXPECT_TRUE(qf::LoadImages(path, again, error)) << error;
    EXPECT_EQ(again.size(), images.size());
  }
}

// A header the reader refuses is not claimed, and says nothing.
TEST(ReaderTable, RefusedHeadersAreNotClaimed) {
  std::vector<std::string> names;
  ASSERT_TRUE(qf::ListFolderFiles(Fixture("formats/refused"), names));
  ASSERT_GE(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = Fixture("formats/refused/" + name);
    const qf::Reader* reader = qf::FindReader(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->Claims(path));
    std::vector<int> frames;
    EXPECT_FALSE(reader->Frames(path, frames));
    std::vector<qf::Volume> images;
    std::string error;
    EXPECT_FALSE(qf::LoadImages(path, images, error));
    EXPECT_FALSE(error.empty());
  }
}

// A header whose data file is missing, or too short for its samples, is
// known from the headers alone: not claimed, no frames, no information.
TEST(ReaderTable, MissingOrShortDataFilesAreKnownFromTheHeader) {
  const std::string dir = ScratchFolder();
  ASSERT_FALSE(dir.empty());
  const std::vector<uint8_t> raw = ReadAll(Fixture("formats/detached.raw"));
  ASSERT_GT(raw.size(), 1u);
  Write(dir + "/detached.mhd", ReadAll(Fixture("formats/detached.mhd")));
  for (size_t size : {raw.size(), raw.size() - 1, (size_t)0}) {
    SCOPED_TRACE(size);
    unlink((dir + "/detached.raw").c_str());
    if (size) Write(dir + "/detached.raw", std::vector<uint8_t>(raw.begin(), raw.begin() + (long)size));
    const std::string path = dir + "/detached.mhd";
    const qf::Reader* reader = qf::FindReader(path);
    ASSERT_NE(reader, nullptr);
    const bool whole = size == raw.size();
    std::vector<int> frames;
    FileInfoRequest req = {};
    std::string error;
    EXPECT_EQ(reader->Claims(path), whole);
    EXPECT_EQ(reader->Frames(path, frames), whole);
    EXPECT_EQ(reader->Info(path, false, &req, error), whole);
    EXPECT_EQ(error.empty(), whole) << error;
  }
  // Compressed samples: a missing data file, whatever its size would be.
  Write(dir + "/zraw.mhd", ReadAll(Fixture("formats/zraw.mhd")));
  const qf::Reader* reader = qf::FindReader(dir + "/zraw.mhd");
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->Claims(dir + "/zraw.mhd"));
  Write(dir + "/zraw.zraw", ReadAll(Fixture("formats/zraw.zraw")));
  EXPECT_TRUE(reader->Claims(dir + "/zraw.mhd"));
  RemoveFolder(dir);
}

// MINC bytes are unsigned unless their signtype says otherwise: a byte image
// made by the MINC tools with signtype "unsigned" reads the same without it.
TEST(MincSteps, BytesWithoutSigntypeAreUnsigned) {
  std::vector<uint8_t> bytes = ReadAll(Fixture("formats/minc-scaled.mnc"));
  const std::string name = "signtype";
  auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  at[7] = 'x';  // another attribute of the same length
  const std::string path = ScratchFolder() + "/unsigned.mnc";
  Write(path, bytes);
  qf::Volume with, without;
  std::string error;
  ASSERT_TRUE(qf::LoadVolume(Fixture("formats/minc-scaled.mnc"), with, error)) << error;
  ASSERT_TRUE(qf::LoadVolume(path, without, error)) << error;
  EXPECT_EQ(without.grey, with.grey);
  unlink(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
}

namespace {

// The first sample of each frame a folder shows, in its order.
std::vector<int> Shown(const std::string& dir, bool& ok) {
  std::vector<qf::FrameRef> frames;
  ok = qf::LoadFolder(dir, frames);
  std::vector<int> firsts;
  for (qf::FrameRef& f : frames) {
    if (!f.volume && f.lazy) f.volume = f.lazy->Get((size_t)f.image);
    if (!f.volume || f.frame >= f.volume->frames) {
      firsts.push_back(-1);
      continue;
    }
    const qf::Volume& v = *f.volume;
    const size_t at = v.FrameSize() * (size_t)f.frame;
    firsts.push_back(v.channels == 3 ? v.rgb[at * 3] : (int)v.grey[at]);
  }
  return firsts;
}

void Copy(const std::string& from, const std::string& to) { Write(to, ReadAll(from)); }

// A grey PGM of one sample value.
std::vector<uint8_t> Pgm(int value, int images = 1) {
  std::vector<uint8_t> out;
  for (int i = 0; i < images; ++i) {
    const std::string head = "P5\n2 2\n255\n";
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), 4, (uint8_t)(value + i));
  }
  return out;
}

}  // namespace

// The viewer's folder: the series of the first file (in name order, whatever
// the letters' case) whose header reads, its slices in position order (dcmtk
// wrote the series with its values 40, 80, 120, 160 from the feet up), other
// series, other files and folders left out; other files' images each frame.
TEST(ViewerFolder, OneSeriesInItsOrder) {
  struct Case {
    const char* label;
    const char* series;              // a fixture series folder copied in, or null
    bool upper;                      // its files' names in capitals
    std::vector<std::string> extra;  // "name=value[xN]" PGM files, "name=text" other files
    bool subfolder;
    std::vector<int> shown;  // empty: the folder shows nothing
  };
  const Case cases[] = {
      {"up", "series-up", false, {}, false, {40, 80, 120, 160}},
      {"down", "series-down", false, {}, false, {40, 80, 120, 160}},
      {"no instance numbers", "series-empty", false, {}, false, {40, 80, 120, 160}},
      {"another series left out", "series", false, {}, false, {40, 80, 120}},
      {"other files and folders left out",
       "series-up",
       false,
       {"0notes.txt=text", "zz.pgm=7"},
       true,
       {40, 80, 120, 160}},
      {"first file a picture", "series-up", false, {"a.pgm=9"}, false, {9}},
      {"names in any case", nullptr, false, {"B.pgm=20", "a.pgm=10", "C.pgm=30"}, false, {10, 20, 30}},
      {"every image of a file", nullptr, false, {"b.pgm=50x2", "a.pgm=10"}, false, {10, 50, 51}},
      {"nothing that reads", nullptr, false, {"a.txt=text"}, false, {}},
      {"empty", nullptr, false, {}, false, {}},
      {"the first file whatever its case", "series-up", true, {"a.pgm=9"}, false, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = ScratchFolder();
    ASSERT_FALSE(dir.empty());
    if (c.series) {
      std::vector<std::string> names;
      ASSERT_TRUE(qf::ListFolderFiles(Fixture(c.series), names));
      for (const std::string& n : names) {
        std::string to = n;
        for (char& ch : to) ch = c.upper ? (char)toupper((unsigned char)ch) : ch;
        Copy(Fixture(c.series) + "/" + n, dir + "/" + to);
      }
    }
    for (const std::string& e : c.extra) {
      const size_t eq = e.find('=');
      const std::string name = e.substr(0, eq), value = e.substr(eq + 1);
      if (value == "text") {
        Write(dir + "/" + name, std::vector<uint8_t>{'h', 'i', '\n'});
        continue;
      }
      const size_t x = value.find('x');
      Write(dir + "/" + name, Pgm(atoi(value.c_str()), x == std::string::npos ? 1 : atoi(value.c_str() + x + 1)));
    }
    if (c.subfolder) mkdir((dir + "/sub").c_str(), 0700);
    bool ok = false;
    EXPECT_EQ(Shown(dir, ok), c.shown);
    EXPECT_EQ(ok, !c.shown.empty());
    RemoveFolder(dir);
  }
  std::vector<qf::FrameRef> frames;
  EXPECT_FALSE(qf::LoadFolder("/nonexistent-folder-qftable", frames));
}
