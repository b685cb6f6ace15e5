/*
 * Test helpers for capturing windows, driving input and waiting on messages. CaptureWindow and
 * CaptureScreen pass a device context to CaptureRect, which blits it into a top-down 32-bit DIB
 * and converts each pixel into a CWindowShot. At reads those pixels, and SavePng flips them into a
 * bottom-up 24-bit PNG. MouseTo, MouseButton, PressKey and TypeText inject real input through
 * SendInput. The pump functions dispatch queued messages until a predicate holds or the timeout
 * passes, and the remaining readers query dialog children and combo boxes.
 */
#include "tests/support/UiTestSupport.h"

#include <commctrl.h>
#include <dlgs.h>

#include "imaging/image/RasterImage.h"
#include "tests/TestPaths.h"
#include "afxwin.h"

COLORREF CWindowShot::At(int x, int y) const {
  // Out-of-range coordinates return CLR_INVALID instead of reading the vector. Otherwise the index
  // is row-major: with width 640, (3, 2) reads element 1283.
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return CLR_INVALID;
  return m_pixels[(size_t)y * m_nWidth + x];
}

bool CWindowShot::SavePng(LPCTSTR name) const {
  if (IsEmpty()) return false;
  CRasterImage image;
  if (!image.Create(m_nWidth, m_nHeight, 24, RASTER_TYPE_PNG)) return false;
  for (int y = 0; y < m_nHeight; ++y) {
    // The raster stores rows bottom-up with its own stride, so shot row y lands in raster row
    // height-1-y. For example, with height 100, y 0 writes row 99.
    BYTE* row = image.GetBits() + (size_t)(m_nHeight - 1 - y) * image.GetRowBytes();  // bottom-up
    for (int x = 0; x < m_nWidth; ++x) {
      COLORREF c = At(x, y);
      // Each 24-bit raster pixel is written in blue, green, red byte order.
      row[x * 3 + 0] = GetBValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetRValue(c);
    }
  }
  CString path = name;
  // Only a bare name goes into the screenshots folder; anything containing a slash or backslash is
  // used as given.
  if (path.Find(L'\\') < 0 && path.Find(L'/') < 0) path = ScreenshotPath(name);
  return image.Save(path, RASTER_TYPE_PNG);
}

void MouseTo(int x, int y) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  // Absolute SendInput coordinates span 0..65535 across the screen, computed in 64 bits and
  // rounded. With width 1024, x 1023 gives (1023*65535+512)/1023 = 65535. SetCursorPos then also
  // places the cursor directly.
  in.mi.dx =
      (LONG)(((long long)x * 65535 + ::GetSystemMetrics(SM_CXSCREEN) / 2) / (::GetSystemMetrics(SM_CXSCREEN) - 1));
  in.mi.dy =
      (LONG)(((long long)y * 65535 + ::GetSystemMetrics(SM_CYSCREEN) / 2) / (::GetSystemMetrics(SM_CYSCREEN) - 1));
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  ::SendInput(1, &in, sizeof(in));
  ::SetCursorPos(x, y);
}

void MouseButton(bool down) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  ::SendInput(1, &in, sizeof(in));
}

void ClickOn(HWND hwnd) {
  RECT r;
  ::GetWindowRect(hwnd, &r);
  // Aims at the centre of the window rectangle in screen coordinates. The short sleeps let the
  // move register before the press and the release.
  MouseTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ::Sleep(20);
  MouseButton(true);
  ::Sleep(20);
  MouseButton(false);
}

void PressKey(WORD vk) {
  // The zeroed flags of the first entry mean key down; the second entry releases the same key.
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, in, sizeof(INPUT));
}

CString StaticTexts(HWND dlg) {
  CString all;
  for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[32] = {0}, text[1024] = {0};
    ::GetClassNameW(c, cls, 32);
    // Controls that are not Static are skipped, as are those with empty text; text beyond 1023
    // characters is cut off.
    if (lstrcmpiW(cls, L"Static") != 0 || !::GetWindowTextW(c, text, 1024)) continue;
    if (!all.IsEmpty()) all += L"\n";
    all += text;
  }
  return all;
}

void TypeText(LPCTSTR text) {
  auto key = [](WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof(in));
  };
  for (; text && *text; ++text) {
    const SHORT scan = ::VkKeyScanW(*text);
    // Bit 0 of VkKeyScanW's high byte means Shift is needed, so Shift is held around the key's
    // down and up.
    const bool shift = (scan >> 8) & 1;
    if (shift) key(VK_SHIFT, false);
    key(LOBYTE(scan), false);
    key(LOBYTE(scan), true);
    if (shift) key(VK_SHIFT, true);
    ::Sleep(20);
  }
}

CString ScreenshotPath(LPCTSTR name) {
  CString folder = BuildTreePath(L"screenshots");
  ::CreateDirectoryW(folder, nullptr);
  return folder + L"\\" + name;
}

namespace {
CWindowShot CaptureRect(HDC src, int x, int y, int w, int h) {
  CWindowShot shot;
  if (w <= 0 || h <= 0) return shot;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so bits index i equals the row-major index that At
  // uses.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = ::CreateCompatibleDC(src);
  HBITMAP bmp = ::CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Only the objects that were actually created are released.
  if (!mem || !bmp) {
    if (bmp) ::DeleteObject(bmp);
    if (mem) ::DeleteDC(mem);
    return shot;
  }
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, src, x, y, SRCCOPY);
  ::GdiFlush();
  shot.m_nWidth = w;
  shot.m_nHeight = h;
  shot.m_pixels.resize((size_t)w * h);
  const DWORD* p = static_cast<const DWORD*>(bits);
  for (size_t i = 0; i < shot.m_pixels.size(); ++i) {
    DWORD v = p[i];  // 0x00RRGGBB in a DIB
    // RGB repacks the channels into COLORREF order.
    shot.m_pixels[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  return shot;
}
}  // namespace

CWindowShot CaptureWindow(HWND hwnd, bool clientOnly) {
  ::UpdateWindow(hwnd);
  ::GdiFlush();
  RECT r;
  if (clientOnly) {
    ::GetClientRect(hwnd, &r);
  } else {
    ::GetWindowRect(hwnd, &r);
    ::OffsetRect(&r, -r.left, -r.top);
  }
  HDC dc = clientOnly ? ::GetDC(hwnd) : ::GetWindowDC(hwnd);
  CWindowShot shot = CaptureRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
  ::ReleaseDC(hwnd, dc);
  return shot;
}

CWindowShot CaptureScreen() {
  HDC dc = ::GetDC(nullptr);
  CWindowShot shot = CaptureRect(dc, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  ::ReleaseDC(nullptr, dc);
  return shot;
}

void PumpPending() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
  DWORD start = ::GetTickCount();
  for (;;) {
    PumpPending();
    if (pred()) return true;
    // After the timeout the predicate is asked once more, so a condition that became true at the
    // last moment still counts. The unsigned subtraction keeps working across tick-count
    // wraparound.
    if (::GetTickCount() - start > timeoutMs) return pred();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

CRect ScreenRect(HWND hwnd) {
  CRect r;
  ::GetWindowRect(hwnd, &r);
  return r;
}

CRect ClientScreenRect(HWND hwnd) {
  CRect r;
  ::GetClientRect(hwnd, &r);
  ::MapWindowPoints(hwnd, nullptr, (LPPOINT)&r, 2);
  return r;
}

bool PumpAppUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
  DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Messages that pre-translation consumes, such as accelerators or dialog keys, are not
      // dispatched again.
      if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    if (pred()) return true;
    if (::GetTickCount() - start > timeoutMs) return pred();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpApp() {
  // With a zero timeout this keeps pumping, waiting at most 10 ms at a time, only until the tick
  // count moves past the start.
  PumpAppUntil([] { return false; }, 0);
}

bool ColorNear(COLORREF a, COLORREF b, int tolerance) {
  return abs((int)GetRValue(a) - (int)GetRValue(b)) <= tolerance &&
         abs((int)GetGValue(a) - (int)GetGValue(b)) <= tolerance &&
         abs((int)GetBValue(a) - (int)GetBValue(b)) <= tolerance;
}

CString WindowText(HWND hwnd) { return AfxGetWindowText(hwnd); }

HWND FileNameField(HWND dialog) {
  // cmb13 is the newer dialog's file name combo box; the older dialog has only edt1.
  HWND field = ::GetDlgItem(dialog, cmb13);
  if (field) {
    if (HWND edit = ::FindWindowExW(field, nullptr, L"Edit", nullptr)) return edit;
    // A ComboBoxEx keeps its edit behind this message rather than as a direct Edit child.
    if (HWND ex = (HWND)::SendMessageW(field, CBEM_GETEDITCONTROL, 0, 0)) return ex;
    return field;
  }
  return ::GetDlgItem(dialog, edt1);
}

std::vector<CString> ComboTexts(HWND combo) {
  std::vector<CString> out;
  const int n = (int)::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    const int length = (int)::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
    // One extra character holds the terminator. A negative length still yields a one-character
    // buffer, so an empty string is pushed.
    std::vector<wchar_t> buf(length > 0 ? length + 1 : 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, i, (LPARAM)buf.data());
    out.push_back(buf.data());
  }
  return out;
}

// cmb1 is the dialog's file type combo box.
std::vector<CString> FileTypeTexts(HWND dialog) { return ComboTexts(::GetDlgItem(dialog, cmb1)); }
