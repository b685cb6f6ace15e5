/*
 * Loads image files and folders as frames of a strip. Each path is decoded into raster images,
 * through the image library when it can read the file and directly otherwise, and each image
 * becomes a CFrameItem handed in order to the target's PutFrame. LoadPaths separates plain files
 * from folders, and ScanFolder lists a folder, sorts it by name, puts one DICOM series into slice
 * order and goes down into subfolders. Decoding and header reading run on std::async tasks, but
 * delivery stays on the calling thread in path order. m_tally counts tried and failed files and
 * folders, and the target's StopRequested is checked between files.
 */
#include "converter/jobs/SeriesLoading.h"

#include <shlwapi.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/FileFilter.h"
#include "foundation/Folders.h"
#include "foundation/FileSystem.h"
#include "imaging/library/ImageLibrary.h"
#include "afxfile.h"

// Three forms of one extension set: a dialog filter with descriptions, one pattern per choice
// separated by '|', and a single list for drops. Any other kind gives an empty string.
CString GetSeriesFileFilter(int kind) {
  switch (kind) {
    case SERIES_FILTER_ADD_FILES:
      return L"DICOM Images (*.dcm;*.dicom)|*.dcm;*.dicom|Common Images (*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff)|"
             L"*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff|All Files (*.*)|*.*||";
    case SERIES_FILTER_FOLDER_CHOICES:
      return L"*.dcm;*.dicom|*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff|*.*";
    case SERIES_FILTER_DROP_PATTERN:
      return L"*.dcm;*.dicom;*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff";
    default:
      return CString();
  }
}

namespace {
CString FileNamePart(LPCTSTR path) { return ::PathFindFileNameW(path); }
}  // namespace

// A position of -1 is passed through for appending. A non-negative position moves up by one per
// frame, so InsertSource at 3 with three frames puts them at 3, 4 and 5.
bool CSeriesLoader::Put(LPCTSTR source, int frameIndex, CRasterImage& image, int& position) {
  std::shared_ptr<CFrameItem> item = std::make_shared<CFrameItem>();
  item->m_sourcePath = source;
  item->m_frameIndex = frameIndex;
  item->m_image.TakeOver(image);
  m_pTarget->PutFrame(std::move(item), position);
  if (position >= 0) ++position;
  return true;
}

// The result is never null; when decoding fails, its image list is empty. The library route
// converts the file to temporary output, which is one file per frame (indexed by result) or the
// single temp file (index -1).
std::unique_ptr<CDecodedSource> CSeriesLoader::Decode(CImageLibraryLoader* library, LPCTSTR path) {
  std::unique_ptr<CDecodedSource> out(new CDecodedSource);
  auto take = [&](CRasterImage& image, int index) {
    CRasterImage* kept = new CRasterImage;
    kept->TakeOver(image);
    out->images.emplace_back(kept, index);
  };
  if (library && library->IsLoaded() && library->CanReadFile(path)) {
    CString temp = CreateTempFileName();
    CTempFileGuard guard(temp, 1);
    CImageConvertRequest request;
    request.AddInput(path, 0, -1);
    request.SetOutputPath(temp);
    request.m_nOutputFormat = 1010;
    // When the conversion fails, an empty result is returned, which Deliver counts as a failed
    // file.
    if (temp.IsEmpty() || library->ConvertFiles(request) != 0) return out;
    if (request.m_results.GetSize() > 0) {
      for (INT_PTR i = 0; i < request.m_results.GetSize(); ++i) {
        CString file;
        file.Format(L"%s\\%s", (LPCTSTR)request.m_strOutputFolder, (LPCTSTR)request.m_results[i]->m_strFileName);
        CRasterImage image;
        if (::PathFileExistsW(file) && image.Load(file, 0)) take(image, (int)i);
      }
      // The per-frame output files are deleted once loaded, and the guard removes the temp file.
      request.DeleteOutputFiles();
    } else {
      CRasterImage image;
      if (image.Load(temp, 0)) take(image, -1);
    }
  } else {
    CRasterImage image;
    if (image.Load(path, 0)) take(image, -1);
  }
  return out;
}

CDecodedSource::~CDecodedSource() {
  // Each image pointer the source holds is deleted here.
  for (auto& p : images) delete p.first;
}

int CSeriesLoader::Deliver(LPCTSTR path, CDecodedSource& decoded, int position, bool withStatus) {
  int added = 0;
  for (auto& p : decoded.images) {
    Put(path, p.second, *p.first, position);
    ++added;
  }
  ++m_tally.tried;
  // Only the first failing file's name is kept, because failed++ yields 0 only once.
  if (added == 0 && m_tally.failed++ == 0) m_tally.firstFailed = FileNamePart(path);
  if (added > 0) {
    // The target is told once per source that produced frames.
    m_pTarget->FramesAdded();
    if (withStatus) {
      CString text;
      text.Format(L"Loaded %s.", (LPCTSTR)FileNamePart(path));
      m_pTarget->ShowLoadStatus(text);
    }
  }
  return added;
}

int CSeriesLoader::ReadFrames(LPCTSTR path, int position, bool withStatus) {
  // InsertSource passes false, so it shows neither the loading nor the loaded text.
  if (withStatus) ShowLoading(path);
  std::unique_ptr<CDecodedSource> decoded = Decode(m_pLibrary, path);
  return Deliver(path, *decoded, position, withStatus);
}

void CSeriesLoader::ShowLoading(LPCTSTR path) {
  CString text;
  text.Format(L"Loading %s ...", (LPCTSTR)FileNamePart(path));
  m_pTarget->ShowLoadStatus(text);
}

int CSeriesLoader::LoadFiles(const std::vector<CString>& paths) {
  // Files are decoded a few at a time ahead of the one being delivered; they
  // are delivered one by one in their order, as LoadSource would.
  const size_t workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  const size_t window = workers * 2;
  std::vector<std::future<std::unique_ptr<CDecodedSource>>> pending(paths.size());
  size_t next = 0;
  auto launch = [&](size_t upTo) {
    for (; next < paths.size() && next < upTo; ++next) {
      CString path = paths[next];
      CImageLibraryLoader* library = m_pLibrary;
      // Each task gets its own copies of the path and library pointer, not the loop's state.
      pending[next] = std::async(std::launch::async, [library, path] { return Decode(library, path); });
    }
  };
  int added = 0;
  size_t i = 0;
  for (; i < paths.size(); ++i) {
    // The stop is checked before each delivery; tasks that were already started are waited for
    // below.
    if (m_pTarget->StopRequested()) break;
    launch(i + window);
    ShowLoading(paths[i]);
    std::unique_ptr<CDecodedSource> decoded = pending[i].get();
    added += Deliver(paths[i], *decoded, -1, true);
  }
  // What was started and not delivered is waited for and dropped.
  for (; i < next; ++i)
    if (pending[i].valid()) pending[i].get();
  return added;
}

// Plain files are gathered and loaded as a batch before each folder, keeping their order: for
// a.dcm, F, b.dcm, a is loaded, then F is scanned, then b.
int CSeriesLoader::LoadPaths(const CStringArray& paths, LPCTSTR pattern, int subfolders) {
  m_tally.pattern = pattern ? pattern : L"";
  int added = 0;
  std::vector<CString> files;
  for (INT_PTR i = 0; i < paths.GetSize() && !m_pTarget->StopRequested(); ++i) {
    if (!::PathIsDirectoryW(paths[i])) {
      files.push_back(paths[i]);
      continue;
    }
    added += LoadFiles(files);
    files.clear();
    // The first folder's path is kept and every folder is counted.
    if (m_tally.folders++ == 0) m_tally.firstFolder = paths[i];
    if (!m_pTarget->StopRequested()) added += ScanFolder(paths[i], pattern, subfolders);
  }
  if (!m_pTarget->StopRequested()) added += LoadFiles(files);
  return added;
}

int CSeriesLoader::LoadSource(LPCTSTR path) { return ReadFrames(path, -1, true); }

int CSeriesLoader::InsertSource(int position, LPCTSTR path) {
  // A negative position inserts at the front.
  return ReadFrames(path, position < 0 ? 0 : position, false);
}

int CSeriesLoader::ScanFolder(LPCTSTR folder, LPCTSTR pattern, int subfolders) {
  CFileFilter filter;
  filter.SetPatterns(pattern, nullptr, 0);
  struct Entry {
    CString name, path;
    bool folder;
    bool link;  // a junction or symbolic link to a folder
  };
  std::vector<Entry> entries;
  CFileFind find;
  CString wildcard;
  // The wildcard lists every entry. Dots are skipped, and the reparse-point attribute marks links.
  wildcard.Format(L"%s\\*", folder);
  BOOL more = find.FindFile(wildcard);
  while (more) {
    more = find.FindNextFile();
    if (find.IsDots()) continue;
    entries.push_back({find.GetFileName(), find.GetFilePath(), find.IsDirectory() != FALSE,
                       find.MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT) != FALSE});
  }
  find.Close();
  // The order a Windows file system lists names in, whatever the disk gives.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return ::CompareStringOrdinal(a.name, -1, b.name, -1, TRUE) == CSTR_LESS_THAN;
  });
  int added = 0;
  std::vector<CString> files;
  // One series with positions: its slices first, in their order.
  std::vector<CString> matching;
  for (const Entry& e : entries)
    if (!e.folder && filter.Match(e.name)) matching.push_back(e.path);
  std::vector<CString> ordered = InSliceOrder(matching);
  // Only a changed order counts as a series. Its files are loaded first, and the loop below then
  // skips every file entry; an unchanged list loads in name order, mixed with the folders.
  const bool series = ordered != matching;
  if (series) {
    added += LoadFiles(ordered);
    if (m_pTarget->StopRequested()) return added;
  }
  for (const Entry& e : entries) {
    if (m_pTarget->StopRequested()) break;
    if (series && !e.folder) continue;
    if (e.folder) {
      // Files listed before a subfolder are flushed first, so name order holds across files and
      // folders.
      added += LoadFiles(files);
      files.clear();
      // Links are not followed: one back to a parent would repeat files without end.
      if (subfolders && !e.link) added += ScanFolder(e.path, pattern, subfolders);
    } else if (filter.Match(e.name)) {
      files.push_back(e.path);
    }
  }
  if (!m_pTarget->StopRequested()) added += LoadFiles(files);
  return added;
}

CSliceHeader CSeriesLoader::ReadSliceHeader(CImageLibraryLoader* library, LPCTSTR path) {
  CSliceHeader h;
  CImageFileInfo info;
  info.m_nFlags = QF_FILEINFO_TAGS;
  // Only DICOM images (kind 1) of one frame.
  if (!library || !library->IsLoaded() || library->ReadFileInfo(path, info) != 0 || info.m_nInfo[0] != 1 ||
      info.m_nInfo[4] != 1)
    return h;
  h.dicom = true;
  CString position, orientation;
  for (INT_PTR i = 0; i < info.m_tags.GetSize(); ++i) {
    const CTagNode* node = info.m_tags.GetNode(i);
    // Only group 0x0020 elements are used, trimmed, to fill series, instance, position and
    // orientation.
    if (node->m_wGroup != 0x0020) continue;
    CString value = node->m_strValue;
    value.Trim();
    switch (node->m_wElement) {
      case 0x000E:
        h.series = value;
        break;
      case 0x0013: {
        double n = 0;
        // The instance is kept only when it parses and lies within ±2e9, so the int cast cannot
        // overflow.
        h.hasInstance = ParseDecimalList(value, &n, 1) && n > -2e9 && n < 2e9;
        h.instance = h.hasInstance ? (int)n : 0;
        break;
      }
      case 0x0032:
        position = value;
        break;
      case 0x0037:
        orientation = value;
        break;
    }
  }
  // A position counts only when 3 position values and 6 orientation values both parse.
  h.hasPosition = ParseDecimalList(position, h.position, 3) && ParseDecimalList(orientation, h.orientation, 6);
  return h;
}

std::vector<CString> CSeriesLoader::InSliceOrder(const std::vector<CString>& paths) {
  // Fewer than two files, or no loaded library, returns the list unchanged.
  if (paths.size() < 2 || !m_pLibrary || !m_pLibrary->IsLoaded()) return paths;
  // Headers read a few at a time; the first file that is no slice with a
  // position ends the reading, since then nothing is reordered.
  const size_t batch = std::max(1u, std::min(4u, std::thread::hardware_concurrency())) * 2;
  std::vector<CSliceHeader> headers;
  std::vector<CString> names;
  for (size_t at = 0; at < paths.size(); at += batch) {
    if (m_pTarget->StopRequested()) return paths;
    std::vector<std::future<CSliceHeader>> reads;
    for (size_t i = at; i < paths.size() && i < at + batch; ++i) {
      CImageLibraryLoader* library = m_pLibrary;
      const CString path = paths[i];
      reads.push_back(std::async(std::launch::async, [library, path] { return ReadSliceHeader(library, path); }));
    }
    bool usable = true;
    for (auto& r : reads) {
      headers.push_back(r.get());
      // Every header must be DICOM, have a position and share the first one's series; otherwise
      // the list is returned unchanged.
      usable =
          usable && headers.back().dicom && headers.back().hasPosition && headers.back().series == headers[0].series;
    }
    if (!usable) return paths;
  }
  for (const CString& p : paths) names.push_back(FileNamePart(p));
  const std::vector<size_t> order = OrderSeriesSlices(headers, names);
  // An empty order from OrderSeriesSlices leaves the list unchanged.
  if (order.empty()) return paths;
  std::vector<CString> ordered;
  // The order holds indexes into paths.
  for (size_t k : order) ordered.push_back(paths[k]);
  return ordered;
}
