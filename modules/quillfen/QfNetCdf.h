// NetCDF classic and 64-bit-offset headers, as MINC 1 files hold them: the
// dimensions, the variables and their attributes.
#pragma once
#include <stdint.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qf {

// NetCDF's external types: bytes are signed, characters are not.
enum CdfType : uint32_t { kCdfByte = 1, kCdfChar = 2, kCdfShort = 3, kCdfInt = 4, kCdfFloat = 5, kCdfDouble = 6 };
// The tags that open the header's lists.
enum CdfTag : uint32_t { kCdfDimensionList = 0x0A, kCdfVariableList = 0x0B, kCdfAttributeList = 0x0C };

struct CdfAttribute {
  std::string text;            // character attributes
  std::vector<double> values;  // numeric ones
};
using CdfAttributes = std::map<std::string, CdfAttribute>;

struct CdfVariable {
  std::string name;
  std::vector<uint32_t> dims;
  CdfAttributes atts;
  uint32_t type = 0;
  uint64_t vsize = 0, begin = 0;
};

struct CdfHeader {
  uint32_t records = 0;                                // the record dimension's length (0xFFFFFFFF: not known)
  std::vector<std::pair<std::string, uint32_t>> dims;  // name and length (0: the record dimension)
  std::vector<CdfVariable> vars;

  // A variable of the record dimension.
  bool IsRecord(const CdfVariable& v) const { return !v.dims.empty() && dims[v.dims[0]].second == 0; }
  const CdfVariable* Find(const std::string& name) const;
  // Bytes of one record: every record variable's part of it.
  uint64_t RecordSize() const;
  int RecordVariables() const;
};

size_t CdfTypeSize(uint32_t type);
// A number of a NetCDF type (big-endian).
double CdfValue(const uint8_t* p, uint32_t type);
// The header at the start of d (the file's first bytes, from its magic on).
bool ReadCdfHeader(const std::vector<uint8_t>& d, CdfHeader& h, std::string& error);

}  // namespace qf
