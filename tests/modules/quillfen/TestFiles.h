// Small file helpers shared by the image library's tests.
#pragma once
#include <stdint.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <dirent.h>
#endif

namespace qftest {

// A binary PGM or PPM as dcm2pnm writes it (maximum 255).
inline bool ReadPnm(const std::string& path, int& w, int& h, int& channels, std::vector<uint8_t>& px) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  if (!(in >> magic >> w >> h >> max) || max != 255 || (magic != "P5" && magic != "P6")) return false;
  in.get();
  channels = magic == "P6" ? 3 : 1;
  px.resize((size_t)w * h * channels);
  return (bool)in.read((char*)px.data(), (std::streamsize)px.size());
}

inline bool EndsWith(const std::string& s, const std::string& e) {
  return s.size() > e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

#ifndef _WIN32
// The names in a folder but the dot entries, sorted.
inline std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
#endif

}  // namespace qftest
