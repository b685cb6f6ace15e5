// The viewer window: shows a file, a folder series or a list of files frame by
// frame, with window/level, zoom and pan, and writes snapshots.
#include <windows.h>
#include <windowsx.h>
#include <string.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/quillfen/QfCore.h"
#include "modules/quillfen/QfViewer.h"
#include "modules/quillfen/QfViewerSeries.h"

namespace qf {

namespace {

const wchar_t kClassName[] = L"QuillfenViewerWindow";
// Posted to the window by the worker when it has decoded a file.
const UINT kDecodedMessage = WM_APP + 0x51;
// Files larger than this are read behind the window, never on its thread.
const uint64_t kReadBehindBytes = 16u << 20;

struct Viewer {
  HWND hwnd = nullptr;
  std::vector<FrameRef> frames;
  int index = 0;
  bool userWindow = false;  // window/level changed by the user
  double center = 0, width = 1;
  double zoom = 1, panX = 0, panY = 0;
  enum Drag { None, Level, Zoom, Pan } drag = None;
  POINT last{};
  std::vector<uint8_t> rendered;
  std::vector<uint8_t> dib;
  BackgroundDecoder decoder;  // the rest of a folder series
};

// The image of a frame, decoding its file when that has not happened yet;
// null when the file cannot be decoded or lacks the frame.
const Volume* VolumeOf(FrameRef& f) {
  if (f.whole) return nullptr;
  if (!f.volume && f.lazy && (!f.behind || f.lazy->IsDecoded())) f.volume = f.lazy->Get((size_t)f.image);
  return f.volume && f.frame < f.volume->frames ? f.volume.get() : nullptr;
}

// What keeps a frame from showing ("" when nothing does): its file is being
// read, or cannot be read (its name and why).
std::string ProblemOf(const FrameRef& f) {
  if (!f.lazy || f.volume) return std::string();
  std::string name = f.lazy->Path();
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (!f.lazy->IsDecoded()) return "Loading " + name + " ...";
  const std::string error = f.lazy->Error();
  if (!error.empty()) return name + " cannot be shown: " + error + ".";
  return f.lazy->Images().empty() ? name + " cannot be shown." : std::string();
}

Viewer* Get(HWND hwnd) { return reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

void Notify(Viewer* v, int code, LPARAM value) {
  HWND parent = GetParent(v->hwnd);
  if (parent) SendMessageW(parent, QF_WM_PLAYER, MAKEWPARAM(code, 0), value);
}

void CurrentWindow(Viewer* v, const Volume& vol, int frame, double& c, double& w) {
  if (v->userWindow) {
    c = v->center;
    w = v->width;
    return;
  }
  DefaultWindow(vol, frame, c, w);
}

// The current frame's image, or null (nothing open, or a file that failed).
const Volume* CurrentVolume(Viewer* v) { return v->frames.empty() ? nullptr : VolumeOf(v->frames[(size_t)v->index]); }

// The window's text names what keeps the current frame from showing, for
// the program's status line.
void UpdateProblem(Viewer* v) {
  const std::string problem = v->frames.empty() ? std::string() : ProblemOf(v->frames[(size_t)v->index]);
  char now[1024] = "";
  GetWindowTextA(v->hwnd, now, sizeof now);
  if (problem != now) SetWindowTextA(v->hwnd, problem.c_str());
}

void RenderCurrent(Viewer* v) {
  const Volume* vol = CurrentVolume(v);
  UpdateProblem(v);
  if (!vol) {
    v->rendered.clear();
    return;
  }
  double c, w;
  const int frame = v->frames[(size_t)v->index].frame;
  CurrentWindow(v, *vol, frame, c, w);
  RenderFrame(*vol, frame, c, w, v->rendered);
}

void SetIndex(Viewer* v, int index) {
  if (v->frames.empty()) return;
  index = std::max(0, std::min((int)v->frames.size() - 1, index));
  if (index == v->index) return;
  v->index = index;
  RenderCurrent(v);
  InvalidateRect(v->hwnd, nullptr, FALSE);
  Notify(v, PLAYER_FRAME_INDEX, index);
}

// A file too large to read on the window's thread: its frames as its headers
// give them, else one standing for all until it is decoded behind the window.
bool LoadBehind(const std::string& path, std::vector<FrameRef>& out) {
  const Kind kind = DetectKind(path);
  if (kind == Kind::None) return false;
  auto file = std::make_shared<LazyVolume>(path);
  std::vector<int> frames;
  SeriesHeader header;
  if (kind == Kind::Dicom) {
    if (ReadSeriesHeader(path, header))
      out.push_back({nullptr, 0, file, 0, true});
    else
      out.push_back({nullptr, 0, file, 0, true, true});
    return true;
  }
  if (!ReadImageFrames(path, kind, frames)) return false;
  for (size_t k = 0; k < frames.size(); ++k)
    for (int f = 0; f < frames[k]; ++f) out.push_back({nullptr, f, file, (int)k, true});
  return !out.empty();
}

std::vector<FrameRef> FramesOf(std::vector<std::shared_ptr<Volume>>& volumes) {
  std::vector<FrameRef> frames;
  for (auto& vol : volumes)
    for (int f = 0; f < vol->frames; ++f) frames.push_back({vol, f, nullptr});
  return frames;
}

LRESULT Show(Viewer* v, std::vector<FrameRef> frames) {
  if (frames.empty()) return -1;
  // What is left of the previous series is not decoded any more; the new
  // series' files are, in their order, behind the first frame.
  std::vector<std::shared_ptr<LazyVolume>> pending;
  for (const FrameRef& f : frames)
    if (f.lazy && !f.lazy->IsDecoded() && (pending.empty() || pending.back() != f.lazy)) pending.push_back(f.lazy);
  bool waits = false;  // frames that show once the worker has read them
  for (const FrameRef& f : frames) waits = waits || f.behind || f.whole;
  v->decoder.Stop();
  v->frames.swap(frames);
  if (!pending.empty()) {
    const HWND hwnd = v->hwnd;
    std::function<void()> decoded;
    if (waits) decoded = [hwnd] { PostMessageW(hwnd, kDecodedMessage, 0, 0); };
    v->decoder.Start(std::move(pending), std::move(decoded));
  }
  v->index = 0;
  v->userWindow = false;
  v->zoom = 1, v->panX = v->panY = 0;
  RenderCurrent(v);
  InvalidateRect(v->hwnd, nullptr, FALSE);
  Notify(v, PLAYER_FRAME_COUNT, (LPARAM)v->frames.size());
  Notify(v, PLAYER_FRAME_INDEX, 0);
  return 0;
}

// The worker has read a file: a frame standing for a whole file becomes its
// frames (in a folder, a file that turned out unreadable is dropped), and the
// current frame shows once it can.
void OnDecoded(Viewer* v) {
  if (v->frames.empty()) return;
  const FrameRef& shown = v->frames[(size_t)v->index];
  const bool waiting = shown.lazy && !shown.volume;
  const size_t count = v->frames.size();
  std::vector<FrameRef> frames;
  int index = v->index;
  bool changed = false;
  for (size_t i = 0; i < count; ++i) {
    const FrameRef& f = v->frames[i];
    if (!f.whole || !f.lazy->IsDecoded()) {
      frames.push_back(f);
      continue;
    }
    changed = true;
    const size_t at = frames.size();
    const auto images = f.lazy->Images();
    for (size_t k = 0; k < images.size(); ++k)
      if (f.series.empty() || images[k]->series == f.series)
        for (int n = 0; n < images[k]->frames; ++n) frames.push_back({images[k], n, f.lazy, (int)k});
    if (frames.size() == at && count == 1) {
      frames.push_back(f);
      frames.back().whole = false;  // shown as a file that cannot be read
    }
    if ((int)i < v->index) index += (int)(frames.size() - at) - 1;
  }
  if (frames.empty()) return;
  if (changed) {
    v->frames.swap(frames);
    v->index = std::max(0, std::min((int)v->frames.size() - 1, index));
    if (v->frames.size() != count) Notify(v, PLAYER_FRAME_COUNT, (LPARAM)v->frames.size());
  }
  if (changed || waiting) {
    RenderCurrent(v);
    InvalidateRect(v->hwnd, nullptr, FALSE);
    Notify(v, PLAYER_FRAME_INDEX, v->index);
  }
}

LRESULT OnPlayer(Viewer* v, WPARAM wp, LPARAM lp) {
  const int code = LOWORD(wp), count = HIWORD(wp);
  try {
    switch (code) {
      case PLAYER_OPEN: {
        const std::string path = lp ? reinterpret_cast<const char*>(lp) : "";
        if (path.empty()) return -1;
        std::vector<FrameRef> frames;
        std::vector<std::shared_ptr<Volume>> volumes;
        if (IsDirectory(path)) {
          if (!LoadFolder(path, frames)) return -1;
        } else if (FileSize(path) > kReadBehindBytes) {
          if (!LoadBehind(path, frames)) return -1;
        } else {
          if (!AddFile(path, volumes)) return -1;
          frames = FramesOf(volumes);
        }
        return Show(v, std::move(frames));
      }
      case PLAYER_OPEN_MULTIPLE: {
        if (!lp || count <= 0) return -1;
        std::vector<std::string> paths;
        const char* const* list = reinterpret_cast<const char* const*>(lp);
        for (int i = 0; i < count; ++i) paths.push_back(list[i] ? list[i] : "");
        std::vector<FrameRef> frames;
        for (const std::string& p : paths) {
          if (p.empty() || IsDirectory(p)) continue;
          if (FileSize(p) > kReadBehindBytes) {
            LoadBehind(p, frames);
            continue;
          }
          std::vector<std::shared_ptr<Volume>> volumes;
          if (!AddFile(p, volumes)) continue;
          for (const FrameRef& f : FramesOf(volumes)) frames.push_back(f);
        }
        return frames.empty() ? -1 : Show(v, std::move(frames));
      }
      case PLAYER_CLOSE:
        v->decoder.Stop();
        v->frames.clear();
        v->rendered.clear();
        v->index = 0;
        UpdateProblem(v);
        InvalidateRect(v->hwnd, nullptr, FALSE);
        return 0;
      case PLAYER_SNAPSHOT: {
        const std::string path = lp ? reinterpret_cast<const char*>(lp) : "";
        const Volume* vol = CurrentVolume(v);
        if (path.empty() || !vol || v->rendered.empty()) return -1;
        return WritePng(path, vol->width, vol->height, vol->channels, v->rendered.data()) ? 0 : -1;
      }
      case PLAYER_RESET:
        if (lp & RESET_WINDOW_LEVEL) v->userWindow = false;
        if (lp & RESET_CAMERA) v->zoom = 1, v->panX = v->panY = 0;
        RenderCurrent(v);
        InvalidateRect(v->hwnd, nullptr, FALSE);
        return 0;
      default:
        return -1;
    }
  } catch (...) {
    std::vector<uint8_t>().swap(v->rendered);  // it may be of the frame before
    InvalidateRect(v->hwnd, nullptr, FALSE);
    return -1;
  }
}

void Paint(Viewer* v) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(v->hwnd, &ps);
  RECT rc;
  GetClientRect(v->hwnd, &rc);
  const int cw = rc.right, ch = rc.bottom;
  if (cw > 0 && ch > 0) {
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, cw, ch);
    HGDIOBJ old = SelectObject(mem, bmp);
    FillRect(mem, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
    const Volume* shown = CurrentVolume(v);
    if (shown && !v->rendered.empty() && v->rendered.size() != shown->FrameSize() * (shown->channels == 3 ? 3 : 1))
      shown = nullptr;  // rendered from another frame: nothing rather than the wrong pixels
    if (shown) {
      try {
        v->dib.resize(shown->FrameSize() * 4);
      } catch (...) {
        shown = nullptr;  // no room for the picture: the window stays black
        std::vector<uint8_t>().swap(v->dib);
      }
    }
    if (shown) {
      const Volume& vol = *shown;
      const int w = vol.width, h = vol.height;
      for (size_t i = 0, n = (size_t)w * h; i < n; ++i) {
        uint8_t r, g, b;
        if (vol.channels == 3)
          r = v->rendered[3 * i], g = v->rendered[3 * i + 1], b = v->rendered[3 * i + 2];
        else
          r = g = b = v->rendered[i];
        v->dib[4 * i] = b, v->dib[4 * i + 1] = g, v->dib[4 * i + 2] = r, v->dib[4 * i + 3] = 0;
      }
      BITMAPINFO bi = {};
      bi.bmiHeader.biSize = sizeof bi.bmiHeader;
      bi.bmiHeader.biWidth = w;
      bi.bmiHeader.biHeight = -h;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      const double scale = std::min((double)cw / w, (double)ch / h) * v->zoom;
      const int dw = std::max(1, (int)std::lround(w * scale)), dh = std::max(1, (int)std::lround(h * scale));
      const int dx = (cw - dw) / 2 + (int)std::lround(v->panX), dy = (ch - dh) / 2 + (int)std::lround(v->panY);
      SetStretchBltMode(mem, COLORONCOLOR);
      StretchDIBits(mem, dx, dy, dw, dh, 0, 0, w, h, v->dib.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    } else if (!v->frames.empty()) {
      // Why there is no picture: the file is being read, or cannot be.
      wchar_t text[1024] = L"";
      GetWindowTextW(v->hwnd, text, 1024);
      if (text[0]) {
        RECT box = {cw / 10, 0, cw - cw / 10, ch};
        HGDIOBJ oldFont = SelectObject(mem, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(mem, TRANSPARENT);
        SetTextColor(mem, RGB(0xC0, 0xC0, 0xC0));
        RECT measure = box;
        DrawTextW(mem, text, -1, &measure, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
        box.top = std::max(0, (ch - (int)(measure.bottom - measure.top)) / 2);
        DrawTextW(mem, text, -1, &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(mem, oldFont);
      }
    }
    BitBlt(dc, 0, 0, cw, ch, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  }
  EndPaint(v->hwnd, &ps);
}

void BeginDrag(Viewer* v, Viewer::Drag d, LPARAM lp) {
  SetFocus(v->hwnd);
  if (v->frames.empty()) return;
  if (d == Viewer::Level && !v->userWindow) {
    const Volume* vol = CurrentVolume(v);
    if (!vol) return;
    CurrentWindow(v, *vol, v->frames[(size_t)v->index].frame, v->center, v->width);
    v->userWindow = true;
  }
  v->drag = d;
  v->last = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  SetCapture(v->hwnd);
}

void DragTo(Viewer* v, LPARAM lp) {
  if (v->drag == Viewer::None) return;
  const POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  const int dx = p.x - v->last.x, dy = p.y - v->last.y;
  v->last = p;
  if (v->drag == Viewer::Level) {
    // Horizontal changes the width, vertical the centre, in steps of the width.
    const double step = std::max(v->width / 256.0, 0.01);
    v->width = std::max(1.0, v->width + dx * step);
    v->center += dy * step;
    RenderCurrent(v);
  } else if (v->drag == Viewer::Zoom) {
    v->zoom = std::max(0.05, std::min(50.0, v->zoom * std::pow(1.01, -dy)));
  } else {
    v->panX += dx;
    v->panY += dy;
  }
  InvalidateRect(v->hwnd, nullptr, FALSE);
}

LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Viewer* v = Get(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      Viewer* nv = new (std::nothrow) Viewer;
      if (!nv) return FALSE;
      nv->hwnd = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(nv));
      break;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete v;  // its decoder stops first
      break;
    case QF_WM_PLAYER:
      return v ? OnPlayer(v, wp, lp) : -1;
    case kDecodedMessage:
      if (v) OnDecoded(v);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      if (v) {
        Paint(v);
        return 0;
      }
      break;
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
      if (v) BeginDrag(v, (wp & MK_SHIFT) ? Viewer::Pan : (wp & MK_CONTROL) ? Viewer::Zoom : Viewer::Level, lp);
      return 0;
    case WM_RBUTTONDOWN:
      if (v) BeginDrag(v, Viewer::Zoom, lp);
      return 0;
    case WM_MBUTTONDOWN:
      if (v) BeginDrag(v, Viewer::Pan, lp);
      return 0;
    case WM_MOUSEMOVE:
      if (v) DragTo(v, lp);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if (v && v->drag != Viewer::None) {
        v->drag = Viewer::None;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (v) v->drag = Viewer::None;
      return 0;
    case WM_LBUTTONDBLCLK:
      if (v) OnPlayer(v, MAKEWPARAM(PLAYER_RESET, 0), RESET_ALL);
      return 0;
    case WM_MOUSEWHEEL:
      if (v) SetIndex(v, v->index + (GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -1 : 1));
      return 0;
    case WM_KEYDOWN:
      if (!v) break;
      switch (wp) {
        case VK_LEFT:
        case VK_UP:
        case VK_PRIOR:
          SetIndex(v, v->index - 1);
          return 0;
        case VK_RIGHT:
        case VK_DOWN:
        case VK_NEXT:
          SetIndex(v, v->index + 1);
          return 0;
        case VK_HOME:
          SetIndex(v, 0);
          return 0;
        case VK_END:
          SetIndex(v, (int)v->frames.size() - 1);
          return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Nothing thrown (a failed allocation while stepping, dragging or rendering)
// leaves the window procedure: the frame is dropped, the window goes on.
LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    return HandleMessage(hwnd, msg, wp, lp);
  } catch (...) {
    if (Viewer* v = Get(hwnd)) {
      std::vector<uint8_t>().swap(v->rendered);
      if (v->drag != Viewer::None) {
        v->drag = Viewer::None;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      InvalidateRect(hwnd, nullptr, FALSE);
    }
    return 0;
  }
}

}  // namespace

bool RegisterViewerClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  if (RegisterClassExW(&wc)) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void UnregisterViewerClass(HINSTANCE instance) { UnregisterClassW(kClassName, instance); }

HWND CreateViewerWindow(HINSTANCE instance, HWND parent) {
  if (!parent || !IsWindow(parent)) return nullptr;
  return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0, parent, nullptr,
                         instance, nullptr);
}

}  // namespace qf
