// A folder opened in the library's viewer window: its series is chosen and its
// files are placed by their headers, and decoded behind the first frame. Every frame is still the
// right slice, wherever the user goes right after the open; a slice that
// cannot be decoded is named with the reason without ending the series; closing,
// reopening and destroying the window while files are being decoded are safe.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "imaging/library/ImageLibrary.h"
#include "tests/TestPaths.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/UiTestSupport.h"
#include "tests/viewer/app/ViewerAppTestSupport.h"

namespace {
int g_count = -1, g_index = -1;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == QF_WM_PLAYER) {
    if (LOWORD(w) == PLAYER_FRAME_COUNT) g_count = (int)l;
    if (LOWORD(w) == PLAYER_FRAME_INDEX) g_index = (int)l;
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

class SeriesDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, m_lib.Load(BuildTreePath(L"bin\\Quillfen.dll")));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SeriesDecodeParent";
    RegisterClassW(&wc);
    m_parent = CreateWindowW(L"SeriesDecodeParent", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                             nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, m_parent);
    m_view = m_lib.CreateViewerWindow(m_parent);
    ASSERT_NE(nullptr, m_view);
    MoveWindow(m_view, 0, 0, 256, 256, TRUE);
    ShowWindow(m_view, SW_SHOW);
    g_count = g_index = -1;
  }
  void TearDown() override {
    if (IsWindow(m_parent)) DestroyWindow(m_parent);
  }
  LRESULT Open(const CString& path) {
    CStringA narrow(path);
    return SendMessageW(m_view, QF_WM_PLAYER, MAKEWPARAM(PLAYER_OPEN, 0), (LPARAM)(LPCSTR)narrow);
  }
  void Key(UINT vk) { SendMessageW(m_view, WM_KEYDOWN, vk, 0); }
  // The shown frame as written by a snapshot, or empty when none can be written.
  std::vector<BYTE> Shown() {
    const CString path = TempPath(L"series-decode.png");
    DeleteFileW(path);
    CStringA narrow(path);
    std::vector<BYTE> grey;
    if (SendMessageW(m_view, QF_WM_PLAYER, MAKEWPARAM(PLAYER_SNAPSHOT, 0), (LPARAM)(LPCSTR)narrow) != 0) return grey;
    int w = 0, h = 0;
    EXPECT_TRUE(ReadGreyPicture(path, w, h, grey));
    DeleteFileW(path);
    return grey;
  }
  static std::vector<BYTE> Reference(int slice) {
    CString name;
    name.Format(L"refs\\slice%02d.pgm", slice);
    int w = 0, h = 0;
    std::vector<BYTE> grey;
    EXPECT_TRUE(ReadGreyPicture(ViewerFixture(name), w, h, grey)) << (LPCSTR)CStringA(name);
    return grey;
  }
  static int Worst(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    if (a.size() != b.size() || a.empty()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
  }

  CImageLibraryLoader m_lib;
  HWND m_parent = nullptr, m_view = nullptr;
};
}  // namespace

TEST_F(SeriesDecode, EveryFrameIsItsSliceWhereverTheUserGoesAtOnce) {
  ASSERT_EQ(0, Open(ViewerFixture(L"ct40")));
  EXPECT_EQ(40, g_count);
  EXPECT_EQ(0, g_index);
  EXPECT_LE(Worst(Shown(), Reference(1)), 1);
  // Straight to the end, then back one by one to the start.
  Key(VK_END);
  EXPECT_EQ(39, g_index);
  EXPECT_LE(Worst(Shown(), Reference(40)), 1);
  Key(VK_HOME);
  Key(VK_DOWN);
  EXPECT_LE(Worst(Shown(), Reference(2)), 1);
  Key(VK_DOWN);
  EXPECT_LE(Worst(Shown(), Reference(3)), 1);
  // A window/level drag and its reset work on a frame decoded behind the first.
  Key(VK_END);
  const std::vector<BYTE> last = Shown();
  SendMessageW(m_view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  SendMessageW(m_view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 160));
  SendMessageW(m_view, WM_LBUTTONUP, 0, MAKELPARAM(40, 160));
  EXPECT_NE(last, Shown());
  SendMessageW(m_view, QF_WM_PLAYER, MAKEWPARAM(PLAYER_RESET, 0), RESET_ALL);
  EXPECT_EQ(last, Shown());
}

// Beside a DICOM series, a volume of another format that is 256 MB decoded
// (made at set-up): the series shows, and the volume is never decoded.
TEST_F(SeriesDecode, OnlyTheShownSeriesIsDecoded) {
  const CString dir = TempPath(L"series-beside");
  ::CreateDirectoryW(dir, nullptr);
  for (LPCTSTR name : {L"slice01.dcm", L"slice02.dcm", L"slice03.dcm"})
    ASSERT_TRUE(::CopyFileW(ViewerFixture(CString(L"ct40\\") + name), dir + L"\\" + name, FALSE));
  const CString volume = BuildTreePath(L"testdata\\quillfen\\formats\\large\\volume.nii.gz");
  ASSERT_TRUE(::CopyFileW(volume, dir + L"\\volume.nii.gz", FALSE));
  const size_t before = PeakMemory();
  ASSERT_EQ(0, Open(dir));
  EXPECT_EQ(3, g_count);
  EXPECT_LE(Worst(Shown(), Reference(1)), 1);
  Key(VK_END);
  EXPECT_LE(Worst(Shown(), Reference(3)), 1);
  printf("peak working set grew by %zu MB\n", (PeakMemory() - before) >> 20);
  EXPECT_LT(PeakMemory() - before, (size_t)64 << 20);
  SendMessageW(m_view, QF_WM_PLAYER, MAKEWPARAM(PLAYER_CLOSE, 0), 0);
  for (LPCTSTR name : {L"slice01.dcm", L"slice02.dcm", L"slice03.dcm", L"volume.nii.gz"})
    ::DeleteFileW(dir + L"\\" + name);
  ::RemoveDirectoryW(dir);
}

TEST_F(SeriesDecode, ASliceThatCannotBeDecodedIsNamedAndTheSeriesGoesOn) {
  ASSERT_EQ(0, Open(ViewerFixture(L"broken")));
  EXPECT_EQ(5, g_count);
  Key(VK_DOWN);
  EXPECT_LE(Worst(Shown(), Reference(2)), 1);
  Key(VK_DOWN);
  EXPECT_EQ(2, g_index);
  EXPECT_TRUE(Shown().empty());  // no snapshot of a slice that is not there
  // The window names the file and why, as its text and across its middle.
  wchar_t text[512] = L"";
  GetWindowTextW(m_view, text, 512);
  EXPECT_EQ(0, wcsncmp(text, L"slice03.dcm cannot be shown: ", 29)) << (LPCSTR)CStringA(text);
  EXPECT_GT(wcslen(text), 30u);
  const CWindowShot screen = CaptureWindow(m_view);
  size_t lit = 0;
  for (int y = 96; y < 160; ++y)
    for (int x = 0; x < screen.m_nWidth; ++x) lit += !ColorNear(RGB(0, 0, 0), screen.At(x, y), 24);
  EXPECT_GT(lit, 50u);
  EXPECT_TRUE(ColorNear(RGB(0, 0, 0), screen.At(128, 10)));
  // Dragging over it changes nothing and does not break the next slices.
  SendMessageW(m_view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  SendMessageW(m_view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 160));
  SendMessageW(m_view, WM_LBUTTONUP, 0, MAKELPARAM(40, 160));
  Key(VK_DOWN);
  EXPECT_EQ(3, g_index);
  EXPECT_FALSE(Shown().empty());
  EXPECT_EQ(0, GetWindowTextLengthW(m_view));
}

// A 200 MB volume (512x512x400, made at set-up) is read behind the window:
// the open returns with every frame counted from the header, the window says
// it is loading and has no snapshot until the frames are there.
TEST_F(SeriesDecode, AFileTooBigForTheWindowsThreadIsReadBehindIt) {
  const DWORD start = GetTickCount();
  ASSERT_EQ(0, Open(ViewerFixture(L"big\\volume.nii")));
  const DWORD opened = GetTickCount() - start;
  EXPECT_EQ(400, g_count);
  EXPECT_EQ(0, g_index);
  wchar_t text[512] = L"";
  GetWindowTextW(m_view, text, 512);
  EXPECT_STREQ(L"Loading volume.nii ...", text);
  EXPECT_TRUE(Shown().empty());
  Key(VK_END);  // steps while loading
  EXPECT_EQ(399, g_index);
  g_index = -1;
  ASSERT_TRUE(PumpUntil([&] { return GetWindowTextLengthW(m_view) == 0; }, 60000));
  printf("open returned after %lu ms, frames there after %lu ms\n", opened, GetTickCount() - start);
  EXPECT_EQ(399, g_index);  // told again once the frame shows
  EXPECT_EQ(400, g_count);
  // The last slice (shown turned as the volume's axes say): one edge row
  // holds its number, the rest is a ramp along x and y.
  const std::vector<BYTE> last = Shown();
  ASSERT_EQ(512u * 512u, last.size());
  auto flat = [&](int y) {
    for (int x = 1; x < 512; ++x)
      if (last[512 * y + x] != last[512 * y]) return false;
    return true;
  };
  EXPECT_TRUE(flat(0) != flat(511));
  const int row = 512 * 200;
  const bool rising = last[row + 511] > last[row];
  EXPECT_NE(last[row + 511], last[row]);
  for (int x = 1; x < 511; ++x)
    EXPECT_TRUE(rising ? last[row + x] <= last[row + x + 1] : last[row + x] >= last[row + x + 1]) << x;
  EXPECT_EQ(0, SendMessageW(m_view, QF_WM_PLAYER, MAKEWPARAM(PLAYER_CLOSE, 0), 0));
}

// A big DICOM file of 40 frames (20 MB) opened alone: one frame stands for
// the file while it is read behind the window, then its 40 frames are told.
TEST_F(SeriesDecode, ABigFileOfSeveralFramesIsCountedOnceRead) {
  ASSERT_EQ(0, Open(ViewerFixture(L"big\\frames.dcm")));
  EXPECT_EQ(1, g_count);
  wchar_t text[512] = L"";
  GetWindowTextW(m_view, text, 512);
  EXPECT_STREQ(L"Loading frames.dcm ...", text);
  ASSERT_TRUE(PumpUntil([&] { return g_count == 40 && GetWindowTextLengthW(m_view) == 0; }, 60000)) << g_count;
  EXPECT_EQ(0, g_index);
  const std::vector<BYTE> first = Shown();
  Key(VK_END);
  EXPECT_EQ(39, g_index);
  const std::vector<BYTE> last = Shown();
  ASSERT_EQ(512u * 512u, first.size());
  ASSERT_EQ(first.size(), last.size());
  // The frames differ in the row that holds their number only.
  size_t differ = 0;
  for (size_t i = 0; i < first.size(); ++i) differ += first[i] != last[i];
  EXPECT_GT(differ, 0u);
  EXPECT_LE(differ, 512u);
  EXPECT_EQ(0, SendMessageW(m_view, QF_WM_PLAYER, MAKEWPARAM(PLAYER_CLOSE, 0), 0));
}

// DICOM files of several frames in a folder are read behind the window
// too: each stands for its frames until it is read, then becomes them.
TEST_F(SeriesDecode, FilesOfSeveralFramesInAFolderAreReadBehindTheWindow) {
  const CString dir = TempPath(L"series-multiframe");
  ::CreateDirectoryW(dir, nullptr);
  const CString three = BuildTreePath(L"testdata\\quillfen\\ct16.dcm");  // 3 frames of 64x48
  for (LPCTSTR name : {L"m1.dcm", L"m2.dcm"}) ASSERT_TRUE(::CopyFileW(three, dir + L"\\" + name, FALSE));
  ASSERT_EQ(0, Open(dir));
  EXPECT_EQ(2, g_count);
  wchar_t text[512] = L"";
  GetWindowTextW(m_view, text, 512);
  EXPECT_STREQ(L"Loading m1.dcm ...", text);
  ASSERT_TRUE(PumpUntil([&] { return g_count == 6 && GetWindowTextLengthW(m_view) == 0; }, 30000)) << g_count;
  EXPECT_EQ(0, g_index);
  std::vector<std::vector<BYTE>> shown;
  for (int i = 0; i < 6; ++i) {
    shown.push_back(Shown());
    EXPECT_EQ(64u * 48u, shown.back().size()) << i;
    Key(VK_DOWN);
  }
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[1], shown[2]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shown[i], shown[i + 3]) << i;
  EXPECT_EQ(0, SendMessageW(m_view, QF_WM_PLAYER, MAKEWPARAM(PLAYER_CLOSE, 0), 0));
  for (LPCTSTR name : {L"m1.dcm", L"m2.dcm"}) ::DeleteFileW(dir + L"\\" + name);
  ::RemoveDirectoryW(dir);
}

TEST_F(SeriesDecode, CloseReopenAndDestroyWhileFilesAreBeingDecoded) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(0, Open(ViewerFixture(L"ct40")));
    ASSERT_EQ(0, Open(ViewerFixture(L"ctseries")));
    EXPECT_EQ(40, g_count);
    EXPECT_EQ(0, SendMessageW(m_view, QF_WM_PLAYER, MAKEWPARAM(PLAYER_CLOSE, 0), 0));
    EXPECT_TRUE(Shown().empty());
  }
  // A new series replaces the old one whose files were still being decoded.
  ASSERT_EQ(0, Open(ViewerFixture(L"ctseries")));
  ASSERT_EQ(0, Open(ViewerFixture(L"ct40")));
  Key(VK_END);
  EXPECT_LE(Worst(Shown(), Reference(40)), 1);
  // Destroyed at once after an open: the window waits for its worker.
  ASSERT_EQ(0, Open(ViewerFixture(L"ctseries")));
  DestroyWindow(m_view);
  EXPECT_FALSE(IsWindow(m_view));
  m_lib.Unload();  // the library goes too; nothing of it may still run
  HWND again = nullptr;
  ASSERT_EQ(0, m_lib.Load(BuildTreePath(L"bin\\Quillfen.dll")));
  again = m_lib.CreateViewerWindow(m_parent);
  ASSERT_NE(nullptr, again);
  m_view = again;
  ASSERT_EQ(0, Open(ViewerFixture(L"ct40")));
  EXPECT_LE(Worst(Shown(), Reference(1)), 1);
}
