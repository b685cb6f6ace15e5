/*
 * Three independent window-free rules: reading a backslash-separated list of decimals, ordering a
 * folder's single-frame DICOM slices by position along their shared normal, and wording the
 * end-of-load message from a tally. None of them keeps state between calls.
 */
#include "converter/jobs/SeriesRules.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

bool ParseDecimalList(LPCTSTR text, double* out, int count) {
  const wchar_t* p = text ? text : L"";
  for (int i = 0; i < count; ++i) {
    while (*p == L' ') ++p;
    wchar_t* end = nullptr;
    const double v = wcstod(p, &end);
    // Nothing parsed, or an infinite or NaN value, rejects the whole list.
    if (end == p || !std::isfinite(v)) return false;
    out[i] = v;
    p = end;
    while (*p == L' ') ++p;
    if (i + 1 < count) {
      if (*p != L'\\') return false;
      ++p;
    }
  }
  return true;
}

std::vector<size_t> OrderSeriesSlices(const std::vector<CSliceHeader>& slices, const std::vector<CString>& names) {
  if (slices.size() < 2 || names.size() != slices.size()) return {};
  const CSliceHeader& first = slices[0];
  for (const CSliceHeader& s : slices) {
    if (!s.dicom || !s.hasPosition || s.series != first.series) return {};
    for (int k = 0; k < 6; ++k)
      if (std::fabs(s.orientation[k] - first.orientation[k]) >= 1e-3) return {};
  }
  const double* o = first.orientation;
  // Cross product of the row direction o[0..2] and the column direction o[3..5]; for the axial
  // 1\0\0\0\1\0 it is (0,0,1), so axis is 2 and along is the z position.
  const double normal[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
  if (std::fabs(normal[axis]) <= 1e-6) return {};
  // Multiplying by the dominant component's sign makes larger values lie towards that axis's
  // positive end: a normal of (0,0,-1) also gives along = z.
  const double sign = normal[axis] < 0 ? -1 : 1;
  std::vector<double> along(slices.size());
  for (size_t i = 0; i < slices.size(); ++i) {
    const double* p = slices[i].position;
    along[i] = sign * (p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2]);
  }
  std::vector<size_t> order(slices.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (along[a] != along[b]) return along[a] < along[b];
    const CSliceHeader &x = slices[a], &y = slices[b];
    if (x.hasInstance != y.hasInstance) return x.hasInstance;
    if (x.hasInstance && x.instance != y.instance) return x.instance < y.instance;
    return names[a].CompareNoCase(names[b]) < 0;
  });
  return order;
}

// Failures take precedence; the empty-folder words are used only when no file was tried at all.
CString DescribeLoadProblems(const CLoadTally& t) {
  CString text;
  if (t.failed > 0) {
    if (t.tried == 1)
      text.Format(L"%s could not be read.", (LPCTSTR)t.firstFailed);
    else if (t.failed == 1)
      text.Format(L"1 of the %d added files could not be read: %s.", t.tried, (LPCTSTR)t.firstFailed);
    else
      text.Format(L"%d of the %d added files could not be read, %s among them.", t.failed, t.tried,
                  (LPCTSTR)t.firstFailed);
  } else if (t.tried == 0 && t.folders > 0) {
    if (t.pattern.IsEmpty())
      text.Format(L"The folder %s has no files.", (LPCTSTR)t.firstFolder);
    else
      text.Format(L"The folder %s has no files matching %s.", (LPCTSTR)t.firstFolder, (LPCTSTR)t.pattern);
  }
  return text;
}
