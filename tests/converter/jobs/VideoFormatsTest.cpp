#include <gtest/gtest.h>

#include "converter/jobs/VideoFormats.h"

namespace {
struct Choice {
  int w, h, num, den;
};
Choice Choose(int row, int cw, int ch, int cn, int cd) {
  Choice c{};
  ChooseFrameSizeAndRate(VideoFormatTable[row], cw, ch, cn, cd, c.w, c.h, c.num, c.den);
  return c;
}
}  // namespace

TEST(VideoFormats, SizeAndRateRules) {
  // No options: MP4 keeps the frames' size at 10/1; 3GPP has its own size.
  Choice c = Choose(0, 0, 0, 0, 0);
  EXPECT_EQ(0, c.w);
  EXPECT_EQ(0, c.h);
  EXPECT_EQ(10, c.num);
  EXPECT_EQ(1, c.den);
  c = Choose(8, 0, 0, 0, 0);
  EXPECT_EQ(352, c.w);
  EXPECT_EQ(288, c.h);
  c = Choose(8, 640, 0, 0, 0);  // a half-chosen size does not count
  EXPECT_EQ(352, c.w);
  // A size chosen under another format does not reach 3GPP, whose codec takes
  // only its own size; the chosen rate still does.
  c = Choose(8, 176, 144, 25, 1);
  EXPECT_EQ(352, c.w);
  EXPECT_EQ(288, c.h);
  EXPECT_EQ(25, c.num);
  c = Choose(0, 641, 480, 30000, 1001);
  EXPECT_EQ(641, c.w);
  EXPECT_EQ(480, c.h);
  EXPECT_EQ(30000, c.num);
  EXPECT_EQ(1001, c.den);
  // MPEG-1 and VCD never run below 20 frames per second; MPEG-2 may.
  for (int row : {7, 10}) {
    c = Choose(row, 0, 0, 15, 1);
    EXPECT_EQ(20, c.num);
    EXPECT_EQ(1, c.den);
    c = Choose(row, 0, 0, 24000, 1001);
    EXPECT_EQ(24000, c.num);
    EXPECT_EQ(1001, c.den);
    c = Choose(row, 0, 0, 0, 0);
    EXPECT_EQ(20, c.num);
  }
  c = Choose(6, 0, 0, 15, 1);
  EXPECT_EQ(15, c.num);
}

namespace {
OutputProposal Propose(LPCTSTR current, LPCTSTR recent, std::initializer_list<LPCTSTR> sources, int row) {
  CStringArray list;
  for (LPCTSTR s : sources) list.Add(s);
  return ProposeOutputFile(current, recent, list, GetVideoFormat(row));
}
}  // namespace

TEST(VideoFormats, OutputNameProposal) {
  // One frame: its file's base name with the format's extension, in its folder.
  OutputProposal p = Propose(L"", L"", {L"D:\\scans\\chest.dcm"}, 3);
  EXPECT_STREQ(L"D:\\scans", p.strFolder);
  EXPECT_STREQ(L"chest.avi", p.strFileName);
  EXPECT_STREQ(L"avi", p.strDefaultExt);
  // Several frames: the first frame's folder names the video.
  p = Propose(L"", L"", {L"D:\\data\\Knee\\IM0001", L"D:\\data\\Knee\\IM0002"}, 0);
  EXPECT_STREQ(L"D:\\data\\Knee", p.strFolder);
  EXPECT_STREQ(L"Knee.mp4", p.strFileName);
  // An earlier output decides the folder; the name still comes from the frames.
  p = Propose(L"", L"E:\\videos\\last.mp4", {L"D:\\data\\Knee\\IM0001", L"D:\\data\\Knee\\IM2"}, 8);
  EXPECT_STREQ(L"E:\\videos", p.strFolder);
  EXPECT_STREQ(L"Knee.3gp", p.strFileName);
  // The same for a single frame: the earlier output's folder, the frame's name.
  p = Propose(L"", L"E:\\videos\\last.mp4", {L"D:\\scans\\chest.dcm"}, 3);
  EXPECT_STREQ(L"E:\\videos", p.strFolder);
  EXPECT_STREQ(L"chest.avi", p.strFileName);
  // A name in the box is kept as it is.
  p = Propose(L"C:\\out\\mine.flv", L"", {L"D:\\data\\a.png"}, 0);
  EXPECT_STREQ(L"C:\\out\\mine.flv", p.strFileName);
  EXPECT_STREQ(L"", p.strFolder);
  // No frames: no name. No row: no extension on the name, mp4 as the default.
  p = Propose(L"", L"", {}, 0);
  EXPECT_STREQ(L"", p.strFileName);
  p = Propose(L"", L"", {L"D:\\data\\Knee\\a.png", L"D:\\data\\Knee\\b.png"}, -1);
  EXPECT_STREQ(L"Knee", p.strFileName);
  EXPECT_STREQ(L"mp4", p.strDefaultExt);
  // Frames from a drive's root: the root has no name to give.
  p = Propose(L"", L"", {L"C:\\a.png", L"C:\\b.png"}, 0);
  EXPECT_STREQ(L"C:\\", p.strFolder);
  EXPECT_STREQ(L"", p.strFileName);
  // A folder name with a dot loses what looks like an extension.
  p = Propose(L"", L"", {L"D:\\study.2024\\1.dcm", L"D:\\study.2024\\2.dcm"}, 1);
  EXPECT_STREQ(L"study.mp4", p.strFileName);
}

TEST(VideoFormats, FormatChangeRenamesOnlyFullPaths) {
  EXPECT_STREQ(L"C:\\v\\knee.avi", ReplaceExtensionForFormat(L"C:\\v\\knee.mp4", L".avi"));
  EXPECT_STREQ(L"C:\\knee.avi", ReplaceExtensionForFormat(L"C:\\knee.mp4", L".avi"));
  EXPECT_STREQ(L"", ReplaceExtensionForFormat(L"knee.mp4", L".avi"));
  EXPECT_STREQ(L"", ReplaceExtensionForFormat(L"C:\\v\\", L".avi"));
  EXPECT_STREQ(L"C:\\v\\knee.x.mpg", ReplaceExtensionForFormat(L"C:\\v\\knee.x.wmv", L".mpg"));
}

// The sizes each format's encoder takes: the codecs' own limits, odd sides
// raised by one first, and FFmpeg's check of every picture's size.
TEST(VideoFormats, FrameSizeLimits) {
  struct Row {
    int row, w, h;
    bool taken;
  } rows[] = {
      // H.264: 16384 a side; a square only up to 16254 (FFmpeg's check).
      {0, 16384, 16, true},
      {0, 16385, 16, false},
      {0, 16, 16384, true},
      {4, 16386, 16, false},
      {0, 16254, 16254, true},
      {0, 16256, 16256, false},
      {0, 16255, 16255, false},
      {0, 16256, 16254, true},
      {0, 30000, 30000, false},
      {0, 1920, 1080, true},
      {0, 1, 1, true},
      {0, 0, 480, false},
      {0, 640, -2, false},
      // MPEG-4 Part 2: below 8192.
      {1, 8190, 480, true},
      {1, 8191, 480, false},
      {1, 480, 8192, false},
      // FLV: 65535 a side, raised odd sides included.
      {2, 65534, 16, true},
      {2, 65535, 16, false},
      // Huffyuv: 12 bytes a pixel below 2^31.
      {3, 13376, 13376, true},
      {3, 13378, 13378, false},
      {3, 100000, 16, true},
      // WMV: the picture check alone.
      {5, 16254, 16254, true},
      {5, 16256, 16256, false},
      {5, 1000000, 16, true},
      // MPEG-2: up to 16383, no side a multiple of 4096 (4095 is raised to 4096).
      {6, 16382, 16, true},
      {6, 16383, 16, false},
      {6, 4094, 2160, true},
      {6, 4096, 2160, false},
      {9, 4095, 2160, false},
      {9, 3840, 8192, false},
      {9, 3840, 8190, true},
      {6, 12288, 16, false},
      // MPEG-1: up to 4095.
      {7, 4094, 16, true},
      {7, 4095, 16, false},
      {10, 352, 288, true},
      {10, 16, 4096, false},
  };
  for (const Row& r : rows) {
    const CString said = CheckFrameSize(VideoFormatTable[r.row], r.w, r.h);
    EXPECT_EQ(r.taken, said.IsEmpty()) << r.row << ": " << r.w << " x " << r.h << " " << CStringA(said).GetString();
  }
}

TEST(VideoFormats, RefusedSizeSaysTheLimits) {
  struct Row {
    int row;
    LPCTSTR limits;
  } rows[] = {
      {0, L"at most 16384 pixels in width or height, and at most 16254 x 16254 for a square video."},
      {1, L"at most 8190 pixels in width or height, and at most 8190 x 8190 for a square video."},
      {3, L"and at most 13376 x 13376 for a square video."},
      {7,
       L"at most 4094 pixels in width or height, and at most 4094 x 4094 for a square video. No side may be a "
       L"multiple of 4096."},
  };
  for (const Row& r : rows) {
    const CString said = CheckFrameSize(VideoFormatTable[r.row], 30000, 30000);
    EXPECT_EQ(0, said.Find(L"The video size 30000 x 30000 cannot be encoded in this format."))
        << CStringA(said).GetString();
    EXPECT_GT(said.Find(r.limits), 0) << CStringA(said).GetString();
  }
}
