// Glimmerscope.exe driven with real keys (SendInput) where a new user finds
// faults: a big volume opened with Ctrl+O while the window is pinged, a slice
// that cannot be read, Alt+Enter and then Down, Next File past a broken file;
// and a recent file that has gone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/viewer/app/ViewerAppTestSupport.h"
#include "tests/viewer/app/ViewerProgram.h"
#include "resources/viewer/ViewerRes.h"

using namespace viewer_program;

namespace {
CString Quoted(const CString& path) { return L"\"" + path + L"\""; }

class ProgramKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshSettings();
    // Real keys go to the foreground window: nothing of an earlier test may hold it.
    ::SetCursorPos(0, 0);
  }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey); }
};

// Pings a window from another thread and keeps the longest wait for an answer.
class CPinger {
 public:
  explicit CPinger(HWND hwnd)
      : m_thread([this, hwnd] {
          while (!m_stop) {
            const DWORD start = ::GetTickCount();
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
            const DWORD waited = ::GetTickCount() - start;
            if (waited > m_worst) m_worst = waited;
            ++m_pings;
            ::Sleep(10);
          }
        }) {}
  ~CPinger() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::atomic<DWORD> m_worst{0};
  std::atomic<int> m_pings{0};

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Lit pixels (not near black) in a band across the middle of a shot.
size_t LitInMiddle(const CWindowShot& shot) {
  size_t lit = 0;
  for (int y = shot.m_nHeight / 3; y < shot.m_nHeight * 2 / 3; ++y)
    for (int x = 0; x < shot.m_nWidth; ++x) lit += !ColorNear(shot.At(x, y), RGB(0, 0, 0), 24);
  return lit;
}
}  // namespace

TEST_F(ProgramKeysTest, BigVolumeOpenedWithCtrlOKeepsTheWindowAnswering) {
  const CString volume = ViewerFixture(L"big\\volume.nii");
  ASSERT_GT(::GetFileAttributesW(volume), 0u);
  // A small slice is open; the volume comes through Open Files.
  CViewerProcess program;
  ASSERT_TRUE(program.Start(Quoted(ViewerFixture(L"ct40\\slice01.dcm"))));
  ASSERT_TRUE(program.WaitPane(1, L"1 / 1"));
  ASSERT_TRUE(program.PressKeys({VK_CONTROL, 'O'}));
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (dialog = program.WindowWithCaption(L"Open Files")) != nullptr; }));
  HWND field = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (field = FileNameField(dialog)) != nullptr && ::IsWindowVisible(field); }));
  ::SendMessageW(field, WM_SETTEXT, 0, (LPARAM)(LPCTSTR)volume);
  ASSERT_STREQ(volume, TextOf(field));
  CPinger pinger(program.m_hFrame);
  const DWORD start = ::GetTickCount();
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)::GetDlgItem(dialog, IDOK));
  // Every frame is counted from the header at once; the first shows once read.
  ASSERT_TRUE(program.WaitPane(1, L"1 / 400", 60000)) << (LPCTSTR)program.Pane(1);
  const DWORD counted = ::GetTickCount() - start;
  bool sawLoading = false;
  CWindowShot loading;
  ASSERT_TRUE(WaitFor(
      [&] {
        const CString message = program.Pane(0);
        if (message.Find(L"Loading volume.nii") >= 0 && !sawLoading) {
          sawLoading = true;
          loading = CaptureScreenRect(ScreenRect(program.m_hFrame));
        }
        return TextOf(program.Player()).IsEmpty() && message == L"Ready";
      },
      60000));
  const DWORD shown = ::GetTickCount() - start;
  pinger.Stop();
  printf("frames counted after %lu ms, first frame shown after %lu ms; %d pings, the longest %lu ms\n", counted, shown,
         pinger.m_pings.load(), pinger.m_worst.load());
  EXPECT_TRUE(sawLoading);
  if (!loading.IsEmpty()) loading.SavePng(L"glimmerscope-loading.png");
  EXPECT_GT(pinger.m_pings.load(), 10);
  EXPECT_LT(pinger.m_worst.load(), 100u);
  EXPECT_STREQ(L"1 / 400", program.Pane(1));
  EXPECT_STREQ(L"volume.nii", program.Pane(2));
  // The frames step, and the picture is there.
  ASSERT_TRUE(program.PressKeys({VK_END}));
  EXPECT_TRUE(program.WaitPane(1, L"400 / 400")) << (LPCTSTR)program.Pane(1);
  EXPECT_TRUE(WaitFor([&] { return LitInMiddle(CaptureScreenRect(ScreenRect(program.Player()))) > 1000; }));
  ASSERT_TRUE(program.Exit());
}

TEST_F(ProgramKeysTest, ASliceThatCannotBeReadIsNamedOnScreenInTheStatusLineAndBySnapshot) {
  // Five slices; the third has lost the end of its pixel data.
  CViewerProcess program;
  ASSERT_TRUE(program.Start(Quoted(ViewerFixture(L"broken"))));
  ASSERT_TRUE(program.WaitPane(1, L"1 / 5")) << (LPCTSTR)program.Pane(1);
  ASSERT_TRUE(program.PressKeys({VK_DOWN}));
  ASSERT_TRUE(program.WaitPane(1, L"2 / 5")) << (LPCTSTR)program.Pane(1);
  ASSERT_TRUE(program.PressKeys({VK_DOWN}));
  ASSERT_TRUE(program.WaitPane(1, L"3 / 5")) << (LPCTSTR)program.Pane(1);
  EXPECT_TRUE(WaitFor([&] { return program.Pane(0).Find(L"slice03.dcm cannot be shown") == 0; }))
      << (LPCTSTR)program.Pane(0);
  // The picture area says so too: text across its middle, not plain black.
  CRect player = ScreenRect(program.Player());
  CWindowShot shot;
  EXPECT_TRUE(WaitFor([&] { return LitInMiddle(shot = CaptureScreenRect(player)) > 50; }));
  CaptureScreenRect(ScreenRect(program.m_hFrame)).SavePng(L"glimmerscope-unreadable-slice.png");
  // Snapshot refuses it with a message instead of a save dialog.
  ASSERT_TRUE(program.PressKeys({VK_CONTROL, 'S'}));
  EXPECT_TRUE(WaitFor([&] { return program.HasMessageBox(); }, 10000));
  ::Sleep(300);
  CaptureScreen().SavePng(L"glimmerscope-unreadable-snapshot.png");
  CString text;
  ASSERT_TRUE(program.AnswerMessageBox(text, 10000));
  EXPECT_GE(text.Find(L"slice03.dcm"), 0) << (LPCTSTR)text;
  EXPECT_EQ(nullptr, program.WindowWithCaption(L"Save Snapshot to File"));
  // The next slice shows, and the status line is back to its rest.
  ASSERT_TRUE(program.PressKeys({VK_DOWN}));
  ASSERT_TRUE(program.WaitPane(1, L"4 / 5")) << (LPCTSTR)program.Pane(1);
  EXPECT_TRUE(program.WaitPane(0, L"Ready")) << (LPCTSTR)program.Pane(0);
  ASSERT_TRUE(program.Exit());
}

TEST_F(ProgramKeysTest, AltEnterThenDownStepsAFrameAndEscLeavesFullScreenOnly) {
  CViewerProcess program;
  ASSERT_TRUE(program.Start(Quoted(ViewerFixture(L"ct40"))));
  ASSERT_TRUE(program.WaitPane(1, L"1 / 40")) << (LPCTSTR)program.Pane(1);
  const CRect normal = ScreenRect(program.m_hFrame);
  // Alt+Enter as hands often give it: Alt comes up before Enter.
  ASSERT_TRUE(program.SendKeys({{VK_MENU, true}, {VK_RETURN, true}, {VK_MENU, false}, {VK_RETURN, false}}));
  const CRect screen(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  ASSERT_TRUE(WaitFor([&] {
    CRect client = ClientScreenRect(program.View());
    return client.Width() >= screen.Width() - 4;
  }));
  ::Sleep(200);
  // Down steps a frame: no menu is open and none opens.
  ASSERT_TRUE(program.PressKeys({VK_DOWN}));
  EXPECT_TRUE(program.WaitPane(1, L"2 / 40", 5000)) << (LPCTSTR)program.Pane(1);
  EXPECT_EQ(nullptr, CViewerProcess::OpenPopupMenu());
  ASSERT_TRUE(program.PressKeys({VK_DOWN}));
  EXPECT_TRUE(program.WaitPane(1, L"3 / 40", 5000)) << (LPCTSTR)program.Pane(1);
  // One Esc leaves full screen, and the program goes on.
  ASSERT_TRUE(program.PressKeys({VK_ESCAPE}));
  EXPECT_TRUE(WaitFor([&] { return ScreenRect(program.m_hFrame) == normal; }, 5000))
      << (LPCTSTR)CString(std::to_wstring(ScreenRect(program.m_hFrame).Width()).c_str());
  ::Sleep(300);
  EXPECT_FALSE(program.HasEnded());
  EXPECT_FALSE(program.HasMessageBox());
  ASSERT_TRUE(program.Exit());
}

TEST_F(ProgramKeysTest, NextAndPreviousFileGoOnPastAFileThatFailsToOpen) {
  // slice01..05; slice03 has lost the end of its pixel data.
  const CString broken = ViewerFixture(L"broken");
  CViewerProcess program;
  ASSERT_TRUE(program.Start(Quoted(broken + L"\\slice02.dcm")));
  ASSERT_TRUE(program.WaitPane(2, L"slice02.dcm"));
  CString text;
  ASSERT_TRUE(program.PressKeys({VK_RIGHT}));
  ASSERT_TRUE(program.AnswerMessageBox(text));
  EXPECT_STREQ(L"Failed to open this file/folder.", text);
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(program.Button(2)) != FALSE; }));
  // Right goes on from the failed file's place.
  ASSERT_TRUE(program.PressKeys({VK_RIGHT}));
  EXPECT_TRUE(program.WaitPane(2, L"slice04.dcm", 10000)) << (LPCTSTR)program.Pane(2);
  ASSERT_TRUE(program.PressKeys({VK_RIGHT}));
  EXPECT_TRUE(program.WaitPane(2, L"slice05.dcm", 10000)) << (LPCTSTR)program.Pane(2);
  // And back: the broken one fails again, Left goes on past it.
  ASSERT_TRUE(program.PressKeys({VK_LEFT}));
  EXPECT_TRUE(program.WaitPane(2, L"slice04.dcm", 10000)) << (LPCTSTR)program.Pane(2);
  ASSERT_TRUE(program.PressKeys({VK_LEFT}));
  ASSERT_TRUE(program.AnswerMessageBox(text));
  EXPECT_STREQ(L"Failed to open this file/folder.", text);
  ASSERT_TRUE(program.PressKeys({VK_LEFT}));
  EXPECT_TRUE(program.WaitPane(2, L"slice02.dcm", 10000)) << (LPCTSTR)program.Pane(2);
  ASSERT_TRUE(program.Exit());
}

TEST_F(ProgramKeysTest, ARecentFileThatHasGoneIsReportedAndTakenOffTheList) {
  const CString gone = TempPath(L"recent file gone.dcm");
  ASSERT_TRUE(::CopyFileW(ViewerFixture(L"ct40\\slice01.dcm"), gone, FALSE));
  const CString kept = ViewerFixture(L"ct40\\slice02.dcm");
  {
    CViewerProcess program;
    ASSERT_TRUE(program.Start(Quoted(kept)));
    ASSERT_TRUE(program.WaitPane(2, L"slice02.dcm"));
    ASSERT_TRUE(program.Exit());
  }
  {
    CViewerProcess program;
    ASSERT_TRUE(program.Start(Quoted(gone)));
    ASSERT_TRUE(program.WaitPane(2, L"recent file gone.dcm"));
    ASSERT_TRUE(program.Exit());
  }
  ASSERT_STREQ(gone, RegText(kRecentKey, L"01"));
  ASSERT_TRUE(::DeleteFileW(gone));
  CViewerProcess program;
  ASSERT_TRUE(program.Start(L""));
  // The first entry of File > Recent Files/Folders, chosen as the menu sends it
  // (driving the drawn bar's popups with real keys from another process
  // proved unreliable under Wine).
  program.PostCommand(ID_RECENT_FIRST);
  ASSERT_TRUE(WaitFor([&] { return program.HasMessageBox(); }, 10000));
  ::Sleep(300);
  CaptureScreen().SavePng(L"glimmerscope-recent-gone.png");
  CString text;
  ASSERT_TRUE(program.AnswerMessageBox(text, 10000));
  EXPECT_GE(text.Find(gone), 0) << (LPCTSTR)text;
  EXPECT_GE(text.Find(L"not there any more"), 0) << (LPCTSTR)text;
  ASSERT_TRUE(program.Exit());
  EXPECT_STREQ(kept, RegText(kRecentKey, L"01"));
  EXPECT_STREQ(L"", RegText(kRecentKey, L"02"));
}
