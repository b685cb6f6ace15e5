/*
 * Runs the main view: a black client area with two picture buttons while idle, and a player window
 * that fills it once something opens. Open commands, the command line and the recent list only
 * store a path or list and post WM_OPEN_REQUEST. OnOpenRequest then hides the buttons and hands
 * the request to OpenOne or OpenSeveral, which either show the player and record the path in the
 * settings or fall back to ShowIdle. Player notifications arrive through OnPlayer and keep the
 * status bar's frame pane and message line current. m_strCurrentPath, m_bFolder and
 * m_strFailedPath decide which commands are enabled and where Previous and Next start.
 */
#include "viewer/PlayView.h"

#include <shlwapi.h>

#include <algorithm>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/ui/FileDialog.h"
#include "foundation/ui/FolderBrowser.h"
#include "resources/viewer/ViewerRes.h"
#include "viewer/ViewerSettings.h"
#include "viewer/ViewerStatusBar.h"
#include "viewer/rules/FileNeighbours.h"

IMPLEMENT_DYNCREATE(CPlayView, CView)

const wchar_t kOpenFilesFilter[] =
    L"All Files (*.*)|*.*|DICOM Images (*.dcm;*.dicom)|*.dcm;*.dicom|Medical Images "
    L"(*.mr;*.ct;*.mha;*.mhd;*.mnc;*.nii;*.nii.gz;*.img;*.img.gz;*.hdr;*.hdr.gz;*.nrrd)|*.mr;*.ct;*.mha;*.mhd;*.mnc;"
    L"*.nii;*.nii.gz;*.img;*.img.gz;*.hdr;*.hdr.gz;*.nrrd|Common Images "
    L"(*.jpg;*.jpeg;*.bmp;*.png;*.pnm;*.tif;*.tiff)|*.jpg;*.jpeg;*.bmp;*.png;*.pnm;*.tif;*.tiff||";
const wchar_t kSnapshotFilter[] = L"PNG File (*.png)|*.png";

BEGIN_MESSAGE_MAP(CPlayView, CView)
  ON_WM_CREATE()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_MESSAGE(WM_PLAYER, OnPlayer)
  ON_MESSAGE(WM_OPEN_REQUEST, OnOpenRequest)
  ON_BN_CLICKED(IDC_OPEN_FILES, OnOpenFilesClicked)
  ON_BN_CLICKED(IDC_OPEN_FOLDER, OnOpenFolderClicked)
  ON_COMMAND(ID_FILE_OPENFILES, OnFileOpenFiles)
  ON_COMMAND(ID_FILE_OPENFOLDER, OnFileOpenFolder)
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
  ON_COMMAND(ID_EDIT_SNAPSHOT, OnEditSnapshot)
  ON_COMMAND(ID_VIEW_RESETALL, OnResetAll)
  ON_COMMAND(ID_VIEW_RESETWL, OnResetWindowLevel)
  ON_COMMAND(ID_VIEW_RESETCAMERA, OnResetCamera)
  ON_COMMAND(ID_FILE_PREVIOUS, OnPreviousFile)
  ON_COMMAND(ID_FILE_NEXT, OnNextFile)
  ON_UPDATE_COMMAND_UI(ID_FILE_OPENFILES, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_FILE_OPENFOLDER, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_FILE_CLOSE, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_EDIT_SNAPSHOT, OnUpdateNeedsPath)
  ON_UPDATE_COMMAND_UI(ID_VIEW_RESETALL, OnUpdateNeedsPath)
  ON_UPDATE_COMMAND_UI(ID_VIEW_RESETWL, OnUpdateNeedsPath)
  ON_UPDATE_COMMAND_UI(ID_VIEW_RESETCAMERA, OnUpdateNeedsPath)
  ON_UPDATE_COMMAND_UI(ID_FILE_PREVIOUS, OnUpdateNeedsFile)
  ON_UPDATE_COMMAND_UI(ID_FILE_NEXT, OnUpdateNeedsFile)
END_MESSAGE_MAP()

namespace {
// Set through SetPlayView; the destructor clears it only when it still points at the view being
// destroyed.
CPlayView* g_pView = nullptr;

bool LoadPicture(CRasterImage& image, UINT id) {
  HMODULE module = AfxGetResourceHandle();
  return image.LoadFromResource(::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG"), RASTER_TYPE_PNG, module);
}

// A view made without the program's settings (tests) keeps its own.
CViewerSettings& Settings() {
  // A function-local static outlives every call, so the returned reference stays valid when no
  // program settings are registered.
  static CViewerSettings fallback;
  CViewerSettings* settings = GetViewerSettings();
  return settings ? *settings : fallback;
}

// The path without trailing backslashes (a drive root keeps its own).
CString WithoutTrailingSlash(const CString& path) {
  CString out = path;
  // Example: "C:\scans\\" loses both backslashes to give "C:\scans", while "C:\" stops at length 3
  // with a colon at index 1, and a lone "\" stops at length 1.
  while (out.GetLength() > 1 && out[out.GetLength() - 1] == L'\\' && !(out.GetLength() == 3 && out[1] == L':'))
    out = out.Left(out.GetLength() - 1);
  return out;
}
}  // namespace

CPlayView* GetPlayView() { return g_pView; }
void SetPlayView(CPlayView* view) { g_pView = view; }

CPlayView::CPlayView() {}

CPlayView::~CPlayView() {
  if (g_pView == this) g_pView = nullptr;
}

BOOL CPlayView::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CView::PreCreateWindow(cs)) return FALSE;
  // Clipping children keeps the black background fill from painting over the player and the
  // buttons; the client edge is dropped so the player reaches the view's border.
  cs.style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return TRUE;
}

int CPlayView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CView::OnCreate(lpcs) == -1) return -1;
  // Any failure in this method returns -1, which makes creation of the view fail.
  if (!m_toolTip.Create(this, TTS_ALWAYSTIP)) return -1;
  m_toolTip.SetMaxTipWidth(0xFFFF);
  // The player is created hidden and with an empty rectangle; Layout sizes it, and OpenOne or
  // OpenSeveral shows it.
  if (!m_wndPlayer.Create(nullptr, nullptr, WS_CHILD | WS_TABSTOP, CRect(0, 0, 0, 0), this, IDC_PLAYER)) return -1;
  if (!LoadPicture(m_imgOpenFiles, IDP_OPENFILES) || !LoadPicture(m_imgOpenFilesHover, IDP_OPENFILES_HOVER) ||
      !LoadPicture(m_imgOpenFolder, IDP_OPENFOLDER) || !LoadPicture(m_imgOpenFolderHover, IDP_OPENFOLDER_HOVER))
    return -1;
  const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
  const CRect none(0, 0, 0, 0);
  if (!m_btnOpenFiles.Create(L"Open Files", style, none, this, IDC_OPEN_FILES) ||
      !m_btnOpenFolder.Create(L"Open Folder", style, none, this, IDC_OPEN_FOLDER))
    return -1;
  m_btnOpenFiles.SetImages(&m_imgOpenFiles, &m_imgOpenFilesHover);
  m_btnOpenFolder.SetImages(&m_imgOpenFolder, &m_imgOpenFolderHover);
  if (!m_toolTip.AddTool(&m_btnOpenFiles, L"Open files") || !m_toolTip.AddTool(&m_btnOpenFolder, L"Open folder"))
    return -1;
  return 0;
}

void CPlayView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  Layout();
}

BOOL CPlayView::PreTranslateMessage(MSG* pMsg) {
  // The tooltip only sees mouse messages that are relayed to it, so every message passes through
  // it before normal handling.
  if (m_toolTip.m_hWnd) m_toolTip.RelayEvent(pMsg);
  return CView::PreTranslateMessage(pMsg);
}

void CPlayView::Layout() {
  CRect client;
  GetClientRect(&client);
  if (m_wndPlayer.HasWindow()) m_wndPlayer.MoveWindow(&client, TRUE);
  // The two 96-pixel buttons start 160 pixels apart and span 256 in all; in an 800 by 600 client
  // x0 = 272 and y0 = 252, so the buttons cover 272 to 368 and 432 to 528.
  const int x0 = client.left + (client.Width() - 256) / 2;
  const int y0 = client.top + (client.Height() - 96) / 2;
  if (m_btnOpenFiles.m_hWnd) m_btnOpenFiles.MoveWindow(x0, y0, 96, 96);
  if (m_btnOpenFolder.m_hWnd) m_btnOpenFolder.MoveWindow(x0 + 160, y0, 96, 96);
}

void CPlayView::OnSize(UINT nType, int cx, int cy) {
  // Default handling runs first; a minimized or zero-sized client is not laid out.
  Default();
  if (nType != SIZE_MINIMIZED && cx > 0 && cy > 0) Layout();
}

BOOL CPlayView::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  // Returning TRUE tells the framework the background is already erased.
  pDC->FillSolidRect(&client, RGB(0, 0, 0));
  return TRUE;
}

void CPlayView::OnSetFocus(CWnd*) {
  // Keyboard input goes straight to the player while it has a window.
  if (m_wndPlayer.HasWindow()) ::SetFocus(m_wndPlayer.m_hWnd);
}

// ---------------------------------------------------------------------------
// Open requests.

int CPlayView::OpenPath(LPCTSTR lpszPath) {
  // Only the latest path is kept: two calls before the first message is handled both post, and
  // both messages open the second path.
  if (!lpszPath) return -1;
  m_strRequestedPath = lpszPath;
  // Posting rather than opening here lets the caller, a menu handler or the command line, return
  // before the blocking open starts.
  PostMessage(WM_OPEN_REQUEST, 0, 0);
  return 0;
}

int CPlayView::OpenPaths(const CStringArray& paths) {
  if (paths.GetSize() == 0) return -1;
  m_arrRequestedPaths.Copy(paths);
  PostMessage(WM_OPEN_REQUEST, 1, 0);
  return 0;
}

LRESULT CPlayView::OnOpenRequest(WPARAM wParam, LPARAM) {
  // Taken out first: a request made while this one runs waits for its own message.
  CStringArray list;
  CString path;
  if (wParam) {
    list.Copy(m_arrRequestedPaths);
    m_arrRequestedPaths.RemoveAll();
    if (list.GetSize() == 0) return -1;
  } else {
    path = m_strRequestedPath;
  }
  // Counts from the previous file would otherwise stay in the frame pane until the player reports
  // new ones.
  m_nFrameCount = m_nFrameIndex = 0;
  ShowButtons(FALSE);
  // Painting now clears the old picture to black before the wait cursor and the blocking open.
  Invalidate(FALSE);
  UpdateWindow();
  if (!wParam) return OpenOne(path);
  // A one-item list goes through OpenOne, so it can open a folder and its failure is remembered
  // for Previous and Next.
  if (list.GetSize() == 1) return OpenOne(list[0]);
  return OpenSeveral(list);
}

int CPlayView::OpenOne(const CString& path) {
  CWaitCursor wait;
  const int result = m_wndPlayer.OpenFile(path);
  if (result != 0) {
    ShowIdle();
    // A failed file is kept so Previous and Next can move on from its place; a failed folder is
    // not, since those commands never start from a folder.
    m_strFailedPath = ::PathIsDirectoryW(path) ? CString() : path;
    AfxMessageBox(L"Failed to open this file/folder.", MB_OK);
    return result;
  }
  // The player is shown before UpdateFrameProblem, which reports nothing for a hidden player.
  m_wndPlayer.ShowWindow(SW_SHOW);
  m_strCurrentPath = path;
  m_strFailedPath.Empty();
  UpdateFrameProblem();
  m_bFolder = ::PathIsDirectoryW(path) ? 1 : 0;
  SetStatusPane(kFileNamePane, ::PathFindFileNameW(path));
  CViewerSettings& s = Settings();
  if (m_bFolder)
    s.m_strLastOpenFolder = path;
  else
    s.m_strLastOpenFile = path;
  // The path is handed to the recent list whether it is a file or a folder.
  s.m_recentList.Add(path);
  return 0;
}

int CPlayView::OpenSeveral(const CStringArray& paths) {
  CWaitCursor wait;
  const int result = m_wndPlayer.OpenFiles(paths);
  if (result != 0) {
    ShowIdle();
    m_strFailedPath.Empty();
    AfxMessageBox(L"Failed to open these files.", MB_OK);
    return result;
  }
  // The list's last path stands for the whole set: it becomes the current path, the shown name and
  // the only recent entry.
  const CString last = paths[paths.GetSize() - 1];
  m_strFailedPath.Empty();
  m_wndPlayer.ShowWindow(SW_SHOW);
  UpdateFrameProblem();
  m_strCurrentPath = last;
  m_bFolder = 0;
  SetStatusPane(kFileNamePane, ::PathFindFileNameW(last));
  CViewerSettings& s = Settings();
  s.m_strLastOpenFile = last;
  s.m_recentList.Add(last);
  return 0;
}

void CPlayView::ShowButtons(BOOL bShow) {
  const int cmd = bShow ? SW_SHOW : SW_HIDE;
  if (m_btnOpenFiles.m_hWnd) m_btnOpenFiles.ShowWindow(cmd);
  if (m_btnOpenFolder.m_hWnd) m_btnOpenFolder.ShowWindow(cmd);
}

void CPlayView::ShowIdle() {
  ShowButtons(TRUE);
  if (m_wndPlayer.HasWindow()) m_wndPlayer.ShowWindow(SW_HIDE);
  m_strCurrentPath.Empty();
  m_bFolder = 0;
  SetStatusPane(kFramePane, L"");
  SetStatusPane(kFileNamePane, L"");
  UpdateFrameProblem();
}

void CPlayView::SetStatusPane(int nPane, LPCTSTR lpszText) {
  CFrameWnd* frame = GetParentFrame();
  if (!frame) return;
  // Nothing is written when the frame has no status bar or it is not a CViewerStatusBar.
  if (auto* bar = DYNAMIC_DOWNCAST(CViewerStatusBar, frame->GetControlBar(AFX_IDW_STATUS_BAR)))
    bar->SetPaneText(nPane, lpszText);
}

void CPlayView::UpdateFramePane() {
  CString text;
  // The player's index is zero-based: index 4 of 10 frames shows "5 / 10"; with no frames the pane
  // is cleared.
  if (m_nFrameCount > 0) text.Format(L"%d / %d", m_nFrameIndex + 1, m_nFrameCount);
  SetStatusPane(kFramePane, text);
}

LRESULT CPlayView::OnPlayer(WPARAM wParam, LPARAM lParam) {
  // Only the low word selects the notification; other codes are ignored and still return 0.
  switch (LOWORD(wParam)) {
    case PLAYER_FRAME_COUNT:
      m_nFrameCount = (int)lParam;
      UpdateFramePane();
      break;
    case PLAYER_FRAME_INDEX:
      m_nFrameIndex = (int)lParam;
      UpdateFramePane();
      // A new frame may have a different problem, or none.
      UpdateFrameProblem();
      break;
  }
  return 0;
}

CString CPlayView::FrameProblem() const {
  // A hidden player has nothing to report, so closing or a failed open clears the message line.
  if (!m_wndPlayer.HasWindow() || !m_wndPlayer.IsWindowVisible()) return CString();
  wchar_t text[1024] = L"";
  ::GetWindowTextW(m_wndPlayer.m_hWnd, text, 1024);
  return text;
}

void CPlayView::UpdateFrameProblem() {
  const CString problem = FrameProblem();
  // Comparing with what is shown skips resetting the status line on every frame change that keeps
  // the same problem.
  if (problem == m_strProblemShown) return;
  m_strProblemShown = problem;
  CFrameWnd* frame = GetParentFrame();
  if (!frame) return;
  if (problem.IsEmpty())
    frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
  else
    frame->SetMessageText(problem);
}

// ---------------------------------------------------------------------------
// Commands.

void CPlayView::OnOpenFilesClicked() {
  // Posted through the frame so a button click takes the same command route as the menu and
  // returns before the dialog opens.
  if (CFrameWnd* frame = GetParentFrame()) frame->PostMessage(WM_COMMAND, ID_FILE_OPENFILES, 0);
}

void CPlayView::OnOpenFolderClicked() {
  if (CFrameWnd* frame = GetParentFrame()) frame->PostMessage(WM_COMMAND, ID_FILE_OPENFOLDER, 0);
}

void CPlayView::OnFileOpenFiles() {
  COCFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    kOpenFilesFilter, GetParentFrame());
  // The last file's folder (the file itself may have gone since).
  const CString last = Settings().m_strLastOpenFile;
  const CString initial = ::PathIsDirectoryW(last) ? last : GetParentFolder(last);
  dlg.GetOFN().lpstrTitle = L"Open Files";
  // lpstrInitialDir points into initial, which stays alive until DoModal returns.
  dlg.GetOFN().lpstrInitialDir = initial;
  if (dlg.DoModal() != IDOK) return;
  CStringArray paths;
  POSITION pos = dlg.GetStartPosition();
  while (pos) paths.Add(dlg.GetNextPathName(pos));
  if (paths.GetSize() > 0) OpenPaths(paths);
}

void CPlayView::OnFileOpenFolder() {
  CFolderBrowser browser(L"Open Folder", BIF_STATUSTEXT, GetParentFrame());
  browser.SetInitialFolder(Settings().m_strLastOpenFolder);
  // Cancelling leaves whatever is open unchanged.
  if (browser.DoModal() == IDOK) OpenPath(browser.GetFolderPath());
}

void CPlayView::OnFileClose() {
  ShowButtons(TRUE);
  if (m_wndPlayer.HasWindow()) m_wndPlayer.ShowWindow(SW_HIDE);
  // Unlike ShowIdle, the player's content is closed and the failed path dropped, so Previous and
  // Next are disabled too.
  m_wndPlayer.Close();
  m_strCurrentPath.Empty();
  m_strFailedPath.Empty();
  m_bFolder = 0;
  SetStatusPane(kFramePane, L"");
  SetStatusPane(kFileNamePane, L"");
  UpdateFrameProblem();
}

CString CPlayView::GetSnapshotFileName() const {
  // Trailing backslashes go first so a folder such as "C:\scans\" yields "scans.png"; a file
  // "scan.nii.gz" loses only its last extension and yields "scan.nii.png".
  CString name = ::PathFindFileNameW(WithoutTrailingSlash(m_strCurrentPath));
  if (!m_bFolder) {
    const int dot = name.ReverseFind(L'.');
    // dot > 0 keeps a name whose only dot is its first character, such as ".hdr", whole.
    if (dot > 0) name = name.Left(dot);
  }
  return name + L".png";
}

void CPlayView::OnEditSnapshot() {
  if (!IsShowingFile()) return;
  // A frame whose file is still being read, or cannot be, has no picture to save.
  const CString problem = FrameProblem();
  if (!problem.IsEmpty()) {
    AfxMessageBox(L"This frame has no picture to save as a snapshot.\n\n" + problem, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CViewerSettings& s = Settings();
  CString initial = s.m_strLastSaveFolder;
  if (initial.IsEmpty()) {
    // With no save folder yet, the dialog starts beside the current path: "C:\d\b.dcm" gives
    // "C:\d", and a folder "C:\scans\" gives its parent "C:\".
    initial = WithoutTrailingSlash(m_strCurrentPath);
    ::PathRemoveFileSpecW(initial.GetBuffer(initial.GetLength() + 1));
    // PathRemoveFileSpecW trims inside the buffer, so ReleaseBuffer recounts the length.
    initial.ReleaseBuffer();
  }
  COCFileDialog dlg(FALSE, L"png", GetSnapshotFileName(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSnapshotFilter,
                    GetParentFrame());
  dlg.GetOFN().lpstrTitle = L"Save Snapshot to File";
  dlg.GetOFN().lpstrInitialDir = initial;
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  if (m_wndPlayer.SaveSnapshot(path) != 0) {
    // The dialog has closed as if all went well: say that it did not.
    AfxMessageBox(L"Failed to save the snapshot.", MB_OK);
    return;
  }
  CString folder = path;
  ::PathRemoveFileSpecW(folder.GetBuffer(folder.GetLength() + 1));
  folder.ReleaseBuffer();
  // Remembered only after a successful save.
  s.m_strLastSaveFolder = folder;
}

void CPlayView::OnResetAll() { m_wndPlayer.Reset(RESET_ALL); }
void CPlayView::OnResetWindowLevel() { m_wndPlayer.Reset(RESET_WINDOW_LEVEL); }
void CPlayView::OnResetCamera() { m_wndPlayer.Reset(RESET_CAMERA); }

BOOL CPlayView::FindNeighbourFile(BOOL bNext, CString& neighbour) const {
  neighbour.Empty();
  // From the file shown, else from the place of the one that failed to open.
  const CString from = !m_strCurrentPath.IsEmpty() ? m_strCurrentPath : m_strFailedPath;
  // A shown folder has no neighbour files; the failed path is used only while nothing is shown.
  if (from.IsEmpty() || (!m_strCurrentPath.IsEmpty() && m_bFolder)) return FALSE;
  const CString ext = ::PathFindExtensionW(from);
  const CString name = ::PathFindFileNameW(from);
  // folder keeps everything before the name: "C:\d\b.dcm" gives "C:\d\" and then the pattern
  // "C:\d\*.dcm"; for "scan.nii.gz" only ".gz" is matched.
  CString folder = from.Left(from.GetLength() - name.GetLength());
  if (folder.GetLength() > 0 && folder[folder.GetLength() - 1] == L'\\') folder = folder.Left(folder.GetLength() - 1);
  CString pattern;
  pattern.Format(L"%s\\*%s", (LPCTSTR)folder, (LPCTSTR)ext);

  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileW(pattern, &fd);
  // FALSE also when nothing matches or the folder itself is gone.
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  do {
    // Hidden, system and folder entries are never offered as neighbours.
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) continue;
    names.push_back(fd.cFileName);
  } while (::FindNextFileW(find, &fd));
  ::FindClose(find);
  // Listings come in name order on NTFS only; other file systems give their own order.
  const CString found = viewer_rules::NeighbourName(names, (LPCTSTR)name, bNext != FALSE).c_str();
  // An empty result means the name was first or last in that order.
  if (found.IsEmpty()) return FALSE;
  neighbour = folder + L"\\" + found;
  return TRUE;
}

void CPlayView::OnPreviousFile() {
  CString path;
  if (FindNeighbourFile(FALSE, path))
    OpenPath(path);
  else
    AfxMessageBox(L"This is the first one.", MB_OK);
}

void CPlayView::OnNextFile() {
  CString path;
  if (FindNeighbourFile(TRUE, path))
    OpenPath(path);
  else
    AfxMessageBox(L"This is the last one.", MB_OK);
}

void CPlayView::OnUpdateAlways(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CPlayView::OnUpdateNeedsPath(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_strCurrentPath.IsEmpty()); }

void CPlayView::OnUpdateNeedsFile(CCmdUI* pCmdUI) {
  // A failed file also enables Previous and Next, so the user can move on from it.
  pCmdUI->Enable((!m_strCurrentPath.IsEmpty() && !m_bFolder) || !m_strFailedPath.IsEmpty());
}
