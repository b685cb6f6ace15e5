// The DICOM pixel pipeline against dcm2pnm: files made at set-up for each of
// its inputs (pipeline.py: rescale by class, the modality LUT sequence,
// enhanced files with empty functional groups and per-frame rescale, high
// bits above bits stored, 1-bit frames, palettes, native colour layouts,
// and compressed copies by dcmtk and GDCM), every frame rendered by both.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/quillfen/QfCore.h"
#include "modules/quillfen/QfDicomInternal.h"

namespace {

std::string Pipeline(const std::string& name) {
  const char* b = getenv("RS_BINARY_DIR");
  return std::string(b ? b : ".") + "/testdata/quillfen/pipeline/" + name;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A binary PGM or PPM of 8-bit samples: its size, channels and samples.
bool ReadPnm(const std::string& path, int& w, int& h, int& channels, std::vector<uint8_t>& samples) {
  const std::vector<uint8_t> d = ReadAll(path);
  std::istringstream head(std::string(d.begin(), d.begin() + std::min<size_t>(d.size(), 64)));
  std::string magic;
  int maxval = 0;
  head >> magic >> w >> h >> maxval;
  if ((magic != "P5" && magic != "P6") || maxval != 255 || !head) return false;
  channels = magic == "P6" ? 3 : 1;
  const size_t at = (size_t)head.tellg() + 1, n = (size_t)w * h * channels;
  if (d.size() < at + n) return false;
  samples.assign(d.begin() + (ptrdiff_t)at, d.begin() + (ptrdiff_t)(at + n));
  return true;
}

// Every frame of every case as dcm2pnm renders it: grey ones through the
// same window (the library's after its modality LUT, dcm2pnm's given in
// judged.txt), colour and palette ones as they are. dcm2pnm rounds its
// window and its YCbCr conversion otherwise than the library: one step of
// 255 apart is allowed for grey, two for YCbCr, none for RGB and palettes.
TEST(DicomPipeline, FramesAsDcm2pnmRendersThem) {
  std::ifstream table(Pipeline("judged.txt"));
  ASSERT_TRUE(table.good());
  std::string file, ours, ref;
  int frame = 0, checked = 0;
  while (table >> file >> frame >> ours >> ref) {
    SCOPED_TRACE(file + " frame " + std::to_string(frame) + " window " + ours);
    qf::Volume v;
    std::string error;
    ASSERT_TRUE(qf::LoadDicom(Pipeline(file), v, error)) << error;
    ASSERT_LT(frame, v.frames);
    int w = 0, h = 0, channels = 0;
    std::vector<uint8_t> expected, got;
    ASSERT_TRUE(ReadPnm(Pipeline(ref), w, h, channels, expected)) << ref;
    ASSERT_EQ(w, v.width);
    ASSERT_EQ(h, v.height);
    ASSERT_EQ(channels, v.channels);
    double c = 127.5, width = 256;
    if (ours == "file") {
      ASSERT_TRUE(v.hasWindow);
      qf::DefaultWindow(v, frame, c, width);
    } else if (ours != "rgb") {
      ASSERT_EQ(v.channels, 1);
      c = atof(ours.c_str());
      width = atof(ours.c_str() + ours.find(',') + 1);
    }
    qf::RenderFrame(v, frame, c, width, got);
    ASSERT_EQ(got.size(), expected.size());
    const bool ybr = file.compare(0, 3, "ybr") == 0;
    const int allowed = v.channels == 1 ? 1 : ybr ? 2 : 0;
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < got.size(); ++i)
      if (std::abs(got[i] - expected[i]) > worst) worst = std::abs(got[i] - expected[i]), at = i;
    EXPECT_LE(worst, allowed) << "sample " << at << ": " << (int)got[at] << " against " << (int)expected[at];
    ++checked;
  }
  EXPECT_GE(checked, 60);
}

// Enhanced files whose shared Pixel Measures or Pixel Value Transformation,
// or one frame's Plane Position, is a sequence of no items: file information
// tells both frames, with and without the tag tree, as decoding reads them.
TEST(DicomPipeline, EmptyFunctionalGroupsReadOnEveryPath) {
  for (const char* name : {"enh-empty-measures.dcm", "enh-empty-shared-pvt.dcm", "enh-empty-position.dcm"}) {
    SCOPED_TRACE(name);
    qf::Volume v;
    std::string error;
    ASSERT_TRUE(qf::LoadDicom(Pipeline(name), v, error)) << error;
    EXPECT_EQ(v.frames, 2);
    FileInfoRequest req = {};
    ASSERT_TRUE(qf::ReadDicomInfo(Pipeline(name), false, &req, error)) << error;
    EXPECT_EQ(req.info5, 2);
    EXPECT_EQ(req.width, v.width);
  }
}

// A deflated file of about 983,000 empty private elements before a small
// picture: decoding keeps only the elements the picture is made from, and
// reads it within a second.
TEST(DicomPipeline, AnElementFloodKeepsOnlyThePicture) {
  const std::vector<uint8_t> d = ReadAll(Pipeline("flood.dcm"));
  ASSERT_FALSE(d.empty());
  std::ifstream count(Pipeline("flood.txt"));
  size_t flood = 0;
  count >> flood;
  ASSERT_GT(flood, 900000u);
  const auto start = std::chrono::steady_clock::now();
  qf::Volume v;
  std::string error;
  ASSERT_TRUE(qf::DecodeDicom(d.data(), d.size(), v, error)) << error;
  // The sanitizer build runs several times slower than the shipped library,
  // which the Windows hostile-file test holds to a second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(v.width, 8);
  qf::DicomLayout kept, whole;
  kept.pictureOnly = true;
  bool needMore = false;
  ASSERT_TRUE(qf::WalkDicom(d.data(), d.size(), d.size(), false, kept, needMore));
  ASSERT_TRUE(qf::WalkDicom(d.data(), d.size(), d.size(), false, whole, needMore));
  EXPECT_LT(kept.dataSet.size(), 20u);
  // Of the whole walk, the flood and the SOP instance UID are not kept.
  EXPECT_EQ(whole.dataSet.size(), flood + kept.dataSet.size() + 1);
}

}  // namespace
