// DICOM file information against what pydicom and dcmtk read in the same
// files (dicom-info.txt, made at set-up by dicom-info.py), and against the
// decoding's own budget.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "modules/quillfen/QfCore.h"

namespace {

std::string Fixture(const std::string& name) {
  const char* b = getenv("RS_BINARY_DIR");
  return std::string(b ? b : ".") + "/testdata/quillfen/" + name;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void* QF_CALL TestAlloc(size_t n) { return n ? malloc(n) : nullptr; }
int QF_CALL TestFree(void* p) {
  free(p);
  return 0;
}

void FreeRecords(TagRecord* r, int n) {
  for (int i = 0; i < n; ++i)
    if (r[i].children) FreeRecords(r[i].children, r[i].childCount);
  free(r);
}

struct Expected {
  std::string file;
  bool refused = false;
  int width = 0, height = 0, frames = 0;
};

std::vector<Expected> ExpectedInfo() {
  std::vector<Expected> out;
  std::ifstream in(Fixture("dicom-info.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    Expected e;
    std::string first;
    s >> e.file >> first;
    e.refused = first == "refused";
    if (!e.refused) {
      e.width = std::stoi(first);
      s >> e.height >> e.frames;
    }
    out.push_back(e);
  }
  return out;
}

// Enhanced CT files with an empty functional group, the flood of empty
// elements, headers around the decode limit: the size and frames pydicom
// reads, or a refusal naming the size; with the tag tree too.
TEST(DicomInfo, ReadsWhatPydicomReads) {
  static ModuleInterface table = {};
  table.pfnAlloc = TestAlloc;
  table.pfnFree = TestFree;
  qf::BindTable(&table);
  const std::vector<Expected> expected = ExpectedInfo();
  ASSERT_GE(expected.size(), 8u);
  for (const Expected& e : expected) {
    for (bool tags : {false, true}) {
      SCOPED_TRACE(e.file + (tags ? " with tags" : ""));
      FileInfoRequest req = {};
      std::string error;
      const bool read = qf::ReadDicomInfo(Fixture(e.file), tags, &req, error);
      if (e.refused) {
        EXPECT_FALSE(read);
        EXPECT_NE(error.find("larger"), std::string::npos) << error;
        EXPECT_EQ(req.tags, nullptr);
        continue;
      }
      // The flood's tree would take a gigabyte of records: refused for that alone.
      if (tags && e.file == "flood.dcm") {
        EXPECT_FALSE(read);
        EXPECT_NE(error.find("elements"), std::string::npos) << error;
        continue;
      }
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(req.width, e.width);
      EXPECT_EQ(req.height, e.height);
      EXPECT_EQ(req.info5, e.frames);
      EXPECT_EQ(req.tags != nullptr, tags);
      if (req.tags) FreeRecords(req.tags, req.tagCount);
    }
  }
}

// File information refuses past the budget exactly where decoding does: the
// smallest limit that decodes each file reads its information, one byte less
// refuses both. Grey, several frames, 1-bit, palette, colour of 8 and 16 bits
// (whose stored samples outweigh the decoded ones), compressed and deflated.
TEST(DicomInfo, RefusesPastTheBudgetWhereDecodingDoes) {
  const uint64_t saved = qf::DecodeLimit();
  for (const char* name : {"ct16.dcm", "mr12.dcm", "g8.dcm", "bits1.dcm", "pal.dcm", "rgb.dcm", "rgb16.dcm",
                           "rgb32.dcm", "ct16-rle.dcm", "ct16-deflated.dcm"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadAll(Fixture(name));
    ASSERT_FALSE(bytes.empty());
    auto decodes = [&](uint64_t limit) {
      qf::SetDecodeLimit(limit);
      qf::Volume v;
      std::string error;
      return qf::DecodeDicom(bytes.data(), bytes.size(), v, error);
    };
    auto informs = [&](uint64_t limit) {
      qf::SetDecodeLimit(limit);
      FileInfoRequest req = {};
      std::string error;
      const bool read = qf::ReadDicomInfo(Fixture(name), false, &req, error);
      if (!read) EXPECT_NE(error.find("larger"), std::string::npos) << error;
      return read;
    };
    ASSERT_TRUE(decodes(saved));
    uint64_t low = 0, high = saved;  // decoding refuses at low, reads at high
    while (high - low > 1) {
      const uint64_t mid = low + (high - low) / 2;
      (decodes(mid) ? high : low) = mid;
    }
    EXPECT_TRUE(informs(high)) << high;
    EXPECT_FALSE(informs(high - 1)) << high;
    // The limit is the larger of the stored and the decoded bytes: grey as
    // 4-byte floats, colour as 3 bytes; 16- and 32-bit colour as stored.
    const std::map<std::string, uint64_t> perPixel = {{"ct16.dcm", 4}, {"mr12.dcm", 4},  {"g8.dcm", 4},
                                                      {"rgb.dcm", 3},  {"rgb16.dcm", 6}, {"rgb32.dcm", 12}};
    const auto known = perPixel.find(name);
    if (known != perPixel.end()) {
      qf::Volume v;
      std::string error;
      qf::SetDecodeLimit(saved);
      ASSERT_TRUE(qf::DecodeDicom(bytes.data(), bytes.size(), v, error)) << error;
      EXPECT_EQ(high, (uint64_t)v.width * v.height * v.frames * known->second);
    }
  }
  qf::SetDecodeLimit(saved);
}

// The flood of empty elements: its size reads, and its tag tree is refused,
// each well within a second.
TEST(DicomInfo, FloodOfEmptyElementsIsQuick) {
  for (bool tags : {false, true}) {
    const auto start = std::chrono::steady_clock::now();
    FileInfoRequest req = {};
    std::string error;
    EXPECT_EQ(qf::ReadDicomInfo(Fixture("flood.dcm"), tags, &req, error), !tags) << error;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("flood.dcm %s: %.3f s\n", tags ? "with tags" : "size", seconds);
    EXPECT_LT(seconds, 10.0);  // the sanitizers slow it down; the Windows test holds it to 1 s
  }
}

}  // namespace
