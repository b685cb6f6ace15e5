/*
 * Converts a chosen video into DICOM files through a worker job and lists each output file as the
 * job reports it. The user picks a source video, which is probed on a helper thread under a time
 * limit to fill in the end time, then an output folder and an optional time range. StartConversion
 * checks these, copies the page's inputs into a fresh CVideoToDicomJob and starts the worker.
 * ShowJobItems appends rows and sets their states from CJobItemReport batches. While the page is
 * busy the output list is held with redraw off and repainted at most every 100 ms, by timer or on
 * change. Each row owns a heap COutputFileItem in its lParam, freed when the row is deleted.
 */
#include "converter/pages/VideoToDicomPage.h"

#include <shlwapi.h>

#include <algorithm>

#include "converter/app/ConverterGlobals.h"
#include "resources/converter/ConverterRes.h"
#include "converter/app/ConverterResources.h"
#include "converter/app/ConverterSettings.h"
#include "foundation/ui/FileDialog.h"
#include "foundation/DurationText.h"
#include "foundation/Folders.h"
#include "foundation/ui/FolderBrowser.h"
#include "foundation/ShellOpen.h"
#include "imaging/library/ImageLibrary.h"
#include "converter/jobs/WorkFolders.h"

namespace {
// Colour of the one-pixel separator that PaintSeparators draws just above the output list.
const COLORREF kBandBack = RGB(0xE0, 0xE0, 0xE0);
// Redraws the held output list.
const UINT_PTR kListTimer = 4;
// Both the timer period and the least gap OutputListChanged waits between flushes, so either path
// repaints a held list about ten times a second at most.
const UINT kListTimerMs = 100;

// Row pictures of the output list by state; none for a row without one
// (I_IMAGECALLBACK, -1, would ask the page for a picture).
int StateImage(int state) {
  // NONE has no picture, DONE shows picture 1 and FAILED picture 2; LOADING and any unknown state
  // fall to picture 0.
  switch (state) {
    case ITEM_STATE_NONE:
      return I_IMAGENONE;
    case ITEM_STATE_DONE:
      return 1;
    case ITEM_STATE_FAILED:
      return 2;
    default:
      return 0;
  }
}

// NONE and unknown states leave the Status column empty.
LPCTSTR StateText(int state) {
  switch (state) {
    case ITEM_STATE_LOADING:
      return L"Converting";
    case ITEM_STATE_DONE:
      return L"OK";
    case ITEM_STATE_FAILED:
      return L"Failed";
    default:
      return L"";
  }
}

// The child's rectangle in the parent's client coordinates; when the id names no child the
// rectangle is returned as constructed.
CRect ChildRect(HWND parent, int id) {
  CRect r;
  HWND child = ::GetDlgItem(parent, id);
  // Two points convert both corners of the rectangle from screen coordinates.
  if (child) {
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, (LPPOINT)&r, 2);
  }
  return r;
}

// Moves a child in a deferred positioning batch.
void Place(HDWP& dwp, HWND parent, int id, int x, int y, int cx, int cy) {
  // Once DeferWindowPos fails, dwp becomes null and every later Place in the same batch does
  // nothing; a missing child is skipped as well.
  HWND child = ::GetDlgItem(parent, id);
  if (child && dwp) dwp = ::DeferWindowPos(dwp, child, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A quoted argument for the shell.
CString Quoted(LPCTSTR text) { return CString(L"\"") + (text ? text : L"") + L"\""; }
}  // namespace

// ---------------------------------------------------------------------------
// The job's reports and the held list

void CVideoToDicomPage::ShowJobItems(const std::vector<CJobItemReport>& items) {
  // The last row appended in this batch, or -1 when none was.
  int listed = -1;
  for (const CJobItemReport& item : items) {
    // A row's first report lists it; rows are only ever appended during a job.
    if (!item.file.IsEmpty() && item.index == m_list.GetItemCount()) {
      AddOutputItem(item.file);
      listed = item.index;
    }
    // Every report sets its row's state; a report for a row that is not in the list is dropped
    // when SetItemState's LVM_GETITEM fails.
    SetItemState(item.index, item.state);
  }
  // The newest row is shown (a held list shows it when it is next drawn).
  if (listed >= 0) {
    // Kept so that FlushOutputList can scroll to it later.
    m_nShowRow = listed;
    if (!m_bListHeld) m_list.EnsureVisible(listed, FALSE);
  }
  // A held list is flushed here only if 100 ms have passed since the last flush; otherwise the
  // timer catches up.
  OutputListChanged();
}

// Lets the job ask for a folder; on cancel it returns false and path is left unchanged.
bool CVideoToDicomPage::ChooseJobOutput(CString& path) {
  if (!ChooseFolder()) return false;
  path = m_inputs.strOutputFolder;
  return true;
}

// Releasing the hold flushes the list and draws it normally while fn runs its dialog; it is held
// again afterwards only if it was held before.
void CVideoToDicomPage::WithJobDialog(const std::function<void()>& fn) {
  const BOOL held = m_bListHeld;
  if (held) HoldOutputList(FALSE);
  fn();
  if (held) HoldOutputList(TRUE);
}

LRESULT COutputListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Unheld lists and every message other than WM_PAINT pass straight through.
  if (!m_bHeld || message != WM_PAINT) return CReportListCtrl::WindowProc(message, wParam, lParam);
  // Drawing on for this one paint (that marks the whole list), off again after.
  CReportListCtrl::WindowProc(WM_SETREDRAW, TRUE, 0);
  const LRESULT result = CReportListCtrl::WindowProc(message, wParam, lParam);
  CReportListCtrl::WindowProc(WM_SETREDRAW, FALSE, 0);
  return result;
}

void CVideoToDicomPage::HoldOutputList(BOOL hold) {
  // Nothing happens without a window or when the state is unchanged, so the timer is set and
  // killed once per change. The page's flag and the control's flag are kept equal.
  if (!m_list.m_hWnd || hold == m_bListHeld) return;
  m_bListHeld = hold;
  m_list.m_bHeld = hold;
  if (hold) {
    m_list.SetRedraw(FALSE);
    SetTimer(kListTimer, kListTimerMs, nullptr);
  } else {
    KillTimer(kListTimer);
    FlushOutputList();
  }
}

void CVideoToDicomPage::FlushOutputList() {
  // Stamped first, so that OutputListChanged measures from this flush.
  m_dwListShown = ::GetTickCount();
  m_list.SetRedraw(TRUE);
  // Range-checked, because the rows may have been deleted since the row was remembered.
  if (m_nShowRow >= 0 && m_nShowRow < m_list.GetItemCount()) m_list.EnsureVisible(m_nShowRow, FALSE);
  m_list.Invalidate(FALSE);
  // Paints at once rather than waiting for the message queue; redraw is then turned off again if
  // the list is still held.
  m_list.UpdateWindow();
  if (m_bListHeld) m_list.SetRedraw(FALSE);
}

void CVideoToDicomPage::OutputListChanged() {
  // The unsigned subtraction stays right across a GetTickCount wrap. Example: shown at 1000, now
  // 1080 gives 80, under 100, so there is no flush yet.
  if (m_bListHeld && ::GetTickCount() - m_dwListShown >= kListTimerMs) FlushOutputList();
}

void CVideoToDicomPage::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kListTimer) {
    if (m_bListHeld) FlushOutputList();
  } else {
    // Other timers belong to the base page.
    CConvertPage::OnTimer(nIDEvent);
  }
}

// ---------------------------------------------------------------------------
// CVideoToDicomPage

BEGIN_MESSAGE_MAP(CVideoToDicomPage, CConvertPage)
  ON_BN_CLICKED(IDC_CHOOSE_FILE, OnChooseSource)
  ON_BN_CLICKED(IDC_PLAY, OnPlaySource)
  ON_BN_CLICKED(IDC_CHOOSE_FOLDER, OnChooseFolder)
  ON_BN_CLICKED(IDC_OPEN_FOLDER, OnOpenFolder)
  ON_BN_CLICKED(IDC_PART_ONLY, OnRangeSwitch)
  ON_EN_CHANGE(IDC_FILE_NAME, OnSourceChange)
  ON_NOTIFY(LVN_DELETEITEM, IDC_FRAME_LIST, OnListDeleteItem)
  ON_NOTIFY(LVN_GETDISPINFOW, IDC_FRAME_LIST, OnListGetDispInfo)
  ON_NOTIFY(NM_DBLCLK, IDC_FRAME_LIST, OnListDblClk)
  ON_WM_CONTEXTMENU()
  ON_COMMAND(ID_OPEN_DICOM_FILE, OnOpenDicomFile)
  ON_COMMAND(ID_OPEN_DESTINATION_FOLDER, OnOpenDestinationFolder)
  ON_UPDATE_COMMAND_UI(ID_OPEN_DICOM_FILE, OnUpdateSelectionCommand)
  ON_UPDATE_COMMAND_UI(ID_OPEN_DESTINATION_FOLDER, OnUpdateSelectionCommand)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CVideoToDicomPage::CVideoToDicomPage(CWnd* pParentWnd)
    : CConvertPage(IDD_VIDEO_PAGE, pParentWnd), m_comboFolder(PATHMODE_FILES) {}

CVideoToDicomPage::~CVideoToDicomPage() {}

void CVideoToDicomPage::DoDataExchange(CDataExchange* pDX) {
  CConvertPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_END_TIME, m_editEnd);
  DDX_Control(pDX, IDC_START_TIME, m_editStart);
  DDX_Control(pDX, IDC_FRAME_LIST, m_list);
  DDX_Control(pDX, IDC_OUTPUT_FOLDER, m_comboFolder);
  // The folder combo's text is exchanged by hand in both directions, through its own GetText.
  if (pDX->m_bSaveAndValidate)
    m_inputs.strOutputFolder = m_comboFolder.GetText();
  else
    m_comboFolder.SetWindowText(m_inputs.strOutputFolder);
  DDX_Text(pDX, IDC_FILE_NAME, m_inputs.strSourcePath);
  DDX_Check(pDX, IDC_PART_ONLY, m_inputs.bRange);
  DDX_TimeText(pDX, IDC_START_TIME, m_inputs.nStart);
  DDX_TimeText(pDX, IDC_END_TIME, m_inputs.nEnd);
}

BOOL CVideoToDicomPage::OnInitDialog() {
  CConvertPage::OnInitDialog();
  m_wndToolTip.AddTool(GetDlgItem(IDC_CHOOSE_FILE), L"Choose a video file");
  m_wndToolTip.AddTool(GetDlgItem(IDC_PLAY), L"Play this video");

  m_comboFolder.m_nPathMode = PATHMODE_FOLDERS;
  CConverterResources* res = GetConverterResources();
  if (res) m_comboFolder.SetImageList(res->GetImageList(1));
  CConverterSettings* settings = GetConverterSettings();
  if (settings) m_comboFolder.SetHistory(&settings->m_outputFolders, nullptr);

  m_list.ModifyStyle(0, WS_CLIPCHILDREN);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
  if (res) m_list.SetImageList(&res->m_largeImages, LVSIL_SMALL);
  // Column 0's text is supplied on demand as the 1-based row number, in OnListGetDispInfo.
  m_list.InsertColumn(0, L"", LVCFMT_LEFT, 64);
  m_list.InsertColumn(1, L"DICOM", LVCFMT_LEFT, 320);
  m_list.InsertColumn(2, L"Status", LVCFMT_LEFT, 128);

  // The template's own spacing, kept when the page grows or shrinks.
  const CRect edit = ChildRect(m_hWnd, IDC_FILE_NAME);
  const CRect dots = ChildRect(m_hWnd, IDC_CHOOSE_FILE);
  const CRect play = ChildRect(m_hWnd, IDC_PLAY);
  // Example: with the edit at left 7 and right 200, "..." at 204 and 229, and the play button at
  // 233, the margin is 7, the field gap 4 and the button gap 4.
  m_nMargin = edit.left;
  m_nFieldGap = dots.left - edit.right;
  m_nButtonGap = play.left - dots.right;

  // Reads the check box as it stands after the base initialisation.
  EnableRangeControls();
  return TRUE;
}

void CVideoToDicomPage::EnableRangeControls() {
  // The check box is read rather than m_inputs.bRange, so the result does not depend on when
  // UpdateData last ran.
  const BOOL on = ::IsDlgButtonChecked(m_hWnd, IDC_PART_ONLY) == BST_CHECKED;
  for (int id : {IDC_START_LABEL, IDC_START_TIME, IDC_END_LABEL, IDC_END_TIME})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

void CVideoToDicomPage::OnRangeSwitch() { EnableRangeControls(); }

// A path typed or chosen anew is no longer the video that was probed.
void CVideoToDicomPage::OnSourceChange() {
  // With m_strMediaPath empty, StartConversion passes a duration of 0 and no probed path.
  m_mediaInfo.Reset();
  m_strMediaPath.Empty();
}

void CVideoToDicomPage::SetBusy(BOOL busy) {
  if (busy) {
    // A job's rows replace the last job's.
    m_nShowRow = -1;
    // Deleting the rows sends LVN_DELETEITEM for each, which frees its item.
    m_list.DeleteAllItems();
  }
  HoldOutputList(busy);
  CConvertPage::SetBusy(busy);
}

void CVideoToDicomPage::EnableInputs(BOOL enable) {
  for (int id :
       {IDC_FILE_NAME, IDC_CHOOSE_FILE, IDC_PLAY, IDC_PART_ONLY, IDC_OUTPUT_FOLDER, IDC_CHOOSE_FOLDER, IDC_OPEN_FOLDER})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
  // On re-enabling, the range edits follow the check box instead of all turning on.
  if (enable)
    EnableRangeControls();
  else
    for (int id : {IDC_START_LABEL, IDC_START_TIME, IDC_END_LABEL, IDC_END_TIME})
      ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
}

void CVideoToDicomPage::RecalcLayout() {
  if (!m_list.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  const int cx = client.Width(), cy = client.Height();
  // The band takes the bottom m_nBandHeight pixels, and the list ends at its top.
  const int bandTop = cy - m_nBandHeight;
  // 12 is only a size hint for the batch. This function places seven windows itself, and PlaceBand
  // adds its own.
  HDWP dwp = ::BeginDeferWindowPos(12);

  // A path field, "..." and a second button, ending at the right margin.
  auto row = [&](int field, int dots, int button) {
    const CRect f = ChildRect(m_hWnd, field), d = ChildRect(m_hWnd, dots), b = ChildRect(m_hWnd, button);
    // Example: cx 600, margin 7 and button width 75 give bLeft 518; a gap of 4 and "..." width 25
    // give dLeft 489; a field at left 7 gets width 489-4-7 = 478, or 0 on a page too narrow.
    const int bLeft = cx - m_nMargin - b.Width();
    const int dLeft = bLeft - m_nButtonGap - d.Width();
    Place(dwp, m_hWnd, button, bLeft, b.top, b.Width(), b.Height());
    Place(dwp, m_hWnd, dots, dLeft, d.top, d.Width(), d.Height());
    Place(dwp, m_hWnd, field, f.left, f.top, std::max(0, (int)(dLeft - m_nFieldGap - f.left)), f.Height());
  };
  row(IDC_FILE_NAME, IDC_CHOOSE_FILE, IDC_PLAY);
  row(IDC_OUTPUT_FOLDER, IDC_CHOOSE_FOLDER, IDC_OPEN_FOLDER);

  const CRect list = ChildRect(m_hWnd, IDC_FRAME_LIST);
  // The list spans the full width from x 0.
  Place(dwp, m_hWnd, IDC_FRAME_LIST, 0, list.top, cx, std::max(0, (int)(bandTop - list.top)));

  PlaceBand(dwp);
  if (dwp) ::EndDeferWindowPos(dwp);
  // Repaints the whole page, separators included.
  Invalidate();
}

void CVideoToDicomPage::PaintSeparators(CDC* pDC, const CRect& client) {
  if (!m_list.m_hWnd) return;
  const CRect list = ChildRect(m_hWnd, IDC_FRAME_LIST);
  pDC->FillSolidRect(0, list.top - 1, client.right, 1, kBandBack);
}

// ---- choosers and shell commands -------------------------------------------------

void CVideoToDicomPage::OnChooseSource() { ChooseSource(); }

// Returns FALSE only when the file dialog is cancelled. A failed probe still returns TRUE, with
// the path set but m_strMediaPath left empty.
BOOL CVideoToDicomPage::ChooseSource() {
  CString initial;
  GetDlgItemText(IDC_FILE_NAME, initial);
  COCFileDialog dlg(TRUE, nullptr, initial, OFN_HIDEREADONLY, kVideoFileFilter, this);
  dlg.GetOFN().lpstrTitle = L"Choose Source Video File";
  if (dlg.DoModal() != IDOK) return FALSE;
  m_inputs.strSourcePath = dlg.GetPathName();
  SetDlgItemText(IDC_FILE_NAME, m_inputs.strSourcePath);

  CWaitCursor wait;
  CConverterResources* res = GetConverterResources();
  const CString probe = res ? res->m_strProbePath : CString();
  m_mediaInfo.Reset();
  m_strMediaPath.Empty();
  // Without a probe path the probe itself decides the result.
  if (ProbeChosenSource(probe) != JobResult::Done) {
    ShowMessage(L"This is not a valid video file.", MB_ICONEXCLAMATION);
    return TRUE;
  }
  // Records which path m_mediaInfo describes.
  m_strMediaPath = m_inputs.strSourcePath;
  // Microseconds to whole milliseconds, cut toward zero; the edit holds an int.
  const LONGLONG ms = m_mediaInfo.m_nDuration / 1000;
  m_editEnd.SetTime(ms > INT_MAX ? INT_MAX : (int)ms);
  return TRUE;
}

JobResult CVideoToDicomPage::ProbeChosenSource(LPCTSTR probePath) {
  // probe lives on this frame. The loop below is left only once the thread's handle is signalled,
  // that is, once the thread has ended, so probe outlives every use the worker makes of it.
  struct Probe {
    CString path, probe;
    CMediaInfo* info;
    CStopFlag stop{STOP_NONE};
    JobResult result = JobResult::Failed;
  } probe;
  probe.path = m_inputs.strSourcePath;
  probe.probe = probePath;
  probe.info = &m_mediaInfo;
  CWinThread* thread = BeginWorkerThread(
      [](LPVOID param) -> UINT {
        Probe* p = static_cast<Probe*>(param);
        p->result = ProbeVideo(p->path, p->probe, *p->info, &p->stop);
        return 0;
      },
      &probe);
  // The caller has already reset m_mediaInfo, so a thread that fails to start leaves it empty.
  if (!thread) return JobResult::Failed;
  // The window paints and answers what other threads send (an encoder's
  // progress among them) while it waits; clicks and keys wait their turn.
  const DWORD start = ::GetTickCount();
  for (;;) {
    // Wakes at least every 50 ms, and also when a message is sent to this thread or a paint is
    // due.
    if (::MsgWaitForMultipleObjects(1, &thread->m_hThread, FALSE, 50, QS_SENDMESSAGE | QS_PAINT) == WAIT_OBJECT_0)
      break;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) ::DispatchMessageW(&msg);
    // After m_nProbeLimitMs the stop is requested once; the loop keeps waiting for the worker to
    // honour it.
    if (probe.stop == STOP_NONE && ::GetTickCount() - start >= (DWORD)m_nProbeLimitMs) probe.stop = STOP_REQUESTED;
  }
  JoinWorker(thread);
  // A probe that was asked to stop counts as failed even if it returned Done, and its info is
  // discarded.
  if (probe.stop == STOP_NONE && probe.result == JobResult::Done) return JobResult::Done;
  m_mediaInfo.Reset();
  return JobResult::Failed;
}

// Plays whatever the edit holds, whether or not it was probed.
void CVideoToDicomPage::OnPlaySource() {
  CString path;
  GetDlgItemText(IDC_FILE_NAME, path);
  PlayFile(path);
}

void CVideoToDicomPage::OnChooseFolder() { ChooseFolder(); }

BOOL CVideoToDicomPage::ChooseFolder() {
  CFolderBrowser browser(L"Choose a folder to save DICOM files", BIF_STATUSTEXT, this);
  CString initial = m_comboFolder.GetText();
  // Starting folder: the typed text, else the newest history entry, else the Pictures folder.
  if (initial.IsEmpty()) initial = m_comboFolder.GetCount() > 0 ? m_comboFolder.GetItemText(0) : GetPicturesFolder();
  browser.SetInitialFolder(initial);
  if (browser.DoModal() != IDOK) return FALSE;
  m_inputs.strOutputFolder = browser.GetFolderPath();
  // The chosen folder becomes the input and moves to the top of the combo's list.
  m_comboFolder.AddToTop(m_inputs.strOutputFolder, TRUE);
  return TRUE;
}

void CVideoToDicomPage::OnOpenFolder() {
  const CString folder = m_comboFolder.GetText();
  // Quoted, so that a path with spaces reaches Explorer as one argument.
  if (!folder.IsEmpty() && ::PathIsDirectoryW(folder))
    ShellLaunch(m_hWnd, nullptr, L"explorer.exe", Quoted(folder), SW_SHOW);
  else
    ShowMessage(L"Folder doesn't exist.", MB_ICONEXCLAMATION);
}

// ---- output list -----------------------------------------------------------------

int CVideoToDicomPage::AddOutputItem(LPCTSTR path) {
  // The new row owns item through its lParam. OnListDeleteItem frees it with the row, and a failed
  // insert frees it here.
  COutputFileItem* item = new COutputFileItem(path, ITEM_STATE_NONE);
  LVITEMW lvi = {};
  lvi.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  // Appended after the last row.
  lvi.iItem = (int)::SendMessageW(m_list.m_hWnd, LVM_GETITEMCOUNT, 0, 0);
  lvi.pszText = LPSTR_TEXTCALLBACKW;
  lvi.iImage = StateImage(ITEM_STATE_NONE);
  lvi.lParam = (LPARAM)item;
  const int row = (int)::SendMessageW(m_list.m_hWnd, LVM_INSERTITEMW, 0, (LPARAM)&lvi);
  if (row < 0) {
    delete item;
    return -1;
  }
  LVITEMW sub = {};
  sub.iSubItem = 1;
  // Column 1 shows only the file-name part of the path.
  sub.pszText = ::PathFindFileNameW(item->m_strPath);
  ::SendMessageW(m_list.m_hWnd, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&sub);
  return row;
}

void CVideoToDicomPage::SetItemState(int row, int state) {
  // Negative rows, missing rows and rows without an item are ignored. Otherwise the stored state,
  // picture and status text are updated and the row is redrawn.
  if (row < 0) return;
  LVITEMW lvi = {};
  lvi.mask = LVIF_PARAM;
  lvi.iItem = row;
  if (!::SendMessageW(m_list.m_hWnd, LVM_GETITEMW, 0, (LPARAM)&lvi) || !lvi.lParam) return;
  reinterpret_cast<COutputFileItem*>(lvi.lParam)->m_nState = state;

  LVITEMW image = {};
  image.mask = LVIF_IMAGE;
  image.iItem = row;
  image.iImage = StateImage(state);
  ::SendMessageW(m_list.m_hWnd, LVM_SETITEMW, 0, (LPARAM)&image);
  LVITEMW text = {};
  text.iSubItem = 2;
  text.pszText = const_cast<LPWSTR>(StateText(state));
  ::SendMessageW(m_list.m_hWnd, LVM_SETITEMTEXTW, (WPARAM)row, (LPARAM)&text);
  ::SendMessageW(m_list.m_hWnd, LVM_REDRAWITEMS, (WPARAM)row, row);
}

void CVideoToDicomPage::OnListDeleteItem(NMHDR* pNMHDR, LRESULT* pResult) {
  const NMLISTVIEW* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
  // A row with a null lParam makes this delete a no-op.
  delete reinterpret_cast<COutputFileItem*>(nm->lParam);
  *pResult = 0;
}

void CVideoToDicomPage::OnListGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
  NMLVDISPINFOW* info = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
  // Only column 0 is asked for. Example: iItem 0 gives "1"; 16 characters hold any int, and
  // lstrcpynW cuts the text to the given buffer size.
  if (info->item.iSubItem == 0 && (info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
    wchar_t number[16];
    swprintf(number, 16, L"%d", info->item.iItem + 1);
    lstrcpynW(info->item.pszText, number, info->item.cchTextMax);
  }
  *pResult = 0;
}

void CVideoToDicomPage::OnListDblClk(NMHDR*, LRESULT* pResult) {
  // Refused by the command check when no row is selected.
  PostMessage(WM_COMMAND, ID_OPEN_DICOM_FILE, 0);
  *pResult = 0;
}

CString CVideoToDicomPage::GetSelectedPath() const {
  // Only the first selected row counts; with no selection or no item the result is empty.
  const int row = (int)::SendMessageW(m_list.m_hWnd, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
  if (row < 0) return CString();
  LVITEMW lvi = {};
  lvi.mask = LVIF_PARAM;
  lvi.iItem = row;
  if (!::SendMessageW(m_list.m_hWnd, LVM_GETITEMW, 0, (LPARAM)&lvi) || !lvi.lParam) return CString();
  return reinterpret_cast<COutputFileItem*>(lvi.lParam)->m_strPath;
}

void CVideoToDicomPage::OnContextMenu(CWnd* pWnd, CPoint point) {
  // Only the output list has a menu.
  if (!pWnd || pWnd->m_hWnd != m_list.m_hWnd) return;
  // (-1, -1) comes from the keyboard: the menu opens under the selected row, or near the list's
  // top-left corner without one.
  if (point.x == -1 && point.y == -1) {
    const int row = (int)::SendMessageW(m_list.m_hWnd, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    CRect r(0, 0, 0, 0);
    if (row >= 0) {
      // LVM_GETITEMRECT takes the kind of rectangle wanted in left.
      r.left = LVIR_BOUNDS;
      ::SendMessageW(m_list.m_hWnd, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
      point = CPoint(r.left, r.bottom);
    } else {
      point = CPoint(0, 32);
    }
    ::ClientToScreen(m_list.m_hWnd, &point);
  }
  CMenu menu;
  if (!menu.LoadMenu(IDR_OUTPUT_MENU)) return;
  CMenu* popup = menu.GetSubMenu(0);
  // The menu's commands are routed to this page.
  if (popup) popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CVideoToDicomPage::OnOpenDicomFile() {
  const CString path = GetSelectedPath();
  if (!path.IsEmpty()) OpenInViewer(path);
}

void CVideoToDicomPage::OnOpenDestinationFolder() { ShowInExplorer(GetSelectedPath()); }

void CVideoToDicomPage::OnUpdateSelectionCommand(CCmdUI* pCmdUI) {
  // Both list commands are enabled only while some row is selected.
  pCmdUI->Enable(::SendMessageW(m_list.m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0) > 0);
}

// ---- the conversion ---------------------------------------------------------------

int CVideoToDicomPage::StartConversion() {
  // Returns -1 while a worker runs or when any check fails; otherwise it returns StartWorker's
  // result.
  if (m_pWorkerThread) return -1;
  if (!UpdateData(TRUE)) return -1;
  if (m_inputs.strSourcePath.IsEmpty()) {
    ShowMessage(L"Please choose the source video file first.", MB_ICONEXCLAMATION);
    return -1;
  }
  // A directory is refused like a missing file.
  if (!::PathFileExistsW(m_inputs.strSourcePath) || ::PathIsDirectoryW(m_inputs.strSourcePath)) {
    CString text;
    text.Format(L"The source video file doesn't exist:\n%s\n\nPlease choose the source video file.",
                (LPCTSTR)m_inputs.strSourcePath);
    ShowMessage(text, MB_ICONEXCLAMATION);
    return -1;
  }
  if (IsStretchBackwards(m_inputs.bRange, m_inputs.nStart, m_inputs.nEnd)) {
    CString text;
    text.Format(L"The start time (%s) must be before the end time (%s).\n\nPlease change the start or end time.",
                (LPCTSTR)FormatDurationPadded(m_inputs.nStart, DURATION_CLOCK, DURATION_WITH_MS, DURATION_ALWAYS_HOURS),
                (LPCTSTR)FormatDurationPadded(m_inputs.nEnd, DURATION_CLOCK, DURATION_WITH_MS, DURATION_ALWAYS_HOURS));
    ShowMessage(text, MB_ICONEXCLAMATION);
    // Focus moves to the start time with its text selected, ready to retype.
    m_editStart.SetFocus();
    m_editStart.SetSel(0, -1);
    return -1;
  }
  // The job reads nothing of the page from here on.
  m_inputs.nDuration = m_strMediaPath.IsEmpty() ? 0 : m_mediaInfo.m_nDuration;
  m_inputs.strProbedPath = m_strMediaPath;
  if (CConverterResources* res = GetConverterResources()) {
    m_inputs.strEncoderPath = res->m_strEncoderPath;
    m_inputs.strPresetsFolder = res->m_strPresetsFolder;
    m_inputs.strProbePath = res->m_strProbePath;
  }
  m_inputs.hCallbackWnd = m_hWnd;
  m_inputs.pLibrary = GetConverterImageLibrary();
  // A fresh job gets its own copy of the inputs each run, so later edits on the page do not reach
  // it.
  m_job.reset(new CVideoToDicomJob(GetJobReport(), m_nStopFlag));
  m_job->m_in = m_inputs;
  return StartWorker();
}

// Uses the job made by StartConversion, so m_job must be set.
JobResult CVideoToDicomPage::RunConversion() { return m_job->Run(); }

void CVideoToDicomPage::OnJobFinished(JobResult result) {
  // Only a successful run records its source and folder in the settings' history; the job is freed
  // in every case.
  if (result == JobResult::Done) {
    if (CConverterSettings* settings = GetConverterSettings()) {
      settings->m_inputFiles.Add(m_job->m_in.strSourcePath);
      settings->m_outputFolders.Add(m_job->m_in.strOutputFolder);
    }
  }
  m_job.reset();
}
