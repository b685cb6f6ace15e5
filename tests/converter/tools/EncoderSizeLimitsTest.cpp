// The frame sizes the Video Options let through, judged by the real encoder:
// at each format's limits, a size the options take must encode, and one they
// refuse must fail, with the encoder's reason read back from it.
#include <gtest/gtest.h>

#include <shlwapi.h>

#include <string>

#include "converter/jobs/VideoFormats.h"
#include "converter/tools/EncoderTool.h"
#include "tests/TestPaths.h"
#include "tests/converter/tools/ToolTestSupport.h"

namespace {
// A 16 x 16 24-bit BMP in one grey.
void WriteBmp(const CString& path, BYTE grey) {
  const int w = 16, h = 16, row = w * 3;
  std::string bytes(54 + row * h, (char)grey);
  auto put32 = [&](int at, DWORD v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (char)((v >> (8 * i)) & 0xFF);
  };
  std::fill(bytes.begin(), bytes.begin() + 54, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, (DWORD)bytes.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, (DWORD)(row * h));
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(f, bytes.data(), (DWORD)bytes.size(), &n, nullptr);
  CloseHandle(f);
}
}  // namespace

TEST(EncoderSizeLimits, OptionsTakeWhatTheEncoderTakes) {
  const CString folder = TestFolder() + L"\\sizes";
  CreateDirectoryW(folder, nullptr);
  WriteBmp(folder + L"\\I0000000.bmp", 40);
  WriteBmp(folder + L"\\I0000001.bmp", 200);
  struct Case {
    int row, w, h;
  } cases[] = {
      // H.264 (MP4, MOV): 16384 a side.
      {0, 16384, 16},
      {0, 16386, 16},
      {0, 16, 16384},
      {4, 16, 16386},
      // MPEG-4 Part 2: below 8192; 8191 is raised to 8192.
      {1, 8190, 16},
      {1, 8191, 16},
      {1, 16, 8192},
      // FLV: 65535 a side; width 65535 is raised to 65536.
      {2, 65534, 16},
      {2, 65535, 16},
      // MPEG-2 (MPG, DVD): up to 16383, no multiple of 4096.
      {6, 16382, 16},
      {6, 16384, 16},
      {6, 4094, 16},
      {6, 4096, 16},
      {9, 4095, 16},
      {9, 8190, 16},
      {9, 16, 8192},
      // MPEG-1 (MPG, VCD): up to 4095.
      {7, 4094, 16},
      {7, 4095, 16},
      {10, 16, 4094},
      {10, 16, 4096},
      // Huffyuv and WMV: FFmpeg's own picture check only.
      {3, 4096, 16},
      {5, 20000, 16},
  };
  for (const Case& c : cases) {
    const VideoFormatEntry& row = VideoFormatTable[c.row];
    const CString refused = CheckFrameSize(row, c.w, c.h);
    CString output;
    output.Format(L"%s\\out%d-%dx%d%s", (LPCTSTR)folder, c.row, c.w, c.h, row.pszExtension);
    DeleteFileW(output);
    CEncoderTool tool;
    ASSERT_EQ(0, tool.Init(BuildTreePath(L"bin\\Modules\\Smeltrix.exe"), L"", nullptr));
    const int result = tool.TranscodeSegment(folder + L"\\I%07d.bmp", 10, 1, output, row.pszContainer,
                                             row.pszVideoCodec, c.w, c.h, 1, -1, nullptr);
    const CString reason = ToolFailureReason(tool.m_strErrorOutput, L"Smeltrix");
    EXPECT_EQ(refused.IsEmpty(), result == 0)
        << CStringA(row.pszVideoCodec).GetString() << " " << c.w << " x " << c.h << ": encoder "
        << (result == 0 ? "took it" : CStringA(reason).GetString()) << "; options: " << CStringA(refused).GetString();
    if (result != 0) {
      EXPECT_FALSE(reason.IsEmpty()) << "no reason in: " << CStringA(tool.m_strErrorOutput).GetString();
      EXPECT_FALSE(PathFileExistsW(output));
    } else {
      EXPECT_TRUE(tool.m_strErrorOutput.IsEmpty());
    }
    DeleteFileW(output);
  }
}
