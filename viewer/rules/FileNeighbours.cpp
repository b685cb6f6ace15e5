/*
 * Orders a folder's file names by a case-blind comparison and finds the name before or after a
 * given one in that order.
 */
#include "viewer/rules/FileNeighbours.h"

#include <algorithm>
#include <cwctype>

namespace viewer_rules {

namespace {
int Compare(const std::wstring& a, const std::wstring& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Characters compare upper-cased one by one; a shorter name matching the start of a longer one
    // comes first, so "ab" sorts before "Abc".
    const wint_t x = std::towupper((wint_t)a[i]), y = std::towupper((wint_t)b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
}  // namespace

bool NameLess(const std::wstring& a, const std::wstring& b) { return Compare(a, b) < 0; }

std::wstring NeighbourName(std::vector<std::wstring> names, const std::wstring& name, bool next) {
  std::stable_sort(names.begin(), names.end(), NameLess);
  // The first name not before `name`, and the first one after it.
  const auto from = std::lower_bound(names.begin(), names.end(), name, NameLess);
  auto after = from;
  while (after != names.end() && Compare(*after, name) == 0) ++after;
  if (next) return after != names.end() ? *after : std::wstring();
  return from != names.begin() ? *(from - 1) : std::wstring();
}

}  // namespace viewer_rules
