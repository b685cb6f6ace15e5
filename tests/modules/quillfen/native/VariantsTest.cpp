// The variants each format documents (variants.py makes one small file of
// each, with what the format's own library reads in it): every file decodes
// to exactly those values, with the frames and sizes its headers promise.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/quillfen/QfCore.h"
#include "tests/modules/quillfen/TestFiles.h"

namespace {

std::string Folder(const std::string& format) {
  const char* b = getenv("RS_BINARY_DIR");
  return std::string(b ? b : ".") + "/testdata/quillfen/variants/" + format;
}

// One image the judge read: frames, rows, columns, and grey values or RGB
// (or RGBA) samples.
struct Judged {
  int frames = 0, rows = 0, columns = 0;
  std::vector<float> grey;
  std::vector<uint8_t> rgb;
};

std::vector<Judged> ReadJudged(const std::string& path, int channels) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Judged> out;
  for (size_t at = 0; at + 12 <= d.size();) {
    Judged j;
    int32_t shape[3];
    memcpy(shape, &d[at], 12);
    at += 12;
    j.frames = shape[0], j.rows = shape[1], j.columns = shape[2];
    const size_t n = (size_t)j.frames * j.rows * j.columns;
    if (channels > 1) {
      if (at + n * channels > d.size()) break;
      j.rgb.assign(d.begin() + (ptrdiff_t)at, d.begin() + (ptrdiff_t)(at + n * channels));
      at += n * channels;
    } else {
      if (at + n * 4 > d.size()) break;
      j.grey.resize(n);
      memcpy(j.grey.data(), &d[at], n * 4);
      at += n * 4;
    }
    out.push_back(std::move(j));
  }
  return out;
}

// One file against its judged values (grey, RGB, or RGBA whose transparent
// pixels may show any colour); colour samples may differ by `slack` where the
// judge rounds samples of other widths its own way, and are compared in their
// top `bits` only where the file holds no more.
void CheckFile(const std::string& file, const std::string& expected, int channels, int slack, int bits = 8) {
  const bool rgb = channels > 1;
  const std::vector<Judged> judged = ReadJudged(expected, channels);
  ASSERT_FALSE(judged.empty());
  std::vector<qf::Volume> images;
  std::string error;
  ASSERT_TRUE(qf::LoadImages(file, images, error)) << error;
  ASSERT_EQ(images.size(), judged.size());
  std::vector<int> promised, decoded;
  for (size_t k = 0; k < images.size(); ++k) {
    const qf::Volume& v = images[k];
    const Judged& j = judged[k];
    decoded.push_back(v.frames);
    ASSERT_EQ(std::make_tuple(v.frames, v.height, v.width), std::make_tuple(j.frames, j.rows, j.columns)) << k;
    ASSERT_EQ(v.channels, rgb ? v.channels : 1);
    const size_t n = v.FrameSize() * (size_t)v.frames;
    // Colour read grey is grey in all three channels.
    auto sample = [&](size_t i, int c) { return v.channels == 3 ? (int)v.rgb[i * 3 + c] : (int)v.grey[i]; };
    size_t wrong = 0, first = n;
    for (size_t i = 0; i < n; ++i) {
      bool same = true;
      if (!rgb)
        same = v.grey[i] == j.grey[i] || (std::isnan(v.grey[i]) && std::isnan(j.grey[i]));
      else if (channels == 3 || j.rgb[i * 4 + 3] != 0)
        for (int c = 0; c < 3; ++c)
          same = same && std::abs((sample(i, c) >> (8 - bits)) - ((int)j.rgb[i * channels + c] >> (8 - bits))) <= slack;
      if (!same && wrong++ == 0) first = i;
    }
    // The first differing samples, the library's then the judge's.
    std::ostringstream seen;
    for (size_t i = first; i < n && i < first + 3; ++i)
      if (rgb)
        seen << " " << sample(i, 0) << "," << sample(i, 1) << "," << sample(i, 2) << "/" << (int)j.rgb[i * channels]
             << "," << (int)j.rgb[i * channels + 1] << "," << (int)j.rgb[i * channels + 2];
      else
        seen << " " << v.grey[i] << "/" << j.grey[i];
    EXPECT_EQ(wrong, 0u) << "image " << k << ", from sample " << first << " of " << n << ":" << seen.str();
  }
  // The headers alone promise what decoding gives.
  const qf::Kind kind = qf::DetectKind(file);
  ASSERT_TRUE(qf::ReadImageFrames(file, kind, promised));
  EXPECT_EQ(promised, decoded);
  if (kind == qf::Kind::Tiff) {
    // A page turned by its orientation tag is described turned.
    int w = 0, h = 0, pages = 0;
    ASSERT_TRUE(qf::ReadTiffInfo(file, w, h, pages));
    EXPECT_EQ(std::make_tuple(w, h, pages), std::make_tuple(images[0].width, images[0].height, (int)images.size()));
  } else if (kind == qf::Kind::Picture) {
    int w = 0, h = 0, frames = 0;
    ASSERT_TRUE(qf::ReadPictureInfo(file, w, h, frames, error)) << error;
    EXPECT_EQ(std::make_tuple(w, h, frames), std::make_tuple(images[0].width, images[0].height, (int)images.size()));
  } else if (kind != qf::Kind::Pnm) {
    int w = 0, h = 0, frames = 0;
    ASSERT_TRUE(qf::ReadOtherFormatInfo(kind, file, w, h, frames, error)) << error;
    EXPECT_EQ(std::make_tuple(w, h, frames), std::make_tuple(images[0].width, images[0].height, images[0].frames));
  }
}

// Every file of a format's folder against its judged values.
void CheckFormat(const std::string& format, int least) {
  const std::string dir = Folder(format);
  int checked = 0;
  for (const std::string& name : qftest::FolderNames(dir)) {
    const int channels = qftest::EndsWith(name, ".expected-rgba") ? 4 : qftest::EndsWith(name, ".expected-rgb") ? 3 : 1;
    if (channels == 1 && !qftest::EndsWith(name, ".expected")) continue;
    const std::string file = dir + "/" + name.substr(0, name.rfind(".expected"));
    SCOPED_TRACE(file);
    // 16-bit samples reach 8 bits by the judge's rounding; 5-bit fields are
    // widened here by moving them up, by the judge by scaling.
    const bool wide = format == "pictures" && name.find("16") != std::string::npos;
    CheckFile(file, dir + "/" + name, channels, wide ? 1 : 0, name.compare(0, 6, "bits16") == 0 ? 5 : 8);
    ++checked;
  }
  EXPECT_GE(checked, least);
}

// Files the decoder composes its own way: the frames their headers promise
// are those decoding makes (what a viewer folder places them by).
TEST(FormatVariants, FramesPromisedAreThoseDecoded) {
  const std::string dir = Folder("frames");
  int checked = 0;
  for (const std::string& name : qftest::FolderNames(dir)) {
    SCOPED_TRACE(name);
    const std::string file = dir + "/" + name;
    std::vector<qf::Volume> images;
    std::string error;
    ASSERT_TRUE(qf::LoadImages(file, images, error)) << error;
    std::vector<int> promised, decoded;
    for (const qf::Volume& v : images) decoded.push_back(v.frames);
    ASSERT_TRUE(qf::ReadImageFrames(file, qf::DetectKind(file), promised));
    EXPECT_EQ(promised, decoded);
    ++checked;
  }
  EXPECT_GE(checked, 4);
}

TEST(FormatVariants, Nifti) { CheckFormat("nifti", 44); }
TEST(FormatVariants, Analyze) { CheckFormat("analyze", 6); }
TEST(FormatVariants, Minc) { CheckFormat("minc", 38); }
TEST(FormatVariants, Nrrd) { CheckFormat("nrrd", 110); }
TEST(FormatVariants, MetaImage) { CheckFormat("meta", 30); }
TEST(FormatVariants, Pictures) { CheckFormat("pictures", 100); }

}  // namespace
