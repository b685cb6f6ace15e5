/*
 * Runs the converter's main window on top of a frame dialog. OnCreate builds the toolbar with its
 * drop-down "Main Menu" button, both conversion pages and the tab image list, and OnInitDialog
 * then sets the fonts, adds Always On Top to the system menu, fills the tabs and shows the saved
 * page. RecalcLayout puts the toolbar at the right of the top band and stretches both pages below
 * it, and OnEraseBkgnd paints that band using the m_nBandHeight that RecalcLayout measures. Close
 * and Escape pass through StopWorkBeforeClosing, which asks the pages to stop while work runs and
 * lets a page post WM_CLOSE again once its work ends.
 */
#include "converter/app/ConverterDlg.h"

#include <vector>

#include "converter/app/ConverterGlobals.h"
#include "resources/converter/ConverterRes.h"
#include "converter/app/ConverterResources.h"
#include "converter/app/ConverterSettings.h"
#include "foundation/web/UpdateCheck.h"
#include "foundation/web/WebProgram.h"

namespace {
// kBandColor fills the top band and the tab control's back, kLineColor the one-pixel line under
// the band and the tab lines, and kPageColor everything below the band and the back of button and
// static text.
const COLORREF kBandColor = RGB(0xE0, 0xE0, 0xE0);
const COLORREF kLineColor = RGB(0xD0, 0xD0, 0xD0);
const COLORREF kPageColor = RGB(0xF0, 0xF0, 0xF0);
// Pixels of this color in the toolbar and tab bitmaps become transparent through the image lists'
// masks.
const COLORREF kMaskColor = RGB(0xFF, 0x00, 0xFF);

// Skips empty rectangles. For example, with m_nBandHeight 1 the band shrinks to zero height after
// OnEraseBkgnd takes off its bottom row, so nothing is filled for it.
void FillSolid(CDC* pDC, const CRect& rect, COLORREF color) {
  if (rect.IsRectEmpty()) return;
  pDC->FillSolidRect(&rect, color);
}
}  // namespace

BEGIN_MESSAGE_MAP(CConverterDlg, CFrameDlg)
  ON_WM_CREATE()
  ON_WM_SYSCOMMAND()
  ON_WM_INITMENUPOPUP()
  ON_WM_CTLCOLOR()
  ON_WM_GETMINMAXINFO()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_PARENTNOTIFY()
  ON_WM_SIZE()
  ON_WM_CLOSE()
  ON_WM_QUERYENDSESSION()
  ON_WM_SYSCOLORCHANGE()
  ON_NOTIFY(TCN_SELCHANGE, IDC_PAGE_TABS, OnTabChanged)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
  ON_NOTIFY_RANGE(TBN_DROPDOWN, IDW_MAIN_TOOLBAR, IDW_SERIES_TOOLBAR, OnToolbarDropDown)
  ON_COMMAND(ID_MAIN_MENU, OnMainMenu)
  ON_MESSAGE(WM_AUTOCHECKUPDATE, OnAutoCheckUpdate)
  ON_MESSAGE(WM_PAGE_ESCAPE, OnPageEscape)
END_MESSAGE_MAP()

CConverterDlg::CConverterDlg(CWnd* pParent)
    : CFrameDlg(IDD_CONVERTER_DIALOG, pParent), m_pageSeries(this), m_pageVideo(this) {
  // The flag is copied before any window exists, so ApplyAlwaysOnTop in OnInitDialog and the
  // system-menu check both read it; with no settings it stays 0.
  if (CConverterSettings* settings = GetConverterSettings()) m_bAlwaysOnTop = settings->m_bAlwaysOnTop;
}

CConverterDlg::~CConverterDlg() {
  // Any nonzero flag is stored as 1.
  if (CConverterSettings* settings = GetConverterSettings()) settings->m_bAlwaysOnTop = m_bAlwaysOnTop ? 1 : 0;
}

// With kPageCount 2, -3 gives 0, 5 gives 1 and 1 stays 1.
int CConverterDlg::ClampPage(int nPage) { return nPage < 0 ? 0 : (nPage >= kPageCount ? kPageCount - 1 : nPage); }

// The square is half-open. With a 600x400 client and kGripSize 12, x from 588 to 599 and y from
// 388 to 399 are inside, and x 600 is outside.
BOOL CConverterDlg::IsInSizeGrip(const CRect& rcClient, CPoint point) {
  return point.x >= rcClient.right - kGripSize && point.x < rcClient.right && point.y >= rcClient.bottom - kGripSize &&
         point.y < rcClient.bottom;
}

void CConverterDlg::DoDataExchange(CDataExchange* pDX) {
  CFrameDlg::DoDataExchange(pDX);
  // This attaches the template's tab control to m_wndTabs. Until then m_wndTabs.m_hWnd is null and
  // RecalcLayout returns at once.
  DDX_Control(pDX, IDC_PAGE_TABS, m_wndTabs);
}

int CConverterDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  // Returning -1 at any failed step makes window creation fail.
  if (CFrameDlg::OnCreate(lpCreateStruct) == -1) return -1;

  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | TBSTYLE_TRANSPARENT,
                             WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_FLYBY, CRect(0, 0, 0, 0),
                             IDW_MAIN_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(IDR_MAIN_TOOLBAR))
    return -1;
  m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_FLYBY);
  CImageList images;
  CBitmap bitmap;
  if (!images.Create(20, 20, ILC_COLOR32 | ILC_MASK, 0, 1) || !bitmap.LoadBitmap(IDB_MAIN_TOOLBAR)) return -1;
  images.Add(&bitmap, kMaskColor);
  // The control keeps the list for the program's life.
  m_wndToolBar.SendMessage(TB_SETIMAGELIST, 0, (LPARAM)images.Detach());
  // With drop-down arrows drawn, the arrow sends TBN_DROPDOWN and the button sends ID_MAIN_MENU;
  // both end in TrackMainMenu.
  m_wndToolBar.SendMessage(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  // CommandToIndex gives -1 when the toolbar resource has no ID_MAIN_MENU button, and creation
  // then fails.
  const int button = m_wndToolBar.CommandToIndex(ID_MAIN_MENU);
  if (button < 0) return -1;
  m_wndToolBar.SetButtonStyle(button, m_wndToolBar.GetButtonStyle(button) | TBSTYLE_DROPDOWN);
  m_wndToolBar.SetButtonText(button, L"Main Menu");

  // The pages are created here, before OnInitDialog, so the RecalcLayout and ShowPage calls there
  // find both windows.
  if (!m_pageSeries.Create(IDD_SERIES_PAGE, this) || !m_pageVideo.Create(IDD_VIDEO_PAGE, this)) return -1;

  CBitmap tabBitmap;
  // This list is a member, not a detached local, because OnInitDialog hands the tab control a
  // pointer to it.
  if (!m_tabImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 1) || !tabBitmap.LoadBitmap(IDB_TAB_IMAGES)) return -1;
  m_tabImages.Add(&tabBitmap, kMaskColor);
  return 0;
}

BOOL CConverterDlg::OnInitDialog() {
  CFrameDlg::OnInitDialog();
  CConverterResources* resources = GetConverterResources();
  // The shared fonts are made from the dialog's own font.
  if (resources) resources->CreateFonts(GetFont());

  // Inserting at positions 0 and 1 puts the item and a separator at the top of the system menu.
  if (CMenu* sysMenu = GetSystemMenu(FALSE)) {
    sysMenu->InsertMenu(0, MF_BYPOSITION | MF_STRING, IDM_ALWAYS_ON_TOP, L"Always On Top");
    sysMenu->InsertMenu(1, MF_BYPOSITION | MF_SEPARATOR);
  }

  m_wndToolBar.SetFont(GetFont());
  m_wndTabs.SetFont(GetSharedFont(CUIResources::FontBold));
  // This runs before the tabs are inserted, and it takes the band height from the tab control's
  // current bottom edge.
  RecalcLayout();

  // The padding counts only for tabs inserted after it.
  m_wndTabs.SetImageList(&m_tabImages);
  // The minimum tab width is 120 pixels, and the padding is 8 pixels across and 8 down.
  m_wndTabs.SendMessage(TCM_SETMINTABWIDTH, 0, 120);
  m_wndTabs.SendMessage(TCM_SETPADDING, 0, MAKELPARAM(8, 8));
  m_wndTabs.m_crBack = kBandColor;
  m_wndTabs.m_crLine = kLineColor;
  m_wndTabs.InsertItem(0, L"DICOM\tVideo", 0);
  m_wndTabs.InsertItem(1, L"Video\tDICOM", 0);

  // The constructor only copied the flag; the window must exist before its z-order can change.
  ApplyAlwaysOnTop();
  CConverterSettings* settings = GetConverterSettings();
  // The stored page may be out of range, so it is clamped before it is used.
  const int page = ClampPage(settings ? settings->m_nPage : 0);
  // SetCurSel sends no TCN_SELCHANGE, so the page is shown by a direct call.
  m_wndTabs.SetCurSel(page);
  ShowPage(page);

  // The check is posted rather than called, so it runs only after initialization has returned;
  // wParam 0 is the value OnAutoCheckUpdate acts on.
  if (settings && settings->m_bAutoCheckUpdate) PostMessage(WM_AUTOCHECKUPDATE, 0, 1);
  return TRUE;
}

void CConverterDlg::ApplyAlwaysOnTop() {
  // When the flag is off, the window only leaves the top-most band and the owned windows are left
  // alone.
  if (!m_bAlwaysOnTop) {
    SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  // Windows this one owns that are top-most already (the tooltips) keep
  // their owner out of the top-most band under Wine; they are let go while
  // the window moves up and owned again afterwards.
  struct Owned {
    HWND self;
    std::vector<HWND> windows;
  } owned{m_hWnd, {}};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hwnd, LPARAM lp) -> BOOL {
        // The callback collects windows of this thread that this window owns and that are
        // top-most; returning TRUE keeps the enumeration going.
        auto* o = reinterpret_cast<Owned*>(lp);
        if (::GetWindow(hwnd, GW_OWNER) == o->self && (::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST))
          o->windows.push_back(hwnd);
        return TRUE;
      },
      (LPARAM)&owned);
  // Setting GWLP_HWNDPARENT to 0 clears the owner, and the second loop below gives each collected
  // window m_hWnd back as its owner.
  for (HWND hwnd : owned.windows) ::SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, 0);
  SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  for (HWND hwnd : owned.windows) ::SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, (LONG_PTR)m_hWnd);
}

void CConverterDlg::ShowPage(int nIndex) {
  CConvertPage* show = nullptr;
  CConvertPage* hide = nullptr;
  if (nIndex == 0) {
    show = &m_pageSeries;
    hide = &m_pageVideo;
  } else if (nIndex == 1) {
    show = &m_pageVideo;
    hide = &m_pageSeries;
  } else {
    return;
  }
  // The method returns if either page has no window, so calling it before OnCreate has run does
  // nothing.
  if (!show->m_hWnd || !hide->m_hWnd) return;
  show->ShowWindow(SW_SHOW);
  hide->ShowWindow(SW_HIDE);
  // Focus goes to the page that is shown.
  show->SetFocus();
}

void CConverterDlg::RecalcLayout() {
  if (!m_wndTabs.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  CRect tabs;
  m_wndTabs.GetWindowRect(&tabs);
  ScreenToClient(&tabs);
  // The band ends at the tab control's bottom edge in client coordinates, so where the template
  // places the tabs decides where the pages begin.
  m_nBandHeight = tabs.bottom;

  // Room is made for three windows: the toolbar and both pages. DeferWindowPos returns null on
  // failure, and the null checks below then skip the remaining moves.
  HDWP hdwp = ::BeginDeferWindowPos(3);
  if (m_wndToolBar.m_hWnd) {
    // The toolbar's size is measured only on the first layout and kept in m_sizeToolBar.
    if (m_sizeToolBar.cx == 0 && m_sizeToolBar.cy == 0) {
      SIZE size = {0, 0};
      m_wndToolBar.SendMessage(TB_GETMAXSIZE, 0, (LPARAM)&size);
      m_sizeToolBar = size;
    }
    // Example: with client.right 600, a 110x22 toolbar and a band of 26, x is 486 and y is 2.
    const int x = client.right - m_sizeToolBar.cx - 4;
    const int y = (m_nBandHeight - m_sizeToolBar.cy) / 2;
    hdwp = ::DeferWindowPos(hdwp, m_wndToolBar.m_hWnd, nullptr, x, y, m_sizeToolBar.cx, m_sizeToolBar.cy,
                            SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // A client area shorter than the band gives the pages a height of 0 rather than a negative one.
  const int pageHeight = client.bottom - m_nBandHeight > 0 ? client.bottom - m_nBandHeight : 0;
  for (CConvertPage* page : {(CConvertPage*)&m_pageSeries, (CConvertPage*)&m_pageVideo}) {
    if (page->m_hWnd && hdwp)
      hdwp = ::DeferWindowPos(hdwp, page->m_hWnd, nullptr, 0, m_nBandHeight, client.Width(), pageHeight,
                              SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (hdwp) ::EndDeferWindowPos(hdwp);
  // The whole client area is repainted because the band and page areas change with the size.
  Invalidate();
}

void CConverterDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The system uses the low four bits of system command IDs, so they are masked off;
  // IDM_ALWAYS_ON_TOP has them clear.
  if ((nID & ~0xFu) == IDM_ALWAYS_ON_TOP) {
    m_bAlwaysOnTop = !m_bAlwaysOnTop;
    ApplyAlwaysOnTop();
    return;
  }
  CFrameDlg::OnSysCommand(nID, lParam);
}

void CConverterDlg::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  CFrameDlg::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
  // The check mark is set each time the system menu opens, so it follows m_bAlwaysOnTop after
  // every toggle.
  if (bSysMenu && pPopupMenu)
    pPopupMenu->CheckMenuItem(IDM_ALWAYS_ON_TOP, MF_BYCOMMAND | (m_bAlwaysOnTop ? MF_CHECKED : MF_UNCHECKED));
}

HBRUSH CConverterDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH brush = CFrameDlg::OnCtlColor(pDC, pWnd, nCtlColor);
  // Buttons and statics draw transparently on the page color with the label brush. Without
  // resources, the base class's brush stays.
  if (nCtlColor == CTLCOLOR_BTN || nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetBkColor(kPageColor);
    if (CConverterResources* resources = GetConverterResources()) brush = (HBRUSH)resources->m_brLabel.GetSafeHandle();
  }
  return brush;
}

void CConverterDlg::OnGetMinMaxInfo(MINMAXINFO* lpMMI) {
  // These minimums are set before the base call, which can still change them.
  lpMMI->ptMinTrackSize.x = kMinTrackWidth;
  lpMMI->ptMinTrackSize.y = kMinTrackHeight;
  CFrameDlg::OnGetMinMaxInfo(lpMMI);
}

// Example with m_nBandHeight 26: rows 0 to 24 get the band color, row 25 gets the line and rows
// from 26 on get the page color. Returning TRUE marks the background as erased.
BOOL CConverterDlg::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  CRect band(client.left, client.top, client.right, client.top + m_nBandHeight);
  CRect line(band.left, band.bottom - 1, band.right, band.bottom);
  band.bottom -= 1;
  FillSolid(pDC, band, kBandColor);
  FillSolid(pDC, line, kLineColor);
  FillSolid(pDC, CRect(client.left, line.bottom, client.right, client.bottom), kPageColor);
  return TRUE;
}

void CConverterDlg::OnDestroy() {
  // The tab is read while the control still exists. A TCM_GETCURSEL of -1 (no selection) is
  // clamped to 0.
  if (m_wndTabs.m_hWnd)
    if (CConverterSettings* settings = GetConverterSettings())
      settings->m_nPage = ClampPage((int)m_wndTabs.SendMessage(TCM_GETCURSEL));
  CFrameDlg::OnDestroy();
}

void CConverterDlg::StartMoveOrSize(CPoint point) {
  CRect client;
  GetClientRect(&client);
  CPoint screen = point;
  ClientToScreen(&screen);
  // Sending WM_NCLBUTTONDOWN with HTCAPTION or HTBOTTOMRIGHT starts the system's move or size
  // loop, as if the caption or corner were pressed; lParam must hold screen coordinates.
  const WPARAM hit = IsInSizeGrip(client, point) ? HTBOTTOMRIGHT : HTCAPTION;
  SendMessage(WM_NCLBUTTONDOWN, hit, MAKELPARAM(screen.x, screen.y));
}

void CConverterDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  StartMoveOrSize(point);
  // The send above returns only after the move or size loop ends, so the base handler runs after
  // the drag.
  CFrameDlg::OnLButtonDown(nFlags, point);
}

// The pages cover everything below the band, the sizing corner included: a
// press on a page's own background (not on one of its controls) counts as a
// press on the window's surface.
void CConverterDlg::OnParentNotify(UINT message, LPARAM lParam) {
  CFrameDlg::OnParentNotify(message, lParam);
  // The low word carries the event. For button events, lParam holds the cursor in this window's
  // client coordinates.
  if (LOWORD(message) != WM_LBUTTONDOWN) return;
  CPoint point((short)LOWORD(lParam), (short)HIWORD(lParam));
  CPoint screen = point;
  ClientToScreen(&screen);
  // A press on a page's control returns the control here, not the page, so it starts no drag.
  HWND hit = ::WindowFromPoint(screen);
  if (hit && (hit == m_pageSeries.m_hWnd || hit == m_pageVideo.m_hWnd)) StartMoveOrSize(point);
}

void CConverterDlg::OnSize(UINT nType, int cx, int cy) {
  CFrameDlg::OnSize(nType, cx, cy);
  // Minimizing or a zero size leaves the layout as it was. The video page is created last in
  // OnCreate, so its window means both pages exist.
  if (nType == SIZE_MINIMIZED || cx == 0 || cy == 0) return;
  if (m_pageVideo.m_hWnd) RecalcLayout();
}

BOOL CConverterDlg::IsWorkRunning() const {
  // This decides whether closing must first wait for work to stop.
  return m_pageSeries.IsWorkerRunning() || m_pageSeries.IsLoading() || m_pageVideo.IsWorkerRunning();
}

BOOL CConverterDlg::StopWorkBeforeClosing() {
  // Both pages are asked to stop, including one with nothing running.
  if (!IsWorkRunning()) return FALSE;
  // The page whose work ends posts WM_CLOSE again.
  m_pageSeries.RequestStop(STOP_AND_CLOSE);
  m_pageVideo.RequestStop(STOP_AND_CLOSE);
  return TRUE;
}

void CConverterDlg::OnClose() {
  // While work stops, the close is dropped; the page posts WM_CLOSE again, and that second close
  // passes.
  if (StopWorkBeforeClosing()) return;
  CFrameDlg::OnClose();
}

void CConverterDlg::OnCancel() {
  // A reflex Escape must not throw a running job away (one that has done
  // its work and only ends now is not asked about).
  const BOOL working = m_pageSeries.IsJobWorking() || m_pageSeries.IsLoading() || m_pageVideo.IsJobWorking();
  // If the user answers No, Escape does nothing.
  if (working && !AskStopAndExit()) return;
  if (StopWorkBeforeClosing()) return;
  CFrameDlg::OnCancel();
}

BOOL CConverterDlg::AskStopAndExit() {
  // The conversion text is shown when either page is converting; otherwise only the series loader
  // is running and the file-adding text is shown.
  const BOOL converting = m_pageSeries.IsJobWorking() || m_pageVideo.IsJobWorking();
  LPCTSTR text = converting ? L"A conversion is running.\n\nStop the conversion and exit Reelsmith?"
                            : L"Files are still being added.\n\nStop adding them and exit Reelsmith?";
  // No is the default: Enter after a stray Escape keeps the work.
  return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

LRESULT CConverterDlg::OnPageEscape(WPARAM, LPARAM) {
  // After the key has been handled, like the Escape of the window itself.
  PostMessage(WM_COMMAND, IDCANCEL);
  return 1;
}

BOOL CConverterDlg::OnQueryEndSession() {
  // If the base class refuses, nothing is saved and the refusal is passed on.
  if (!CFrameDlg::OnQueryEndSession()) return FALSE;
  if (CConverterSettings* settings = GetConverterSettings()) {
    settings->m_bAlwaysOnTop = m_bAlwaysOnTop ? 1 : 0;
    if (m_wndTabs.m_hWnd) settings->m_nPage = ClampPage((int)m_wndTabs.SendMessage(TCM_GETCURSEL));
    // This is the only place in this file that calls Save; the flag and tab are written into the
    // settings just before it.
    settings->Save();
  }
  return TRUE;
}

void CConverterDlg::OnSysColorChange() {
  CFrameDlg::OnSysColorChange();
  // The themed flag is refreshed after a system color or theme change.
  if (CConverterResources* resources = GetConverterResources()) resources->RefreshThemedFlag();
}

void CConverterDlg::OnTabChanged(NMHDR*, LRESULT* pResult) {
  // The tab strip is repainted so the new selection shows.
  m_wndTabs.Invalidate();
  ShowPage((int)m_wndTabs.SendMessage(TCM_GETCURSEL));
  *pResult = 0;
}

LRESULT CConverterDlg::OnKickIdle(WPARAM, LPARAM) {
  // A dialog has no frame idle loop, so the toolbar's command states are updated here when the
  // modal loop goes idle.
  UpdateDialogControls(this, FALSE);
  SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
  return 0;
}

void CConverterDlg::OnToolbarDropDown(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
  const NMTOOLBARW* info = reinterpret_cast<const NMTOOLBARW*>(pNMHDR);
  // The range covers both toolbar IDs, but only the main-menu button has a menu.
  if (info->iItem == ID_MAIN_MENU) TrackMainMenu();
  *pResult = 0;
}

void CConverterDlg::OnMainMenu() { TrackMainMenu(); }

void CConverterDlg::TrackMainMenu() {
  CToolBarCtrl& bar = m_wndToolBar.GetToolBarCtrl();
  // The button stays pressed while the menu is open.
  bar.SendMessage(TB_PRESSBUTTON, ID_MAIN_MENU, MAKELPARAM(TRUE, 0));
  CRect rect;
  bar.SendMessage(TB_GETRECT, ID_MAIN_MENU, (LPARAM)&rect);
  m_wndToolBar.ClientToScreen(&rect);
  CMenu menu;
  if (menu.LoadMenu(IDR_MAIN_MENU)) {
    if (CMenu* popup = menu.GetSubMenu(0)) {
      TPMPARAMS params = {};
      params.cbSize = sizeof(params);
      // rcExclude keeps the menu from covering the button, and it opens below the button's left
      // edge.
      params.rcExclude = rect;
      CWnd* owner = AfxGetMainWnd();
      // TrackPopupMenuEx returns only when the menu closes. Commands go to the main window, or to
      // this window if there is none.
      popup->TrackPopupMenuEx(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL | TPM_LEFTBUTTON, rect.left, rect.bottom,
                              owner && owner->m_hWnd ? owner : this, &params);
    }
  }
  // The button is released only if the toolbar still has a window.
  if (bar.m_hWnd) bar.SendMessage(TB_PRESSBUTTON, ID_MAIN_MENU, MAKELPARAM(FALSE, 0));
}

LRESULT CConverterDlg::OnAutoCheckUpdate(WPARAM wParam, LPARAM lParam) {
  if (wParam == 0) {
    CConverterSettings* settings = GetConverterSettings();
    // With no settings, the interval is 7; a nonzero lParam is passed through as the last
    // argument.
    CheckForUpdates(GetUpdateInfoUrl(), GetWebProgram().versionText, settings ? settings->m_nAutoCheckEvery : 7,
                    lParam != 0);
  }
  return 0;
}
