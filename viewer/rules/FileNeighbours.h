// Previous and Next File: which file of a folder comes before or after one.
#pragma once
#include <string>
#include <vector>

namespace viewer_rules {

// Names in the order of an NTFS listing: ordinal, without case.
bool NameLess(const std::wstring& a, const std::wstring& b);

// The name before (next false) or after (next true) `name` among a folder's
// names, in NameLess order; "" when there is none. A name that is not among
// them (a file gone since it was asked for) is placed where that order puts it.
std::wstring NeighbourName(std::vector<std::wstring> names, const std::wstring& name, bool next);

}  // namespace viewer_rules
