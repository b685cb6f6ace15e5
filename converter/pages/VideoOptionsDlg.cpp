/*
 * Carries values between the page's chosen settings and the Video Options dialog, and runs that
 * dialog's greying and size check. Frame rates are kept as numerator/denominator pairs with
 * display text, and FindFrameRate maps a pair back to its row. PrepareVideoOptions fills the
 * dialog from a format row, earlier choices and the first image's size. TakeVideoOptions writes
 * the dialog back into the caller's choices, leaving untouched any field the format does not let
 * the user edit. A width, height, numerator or denominator of 0 means nothing chosen.
 */
#include "converter/pages/VideoOptionsDlg.h"

#include "converter/jobs/VideoFormats.h"
#include "resources/converter/ConverterRes.h"

// Fractions keep non-integer rates exact: 29.97 is 30000/1001. TakeVideoOptions reads the combo
// box's index as a row of this table.
const FrameRateEntry FrameRateTable[FRAME_RATE_COUNT] = {
    {L"0.1", 1, 10},
    {L"0.2", 1, 5},
    {L"0.5", 1, 2},
    {L"1", 1, 1},
    {L"2", 2, 1},
    {L"3", 3, 1},
    {L"4", 4, 1},
    {L"5", 5, 1},
    {L"6", 6, 1},
    {L"7", 7, 1},
    {L"8", 8, 1},
    {L"9", 9, 1},
    {L"10", 10, 1},
    {L"12", 12, 1},
    {L"15", 15, 1},
    {L"20", 20, 1},
    {L"23.976", 24000, 1001},
    {L"24", 24, 1},
    {L"25", 25, 1},
    {L"29.97", 30000, 1001},
    {L"30", 30, 1},
    {L"50", 50, 1},
    {L"60", 60, 1},
};

// Both parts must match exactly, so 60/2 does not find the 30/1 row; the result is -1 when no row
// matches.
int FindFrameRate(int num, int den) {
  for (int i = 0; i < FRAME_RATE_COUNT; ++i)
    if (FrameRateTable[i].nNum == num && FrameRateTable[i].nDen == den) return i;
  return -1;
}

BEGIN_MESSAGE_MAP(CVideoOptionsDlg, CDialog)
  ON_BN_CLICKED(IDC_SAME_SIZE, OnSameAsFirstImage)
END_MESSAGE_MAP()

CVideoOptionsDlg::CVideoOptionsDlg(CWnd* pParent) : CDialog(IDD_VIDEO_OPTIONS, pParent) {}

void CVideoOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_VIDEO_HEIGHT, m_nHeight);
  DDX_Text(pDX, IDC_VIDEO_WIDTH, m_nWidth);
  DDX_Check(pDX, IDC_SAME_SIZE, m_bSameAsFirstImage);
  DDX_CBIndex(pDX, IDC_FRAME_RATE, m_nRateIndex);
}

BOOL CVideoOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // CDialog::OnInitDialog has already put m_bSameAsFirstImage into the check box, so this greys
  // the size fields when it is checked.
  if (m_bSizeEditable) {
    OnSameAsFirstImage();
  } else {
    for (int id : {IDC_SIZE_LABEL, IDC_SAME_SIZE, IDC_VIDEO_WIDTH, IDC_VIDEO_HEIGHT, IDC_TIMES_LABEL, IDC_SIZE_HINT})
      GetDlgItem(id)->EnableWindow(FALSE);
  }
  if (!m_bRateEditable)
    for (int id : {IDC_RATE_LABEL, IDC_FRAME_RATE, IDC_FPS_LABEL}) GetDlgItem(id)->EnableWindow(FALSE);
  return TRUE;
}

void CVideoOptionsDlg::OnOK() {
  // Fails, and leaves the dialog open, when a size field does not hold a number.
  if (!UpdateData(TRUE)) return;
  // 0 or less on either side chooses no size: the format's or the first image's.
  if (m_pFormat && m_bSizeEditable && !m_bSameAsFirstImage && m_nWidth > 0 && m_nHeight > 0) {
    const CString refused = CheckFrameSize(*m_pFormat, m_nWidth, m_nHeight);
    // An empty text means the format accepts the size.
    if (!refused.IsEmpty()) {
      AfxMessageBox(refused, MB_ICONEXCLAMATION);
      CEdit* width = static_cast<CEdit*>(GetDlgItem(IDC_VIDEO_WIDTH));
      width->SetFocus();
      width->SetSel(0, -1);
      return;
    }
  }
  EndDialog(IDOK);
}

void CVideoOptionsDlg::OnSameAsFirstImage() {
  // Read from the control, not the member, because a click arrives without UpdateData.
  m_bSameAsFirstImage = IsDlgButtonChecked(IDC_SAME_SIZE) ? 1 : 0;
  const BOOL on = !m_bSameAsFirstImage;
  for (int id : {IDC_VIDEO_WIDTH, IDC_VIDEO_HEIGHT, IDC_TIMES_LABEL, IDC_SIZE_HINT}) GetDlgItem(id)->EnableWindow(on);
}

#include "converter/jobs/VideoFormats.h"

void PrepareVideoOptions(CVideoOptionsDlg& dlg, const VideoFormatEntry& row, int chosenWidth, int chosenHeight,
                         int chosenRateNum, int chosenRateDen, int firstWidth, int firstHeight) {
  int w = row.nWidth, h = row.nHeight;
  // A size chosen under another format does not apply where none may be chosen.
  if (chosenWidth != 0 && chosenHeight != 0 && (row.dwFlags & FORMAT_SIZE_EDITABLE)) {
    w = chosenWidth;
    h = chosenHeight;
  }
  // Still no size, as with a 0x0 row and nothing chosen: use the first image's.
  if (w == 0 || h == 0) {
    w = firstWidth;
    h = firstHeight;
  }
  int num = chosenRateNum, den = chosenRateDen;
  if (num == 0 || den == 0) {
    num = row.nRateNum;
    den = row.nRateDen;
  }
  int index = FindFrameRate(num, den);
  dlg.m_pFormat = &row;
  dlg.m_bSizeEditable = (row.dwFlags & FORMAT_SIZE_EDITABLE) ? 1 : 0;
  dlg.m_bRateEditable = (row.dwFlags & FORMAT_RATE_EDITABLE) ? 1 : 0;
  // Checked whenever the size equals the first image's, even if typed in.
  dlg.m_bSameAsFirstImage = (w == firstWidth && h == firstHeight) ? 1 : 0;
  dlg.m_nWidth = w;
  dlg.m_nHeight = h;
  // A rate missing from the table shows the default row.
  dlg.m_nRateIndex = index >= 0 ? index : FRAME_RATE_DEFAULT_INDEX;
}

void TakeVideoOptions(const CVideoOptionsDlg& dlg, int& chosenWidth, int& chosenHeight, int& chosenRateNum,
                      int& chosenRateDen) {
  // Greyed fields show the format's own values: nothing chosen there.
  if (!dlg.m_bSizeEditable) {
  } else if (dlg.m_bSameAsFirstImage) {
    chosenWidth = chosenHeight = 0;
  } else {
    // A negative size becomes 0, which counts as nothing chosen.
    chosenWidth = dlg.m_nWidth < 0 ? 0 : dlg.m_nWidth;
    chosenHeight = dlg.m_nHeight < 0 ? 0 : dlg.m_nHeight;
  }
  // An index outside the table, such as -1 with no selection, clears the chosen rate.
  if (!dlg.m_bRateEditable) {
  } else if (dlg.m_nRateIndex >= 0 && dlg.m_nRateIndex < FRAME_RATE_COUNT) {
    chosenRateNum = FrameRateTable[dlg.m_nRateIndex].nNum;
    chosenRateDen = FrameRateTable[dlg.m_nRateIndex].nDen;
  } else {
    chosenRateNum = chosenRateDen = 0;
  }
}
