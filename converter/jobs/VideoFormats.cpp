/*
 * Holds the output-format table and the rules derived from one row: the frame size and rate a
 * conversion uses, the sizes the row's encoder takes along with a message naming the largest ones,
 * and what the Save dialog proposes. A combo-box index becomes a row through GetVideoFormat, and
 * that row is passed to the other functions. The path helpers split at either slash but join with
 * a backslash.
 */
#include "converter/jobs/VideoFormats.h"

#include <algorithm>
#include <climits>

// Row i belongs to item i of the format combo box.
const VideoFormatEntry VideoFormatTable[VIDEO_FORMAT_COUNT] = {
    {L".mp4", L"mp4", L"libx264", 0, 0, 0, 0, 0, 3},     {L".mp4", L"mp4", L"mpeg4", 0, 0, 0, 0, 0, 3},
    {L".flv", L"flv", L"flv", 0, 0, 0, 0, 0, 3},         {L".avi", L"avi", L"huffyuv", 0, 0, 0, 0, 0, 3},
    {L".mov", L"mov", L"libx264", 0, 0, 0, 0, 0, 3},     {L".wmv", L"asf", L"wmv2", 0, 0, 0, 0, 0, 3},
    {L".mpg", L"mpeg", L"mpeg2video", 0, 0, 0, 0, 0, 3}, {L".mpg", L"mpeg", L"mpeg1video", 0, 0, 0, 0, 0, 3},
    {L".3gp", L"3gp", L"h263", 352, 288, 0, 0, 0, 2},    {L".vob", L"dvd", L"mpeg2video", 0, 0, 0, 0, 0, 3},
    {L".mpg", L"vcd", L"mpeg1video", 0, 0, 0, 0, 0, 3},
};

void ChooseFrameSizeAndRate(const VideoFormatEntry& row, int chosenWidth, int chosenHeight, int chosenRateNum,
                            int chosenRateDen, int& width, int& height, int& rateNum, int& rateDen) {
  // A size or rate chosen under another format counts only where it may be chosen.
  if (chosenWidth != 0 && chosenHeight != 0 && (row.dwFlags & FORMAT_SIZE_EDITABLE)) {
    width = chosenWidth;
    height = chosenHeight;
  } else {
    // A row without a fixed size gives 0 x 0 here; only the .3gp row fixes one, 352 x 288, and it
    // alone does not let the size be chosen.
    width = row.nWidth;
    height = row.nHeight;
  }
  if (chosenRateNum != 0 && chosenRateDen != 0 && (row.dwFlags & FORMAT_RATE_EDITABLE)) {
    rateNum = chosenRateNum;
    rateDen = chosenRateDen;
  } else {
    rateNum = row.nRateNum;
    rateDen = row.nRateDen;
  }
  // Every row's own rate is 0/0, so a conversion without a chosen rate ends up at 10/1.
  if (rateNum == 0 || rateDen == 0) {
    rateNum = 10;
    rateDen = 1;
  }
  // The codec is matched without regard to case; 15/1 becomes 20/1, while 24000/1001 (about 23.98)
  // stays.
  if (CString(row.pszVideoCodec).CompareNoCase(L"mpeg1video") == 0 && (double)rateNum / (double)rateDen < 20.0) {
    rateNum = 20;
    rateDen = 1;
  }
}

FrameSizeLimits GetFrameSizeLimits(const VideoFormatEntry& row) {
  const CString codec(row.pszVideoCodec);
  // x264's largest side; MPEG-4 Part 2 codes sides below 8192, MPEG-1 up to
  // 4095, MPEG-2 up to 16383 and FLV's H.263 up to 65535; Huffyuv's packet
  // of 12 bytes a pixel must stay below 2^31.
  if (codec == L"libx264") return {16384, false, 0};
  if (codec == L"mpeg4") return {8191, false, 0};
  if (codec == L"mpeg1video") return {4095, true, 0};
  if (codec == L"mpeg2video") return {16383, true, 0};
  if (codec == L"flv") return {65535, false, 0};
  if (codec == L"h263") return {1408, false, 0};
  // (INT_MAX - 64 - 16384) / 12 is 178955599 pixels, about 13377 x 13377.
  if (codec == L"huffyuv") return {INT_MAX, false, (INT_MAX - 64 - 16384) / 12};
  return {INT_MAX, false, 0};
}

namespace {
// FFmpeg's check of a picture size, which every encoder opening passes.
bool PassesPictureCheck(LONGLONG w, LONGLONG h) { return (8 * w + 1024) * (h + 128) < INT_MAX; }

bool Takes(const FrameSizeLimits& l, LONGLONG w, LONGLONG h) {
  // Sides are LONGLONG so that the products here and in the picture check cannot overflow int; a
  // maxPixels of 0 skips the pixel bound.
  if (w < 1 || h < 1 || w > l.maxSide || h > l.maxSide || !PassesPictureCheck(w, h)) return false;
  if (l.noMultipleOf4096 && (w % 4096 == 0 || h % 4096 == 0)) return false;
  return l.maxPixels == 0 || w * h <= l.maxPixels;
}
}  // namespace

CString CheckFrameSize(const VideoFormatEntry& row, int width, int height) {
  const FrameSizeLimits l = GetFrameSizeLimits(row);
  // Odd sides are made even before the encoder sees them.
  const LONGLONG w = (LONGLONG)width + (width > 0 && (width & 1) ? 1 : 0);
  const LONGLONG h = (LONGLONG)height + (height > 0 && (height & 1) ? 1 : 0);
  if (width > 0 && height > 0 && Takes(l, w, h)) return CString();
  // The largest even side, and the largest even square, this encoder takes.
  auto largest = [&](bool square) {
    auto ok = [&](LONGLONG s) {
      // The 4096 rule would break the search's monotony, so it is left out here, and the loop
      // after the search steps down past multiples of 4096; a height of 2 in the non-square case
      // leaves the width as the only bound.
      FrameSizeLimits plain = l;
      plain.noMultipleOf4096 = false;
      return Takes(plain, s, square ? s : 2);
    };
    // Binary search over even sides: lo always passes (2 is assumed to) and everything above hi
    // fails; the cap of 2^30 bounds limits of INT_MAX, and & ~1 makes hi even.
    LONGLONG lo = 2, hi = std::min<LONGLONG>(l.maxSide, 1 << 30) & ~1LL;
    while (lo < hi) {
      // The midpoint is rounded up to even so that lo always moves: for lo 2 and hi 4 it is 4.
      const LONGLONG mid = ((lo + hi) / 2 + 1) & ~1LL;
      if (ok(mid))
        lo = mid;
      else
        hi = mid - 2;
    }
    while (lo > 2 && !Takes(l, lo, square ? lo : 2)) lo -= 2;
    return (int)lo;
  };
  // For libx264 this gives 16384 and 16254: a 16256 square makes (8 x 16256 + 1024) x (16256 +
  // 128) exactly 2^31, which the picture check refuses.
  const int side = largest(false), square = largest(true);
  CString text;
  text.Format(
      L"The video size %d x %d cannot be encoded in this format. Its encoder takes at most %d pixels in "
      L"width or height, and at most %d x %d for a square video.",
      width, height, side, square, square);
  if (l.noMultipleOf4096) text += L" No side may be a multiple of 4096.";
  return text;
}

const VideoFormatEntry* GetVideoFormat(int index) {
  return index >= 0 && index < VIDEO_FORMAT_COUNT ? &VideoFormatTable[index] : nullptr;
}

CString PathParentOf(LPCTSTR path) {
  CString p(path ? path : L"");
  int slash = std::max(p.ReverseFind(L'\\'), p.ReverseFind(L'/'));
  if (slash < 0) return CString();
  // "C:\a.dcm" keeps the root's backslash; "\\server" style roots are left as they come.
  if (slash == 2 && p.GetLength() > 1 && p[1] == L':') return p.Left(3);
  // A path whose only slash leads it, as in "\a.dcm", keeps "\"; "a.dcm" has no folder, and
  // "C:\x\a.dcm" gives "C:\x".
  if (slash == 0) return p.Left(1);
  return p.Left(slash);
}

CString PathBaseNameOf(LPCTSTR path) {
  CString p(path ? path : L"");
  int slash = std::max(p.ReverseFind(L'\\'), p.ReverseFind(L'/'));
  // With no slash, slash + 1 is 0 and the whole text is the name; the last dot cuts, so "a.b.dcm"
  // gives "a.b" and ".dcm" gives an empty base.
  CString name = p.Mid(slash + 1);
  int dot = name.ReverseFind(L'.');
  return dot >= 0 ? name.Left(dot) : name;
}

namespace {
CString JoinPath(const CString& folder, const CString& name) {
  if (folder.IsEmpty()) return name;
  // A folder ending in a backslash, such as the drive root "C:\", gets no second one.
  if (folder[folder.GetLength() - 1] == L'\\') return folder + name;
  return folder + L"\\" + name;
}
}  // namespace

CString ReplaceExtensionForFormat(LPCTSTR path, LPCTSTR extension) {
  CString folder = PathParentOf(path), base = PathBaseNameOf(path);
  if (folder.IsEmpty() || base.IsEmpty()) return CString();
  return JoinPath(folder, base + (extension ? extension : L""));
}

OutputProposal ProposeOutputFile(LPCTSTR currentName, LPCTSTR recentFirst, const CStringArray& sources,
                                 const VideoFormatEntry* row) {
  OutputProposal out;
  if (recentFirst && *recentFirst) out.strFolder = PathParentOf(recentFirst);
  CString ext = row ? row->pszExtension : L"";
  out.strFileName = currentName ? currentName : L"";
  // A typed name is kept as it is, extension included; only an empty box gets a name from the
  // sources.
  if (out.strFileName.IsEmpty()) {
    if (sources.GetSize() == 1) {
      if (out.strFolder.IsEmpty()) out.strFolder = PathParentOf(sources[0]);
      out.strFileName = PathBaseNameOf(sources[0]) + ext;
    } else if (sources.GetSize() > 1) {
      CString parent = PathParentOf(sources[0]);
      if (!parent.IsEmpty()) {
        if (out.strFolder.IsEmpty()) out.strFolder = parent;
        // The folder's own name; a drive root has none.
        CString name = PathBaseNameOf(parent.Right(1) == L"\\" ? parent.Left(parent.GetLength() - 1) : parent);
        // For sources in "C:\" the trimmed parent "C:" has no dot, so its base name is "C:" and no
        // name is proposed.
        if (name.Right(1) == L":") name.Empty();
        if (!name.IsEmpty()) out.strFileName = name + ext;
      }
    }
  }
  // ".wmv" gives "wmv"; with no row the proposed name carries no extension, but the dialog
  // defaults to mp4.
  out.strDefaultExt = row ? CString(row->pszExtension).Mid(1) : CString(L"mp4");
  return out;
}
