// Text helpers of the header readers, and the data files a header names.
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <zlib.h>

#include "modules/quillfen/QfRawData.h"

namespace qf {

// Fills out with at most n leading bytes of the file, read through zlib when gz is set; a short
// file gives fewer bytes, and false means it could not be opened or the gz read failed.
bool ReadPrefix(const std::string& path, std::vector<uint8_t>& out, size_t n, bool gz) {
  out.clear();
  if (gz) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    out.resize(n);
    int got = gzread(f, out.data(), (unsigned)n);
    gzclose(f);
    if (got < 0) return false;
    out.resize((size_t)got);
    return true;
  }
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  // Room for what the file holds, not for all that could be asked.
  const uint64_t size = FileSize(path);
  // Caps the buffer at the file's size when that is known: n=4096 on a 100-byte file reserves 100
  // bytes, while a size of zero falls back to n, and the final resize keeps only what fread
  // returned.
  out.resize((size_t)std::min<uint64_t>(n, size ? size : n));
  size_t got = fread(out.data(), 1, out.size(), f);
  fclose(f);
  out.resize(got);
  return true;
}

bool EndsWith(const std::string& s, const char* e) {
  const size_t l = strlen(e);
  return s.size() >= l && s.compare(s.size() - l, l, e) == 0;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Accepts only values from 1 up to just under 2^32; the negated test also rejects NaN, and
// fractions are truncated, so 2.7 gives 2.
bool WholeSizes(const std::vector<double>& values, int count, std::vector<uint64_t>& sizes, std::string& error) {
  sizes.clear();
  for (int i = 0; i < count; ++i) {
    if (!(values[i] >= 1 && values[i] < 4294967296.0)) {
      error = "unsupported dimensions";
      return false;
    }
    sizes.push_back((uint64_t)values[i]);
  }
  return true;
}

// Every number in a text, whatever stands between them ("(1,0,0) (0,1,0)").
std::vector<double> Numbers(const std::string& s) {
  std::vector<double> out;
  const char* p = s.c_str();
  while (*p) {
    // A sign or dot starts a number only when another character follows; strtod then decides, and
    // when it parses nothing the scan moves on by one character, so "(1,0,0)" yields 1, 0, 0.
    if (isdigit((unsigned char)*p) || ((*p == '-' || *p == '+' || *p == '.') && p[1])) {
      char* end;
      const double v = strtod(p, &end);
      if (end != p) {
        out.push_back(v);
        p = end;
        continue;
      }
    }
    ++p;
  }
  return out;
}

// Splits on spaces and tabs only; runs of them give no empty words.
std::vector<std::string> SplitWords(const std::string& s) {
  std::vector<std::string> out;
  const char* p = s.c_str();
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* b = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    if (p > b) out.emplace_back(b, p);
  }
  return out;
}

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Requiring two characters before the colon keeps a drive letter such as "C:" from counting as a
// scheme.
bool IsUrlScheme(const std::string& s) {
  const size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!isalnum((unsigned char)s[i]) && s[i] != '+' && s[i] != '-' && s[i] != '.') return false;
  return true;
}

}  // namespace

bool ResolveDataFile(const std::string& headerPath, const std::string& name, std::string& full, std::string& error) {
  const std::string n = Trim(name);
  if (n.empty()) {
    error = "the header names no data file";
    return false;
  }
  auto slash = [](char c) { return c == '\\' || c == '/'; };
  // Network shares, device paths and addresses are never opened; names with
  // wildcards are the system's object paths ("\??\UNC\...") and never files.
  if ((n.size() >= 2 && slash(n[0]) && slash(n[1])) || n.find("://") != std::string::npos || IsUrlScheme(n) ||
      n.find_first_of("?*") != std::string::npos) {
    error = "the data file is on a network share, a device or an address, which is not opened";
    return false;
  }
  const bool drive = n.size() >= 2 && isalpha((unsigned char)n[0]) && n[1] == ':';
  // A drive letter without a slash after it ("C:data.raw") is relative to that drive's current
  // folder, so it is refused.
  if (drive && (n.size() < 3 || !slash(n[2]))) {
    error = "the data file's path is not complete";
    return false;
  }
  // "-" is standard input to teem.
  if (n.find(':', drive ? 2 : 0) != std::string::npos || n == "-") {
    error = "the data file's name is not a plain file name";
    return false;
  }
  // Absolute paths are used as given; on Windows a drive reported as remote is refused.
  if (drive || slash(n[0])) {
#ifdef _WIN32
    if (drive) {
      const char root[4] = {n[0], ':', '\\', 0};
      if (GetDriveTypeA(root) == DRIVE_REMOTE) {
        error = "the data file is on a network share, a device or an address, which is not opened";
        return false;
      }
    }
#endif
    full = n;
    return true;
  }
  // Relative names stay inside the header's own folder.
  size_t start = 0;
  // Walks each segment between slashes of either kind, including an empty last one; only a segment
  // that is exactly ".." is refused, so "a/../b" fails while "a..b" passes.
  while (start <= n.size()) {
    size_t end = start;
    while (end < n.size() && !slash(n[end])) ++end;
    if (n.compare(start, end - start, "..") == 0) {
      error = "the data file lies outside the header's folder";
      return false;
    }
    start = end + 1;
  }
  full = JoinPath(FolderOf(headerPath), n);
  return true;
}

bool PatternFiles(const std::string& headerPath, const std::string& line, const char* conversions,
                  std::vector<std::string>& files, std::string& error) {
  // "pattern first last step", the pattern with one integer conversion.
  const std::vector<std::string> words = SplitWords(line);
  if (words.size() < 4) {
    error = "the data file pattern lacks its numbers";
    return false;
  }
  const std::string& pattern = words[0];
  size_t pct = pattern.find('%');
  // The conversion is the first non-digit after '%'; conv - pct > 3 allows at most two width
  // digits, so "s%03d" passes and "s%0004d" fails.
  size_t conv = pct == std::string::npos ? pct : pattern.find_first_not_of("0123456789", pct + 1);
  if (pct == std::string::npos || conv == std::string::npos || !strchr(conversions, pattern[conv]) ||
      pattern.find('%', conv + 1) != std::string::npos || conv - pct > 3) {
    error = "the data file pattern is not one number in a name";
    return false;
  }
  // Whole numbers far inside an int, so that no step of the run overflows.
  const int64_t kBound = 1 << 30;
  int64_t n[3] = {0, 0, 0};
  bool numbers = true;
  for (int i = 0; i < 3 && numbers; ++i) {
    char* end;
    errno = 0;
    n[i] = strtoll(words[i + 1].c_str(), &end, 10);
    numbers = !*end && !errno && n[i] >= -kBound && n[i] <= kBound;
  }
  const int64_t first = n[0], last = n[1], step = n[2];
  // The run count (last - first) / step must lie in 0..100000: first=1, last=10, step=3 gives 3,
  // so files 1, 4, 7, 10; first=10, last=1, step=-3 gives 10, 7, 4, 1.
  if (!numbers || step == 0 || (last - first) / step < 0 || (last - first) / step > 100000) {
    error = "the data file pattern's numbers do not make a run";
    return false;
  }
  for (int64_t k = 0, runs = (last - first) / step; k <= runs; ++k) {
    char name[1024];
    // Names longer than 1023 characters are cut short by snprintf.
    snprintf(name, sizeof name, pattern.c_str(), (int)(first + k * step));
    std::string full;
    // Each generated name passes the same checks as a named file; on a failure, files keeps the
    // names appended before it.
    if (!ResolveDataFile(headerPath, name, full, error)) return false;
    files.push_back(full);
  }
  return true;
}

}  // namespace qf
