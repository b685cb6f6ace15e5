// The order of a folder's slices of one series, and the words said when
// added files give no frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "converter/jobs/SeriesRules.h"

namespace {
// Slices made in play order (slice k at k steps along a direction), then
// listed by a fixed shuffle; the order asked for must undo the shuffle.
struct Geometry {
  const char* what;
  double orientation[6];
  double step[3];  // from one slice to the next in play order
};

const size_t kShuffle[] = {7, 2, 9, 0, 5, 11, 3, 8, 1, 10, 6, 4};
const size_t kCount = sizeof(kShuffle) / sizeof(kShuffle[0]);

std::vector<CSliceHeader> Shuffled(const Geometry& g, std::vector<CString>& names) {
  std::vector<CSliceHeader> out;
  names.clear();
  for (size_t i = 0; i < kCount; ++i) {
    const size_t k = kShuffle[i];
    CSliceHeader h;
    h.dicom = true;
    h.series = L"1.2.3";
    // Instance numbers against the positions: the positions decide.
    h.hasInstance = true;
    h.instance = (int)(kCount - k);
    h.hasPosition = true;
    for (int a = 0; a < 3; ++a) h.position[a] = 10.0 * (a + 1) + g.step[a] * (double)k;
    std::copy(g.orientation, g.orientation + 6, h.orientation);
    out.push_back(h);
    CString name;
    name.Format(L"IM%02d", (int)i);
    names.push_back(name);
  }
  return out;
}

std::vector<size_t> Unshuffled() {
  std::vector<size_t> order(kCount);
  for (size_t i = 0; i < kCount; ++i) order[kShuffle[i]] = i;
  return order;
}
}  // namespace

TEST(SeriesOrder, AlongTheNormalTowardsLeftPosteriorSuperior) {
  const double c = std::cos(0.2), s = std::sin(0.2);
  const Geometry rows[] = {
      // Axial, inferior to superior; the same with the rows flipped.
      {"axial", {1, 0, 0, 0, 1, 0}, {0, 0, 2.5}},
      {"axial, rows right to left", {-1, 0, 0, 0, 1, 0}, {0, 0, 2.5}},
      {"axial, columns up", {1, 0, 0, 0, -1, 0}, {0, 0, 1.25}},
      // Coronal: anterior to posterior.
      {"coronal", {1, 0, 0, 0, 0, -1}, {0, 3, 0}},
      // Sagittal: right to left.
      {"sagittal", {0, 1, 0, 0, 0, -1}, {4, 0, 0}},
      // Tilted about x by 0.2 rad: along its normal (0, -sin, cos).
      {"oblique axial", {1, 0, 0, 0, c, s}, {0, -s * 2, c * 2}},
      // Steps that also move within the plane do not count.
      {"axial with table shift", {1, 0, 0, 0, 1, 0}, {0.7, -0.4, 2}},
  };
  for (const Geometry& g : rows) {
    std::vector<CString> names;
    const std::vector<CSliceHeader> slices = Shuffled(g, names);
    EXPECT_EQ(Unshuffled(), OrderSeriesSlices(slices, names)) << g.what;
  }
}

TEST(SeriesOrder, EqualPositionsByInstanceThenName) {
  std::vector<CSliceHeader> slices(5);
  std::vector<CString> names = {L"e", L"D", L"c", L"b", L"a"};
  const int instance[] = {3, 1, 0, 0, 2};
  const bool has[] = {true, true, false, false, true};
  const double z[] = {5, 5, 5, 5, 0};
  for (size_t i = 0; i < slices.size(); ++i) {
    slices[i].dicom = slices[i].hasPosition = true;
    slices[i].series = L"s";
    slices[i].hasInstance = has[i];
    slices[i].instance = instance[i];
    slices[i].position[2] = z[i];
    slices[i].orientation[0] = slices[i].orientation[4] = 1;
  }
  // z 0 first; at z 5 instances 1, 3, then those without one by name (b, c).
  EXPECT_EQ((std::vector<size_t>{4, 1, 0, 3, 2}), OrderSeriesSlices(slices, names));
}

TEST(SeriesOrder, AnythingElseKeepsNameOrder) {
  std::vector<CString> names;
  const Geometry axial = {"axial", {1, 0, 0, 0, 1, 0}, {0, 0, 2}};
  struct Row {
    const char* what;
    void (*spoil)(std::vector<CSliceHeader>&);
  } rows[] = {
      {"a slice without a position", [](std::vector<CSliceHeader>& v) { v[5].hasPosition = false; }},
      {"another series", [](std::vector<CSliceHeader>& v) { v[3].series = L"1.2.4"; }},
      {"not a DICOM image", [](std::vector<CSliceHeader>& v) { v[0].dicom = false; }},
      {"another orientation", [](std::vector<CSliceHeader>& v) { v[7].orientation[4] = 0.99; }},
      {"no orientation",
       [](std::vector<CSliceHeader>& v) {
         for (CSliceHeader& h : v) std::fill(h.orientation, h.orientation + 6, 0.0);
       }},
      {"one slice", [](std::vector<CSliceHeader>& v) { v.resize(1); }},
  };
  for (const Row& r : rows) {
    std::vector<CSliceHeader> slices = Shuffled(axial, names);
    r.spoil(slices);
    names.resize(slices.size());
    EXPECT_TRUE(OrderSeriesSlices(slices, names).empty()) << r.what;
  }
  // A difference below the tolerance is the same orientation.
  std::vector<CSliceHeader> slices = Shuffled(axial, names);
  slices[2].orientation[0] = 0.9995;
  EXPECT_EQ(Unshuffled(), OrderSeriesSlices(slices, names));
}

TEST(SeriesOrder, DecimalLists) {
  struct Row {
    LPCTSTR text;
    int count;
    bool ok;
    double values[6];
  } rows[] = {
      {L"-125.5\\-130\\72.25", 3, true, {-125.5, -130, 72.25}},
      {L" 1 \\ 2\\3 ", 3, true, {1, 2, 3}},
      {L"1e1\\0\\-0.5", 3, true, {10, 0, -0.5}},
      {L"1\\0\\0\\0\\1\\0", 6, true, {1, 0, 0, 0, 1, 0}},
      {L"1\\2", 3, false, {}},
      {L"1\\x\\3", 3, false, {}},
      {L"1 2 3", 3, false, {}},
      {L"", 1, false, {}},
      {nullptr, 1, false, {}},
  };
  for (const Row& r : rows) {
    double got[6] = {0};
    EXPECT_EQ(r.ok, ParseDecimalList(r.text, got, r.count)) << (r.text ? CStringA(r.text).GetString() : "null");
    if (r.ok)
      for (int i = 0; i < r.count; ++i) EXPECT_DOUBLE_EQ(r.values[i], got[i]) << CStringA(r.text).GetString();
  }
}

TEST(LoadProblems, SaysWhatCouldNotBeRead) {
  auto tally = [](int tried, int failed, int folders) {
    CLoadTally t;
    t.tried = tried;
    t.failed = failed;
    t.firstFailed = L"a05.dcm";
    t.folders = folders;
    t.firstFolder = L"C:\\scans";
    t.pattern = L"*.dcm;*.dicom";
    return t;
  };
  struct Row {
    CLoadTally t;
    LPCTSTR said;
  } rows[] = {
      {tally(1, 1, 0), L"a05.dcm could not be read."},
      {tally(30, 1, 1), L"1 of the 30 added files could not be read: a05.dcm."},
      {tally(30, 4, 0), L"4 of the 30 added files could not be read, a05.dcm among them."},
      {tally(30, 30, 1), L"30 of the 30 added files could not be read, a05.dcm among them."},
      {tally(0, 0, 1), L"The folder C:\\scans has no files matching *.dcm;*.dicom."},
      {tally(30, 0, 1), L""},
      {tally(0, 0, 0), L""},
  };
  for (const Row& r : rows) EXPECT_STREQ(r.said, DescribeLoadProblems(r.t));
}
