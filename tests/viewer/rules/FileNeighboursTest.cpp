// Previous and Next File over a folder's names: the order of the listing,
// the ends, and a name that is not (or no longer) in the folder.
#include <gtest/gtest.h>

#include "viewer/rules/FileNeighbours.h"

using viewer_rules::NeighbourName;

namespace {
const std::vector<std::wstring> kFolder = {L"a05.dcm", L"A01.dcm", L"a03.dcm", L"a02.dcm", L"a06.dcm", L"a04.dcm"};

struct Case {
  const wchar_t* name;
  bool next;
  const wchar_t* expected;
};
}  // namespace

TEST(FileNeighbours, StepsInNameOrderWithoutCaseAndStopsAtTheEnds) {
  const Case cases[] = {
      {L"a02.dcm", true, L"a03.dcm"},  {L"a03.dcm", true, L"a04.dcm"},  {L"a03.dcm", false, L"a02.dcm"},
      {L"a02.dcm", false, L"A01.dcm"}, {L"a01.dcm", true, L"a02.dcm"},  {L"A01.DCM", false, L""},
      {L"a06.dcm", true, L""},         {L"A06.dcm", false, L"a05.dcm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, NeighbourName(kFolder, c.name, c.next)) << c.name << (c.next ? " next" : " previous");
}

TEST(FileNeighbours, ANameNoLongerThereIsPlacedByTheOrder) {
  // a03 removed since it was asked for: the steps go on from its place.
  std::vector<std::wstring> without = kFolder;
  without.erase(without.begin() + 2);
  const Case cases[] = {
      {L"a03.dcm", true, L"a04.dcm"}, {L"a03.dcm", false, L"a02.dcm"}, {L"a00.dcm", false, L""},
      {L"a00.dcm", true, L"A01.dcm"}, {L"b.dcm", true, L""},           {L"b.dcm", false, L"a06.dcm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, NeighbourName(without, c.name, c.next)) << c.name << (c.next ? " next" : " previous");
}

TEST(FileNeighbours, OrdinalOrderPutsPunctuationAndDigitsAsNtfsDoes) {
  // Underscore (0x5F) sorts after the upper-cased letters (0x41-0x5A), as in an NTFS listing.
  const std::vector<std::wstring> names = {L"b.dcm", L"_a.dcm", L"A.dcm", L"10.dcm", L"9.dcm"};
  EXPECT_EQ(L"9.dcm", NeighbourName(names, L"10.dcm", true));
  EXPECT_EQ(L"A.dcm", NeighbourName(names, L"9.dcm", true));
  EXPECT_EQ(L"b.dcm", NeighbourName(names, L"a.dcm", true));
  EXPECT_EQ(L"_a.dcm", NeighbourName(names, L"b.dcm", true));
  // Names without an extension, one the start of another.
  const std::vector<std::wstring> bare = {L"two", L"one2", L"one"};
  EXPECT_EQ(L"one2", NeighbourName(bare, L"one", true));
  EXPECT_EQ(L"one", NeighbourName(bare, L"one2", false));
  EXPECT_EQ(L"", NeighbourName({}, L"a.dcm", true));
  EXPECT_EQ(L"", NeighbourName({}, L"a.dcm", false));
}
