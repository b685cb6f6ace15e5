/*
 * Turns a list of frames into one video file. Run creates a temporary work folder that a guard
 * deletes, and ConvertFrames asks for the output file through the report. WriteVideo then checks
 * for overwriting, creates the output folder and picks the size and rate. SaveFrames writes each
 * frame as a numbered BMP, and EncodeVideo runs the encoder over that numbered pattern. The stop
 * flag is checked between frames and also passed to the encoder; each step returns Done, Canceled
 * or Failed, and WriteVideo sets the final status text.
 */
#include "converter/jobs/SeriesConversion.h"

#include <shlwapi.h>

#include "converter/jobs/WorkFolders.h"
#include "foundation/FileSystem.h"

JobResult CSeriesJob::Run() {
  JobResult result;
  {
    CString folder = CreateTempWorkFolder();
    // An empty folder name disables the guard, and WriteVideo then fails because m_strWorkFolder
    // is empty.
    CWorkFolderGuard guard(folder, !folder.IsEmpty());
    result = ConvertFrames(folder);
  }
  // Convert comes back once the frame files are gone too.
  m_report.Busy(false);
  return result;
}

JobResult CSeriesJob::ConvertFrames(LPCTSTR workFolder) {
  m_strWorkFolder = workFolder;
  // A cancelled Save dialog cancels the conversion: a name typed into the
  // box may be bare, and nothing is written anywhere the user did not choose.
  if (!m_report.ChooseOutput(m_strOutputPath)) {
    m_report.Status(kStatusCanceled, STATUS_NORMAL);
    return JobResult::Canceled;
  }
  return WriteVideo();
}

JobResult CSeriesJob::SaveFrames() {
  const int count = (int)m_frames.size();
  for (int d = 0; d < count; ++d) {
    // The stop is checked before each frame, so later frames keep whatever state they had.
    if (IsStopped()) return JobResult::Canceled;
    m_report.ItemState(d, FRAMEITEM_STATE_WRITING);
    CString text;
    text.Format(L"Preparing frame %d ...", d + 1);
    m_report.Status(text, STATUS_NORMAL);
    CString file;
    // Indexes start at 0: with folder C:\T, frame 4 becomes C:\T\I0000004.bmp, which is the
    // pattern handed to the encoder.
    file.Format(L"%s\\I%07d.bmp", (LPCTSTR)m_strWorkFolder, d);
    // A missing frame fails just like a file that cannot be saved.
    if (!m_frames[d] || !m_frames[d]->m_image.Save(file, 1)) {
      m_report.ItemState(d, FRAMEITEM_STATE_FAILED);
      return JobResult::Failed;
    }
    m_report.ItemState(d, FRAMEITEM_STATE_WRITTEN);
    m_report.Progress(d + 1);
  }
  // A stop that arrives after the last frame still gives Canceled.
  return IsStopped() ? JobResult::Canceled : JobResult::Done;
}

JobResult CSeriesJob::EncodeVideo(LPCTSTR framePattern, const VideoFormatEntry& row, int width, int height, int rateNum,
                                  int rateDen) {
  CString text;
  text.Format(L"Generating \"%s\" ...", ::PathFindFileNameW(m_strOutputPath));
  m_report.Status(text, STATUS_NORMAL);
  m_report.Progress(0);
  CEncoderTool encoder;
  // A start failure leaves m_strFailureReason empty, so the plain failed status is shown.
  if (encoder.InitWithSink(m_strEncoderPath, m_strPresetsFolder, m_hCallbackWnd, &m_sink) != 0)
    return JobResult::Failed;
  int result = encoder.TranscodeSegment(framePattern, rateNum, rateDen, m_strOutputPath, row.pszContainer,
                                        row.pszVideoCodec, width, height, 1, -1, &m_stop);
  if (result == 0) return JobResult::Done;
  // A failure while the stop is set counts as a cancel, not as a failure.
  if (IsStopped()) return JobResult::Canceled;
  m_strFailureReason = ToolFailureReason(encoder.m_strErrorOutput, PathBaseNameOf(m_strEncoderPath));
  return JobResult::Failed;
}

JobResult CSeriesJob::WriteVideo() {
  // With no output path, the job fails at once and sets no status.
  if (m_strOutputPath.IsEmpty()) return JobResult::Failed;
  int overwriteMode = OVERWRITE_ASK;
  // A refusal at the overwrite prompt cancels the job.
  if (!m_report.ConfirmOverwrite(m_strOutputPath, overwriteMode, false)) {
    m_report.Status(kStatusCanceled, STATUS_NORMAL);
    return JobResult::Canceled;
  }
  // A bare name goes to the current folder, which exists.
  CString folder = GetParentFolder(m_strOutputPath);
  if (!folder.IsEmpty()) {
    CreateFolderTree(folder);
    // The result of CreateFolderTree is not used; only the folder's existence afterwards decides.
    if (!::PathFileExistsW(folder)) {
      CString text;
      text.Format(L"Failed to create folder:\n%s", (LPCTSTR)folder);
      m_report.Message(text);
      return JobResult::Failed;
    }
  }
  const VideoFormatEntry* row = GetVideoFormat(m_nFormatIndex);
  if (!row || m_strWorkFolder.IsEmpty()) {
    m_report.Status(kStatusFailed, STATUS_FAILED);
    return JobResult::Failed;
  }
  int width = 0, height = 0, rateNum = 0, rateDen = 0;
  // The chosen values (0 meaning not chosen) and the format row give the final width, height and
  // rate.
  ChooseFrameSizeAndRate(*row, m_nChosenWidth, m_nChosenHeight, m_nChosenRateNum, m_nChosenRateDen, width, height,
                         rateNum, rateDen);
  // The range is the frame count. EncodeVideo resets the bar to 0, and the encoder's frame count
  // then moves it again.
  m_report.ProgressRange((LONGLONG)m_frames.size());
  m_report.Progress(0);
  m_report.Busy(true);

  JobResult result = SaveFrames();
  if (result == JobResult::Done) {
    m_report.Status(L"Prepared.", STATUS_NORMAL);
    // The encoder reads '%' as the start of a number: one in the folder is doubled.
    CString work = m_strWorkFolder;
    // Example: the folder C:\a%b becomes C:\a%%b, which gives the pattern C:\a%%b\I%07d.bmp.
    work.Replace(L"%", L"%%");
    result = EncodeVideo(work + L"\\I%07d.bmp", *row, width, height, rateNum, rateDen);
  }
  if (result == JobResult::Done)
    m_report.Status(kStatusCompleted, STATUS_NORMAL);
  else if (result == JobResult::Canceled)
    m_report.Status(kStatusCanceled, STATUS_NORMAL);
  else if (m_strFailureReason.IsEmpty())
    m_report.Status(kStatusFailed, STATUS_FAILED);
  else
    m_report.Status(L"Failed: " + m_strFailureReason, STATUS_FAILED);
  return result;
}
