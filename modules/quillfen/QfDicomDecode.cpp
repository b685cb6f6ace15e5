// DICOM decoding: the walk of the file, the checks on what it found, and the
// picture made from the walked elements (QfDicomPixels.cpp).
#include <stdio.h>
#include <string.h>

#include "modules/quillfen/QfDicomInternal.h"

namespace qf {

namespace {

bool ReadHeaderBytes(const std::string& path, uint8_t* buf, size_t size, size_t& got) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  got = fread(buf, 1, size, f);
  fclose(f);
  return true;
}

}  // namespace

void WarmUp() { DicomDictionaries(); }

bool LooksLikeDicom(const std::string& path) {
  uint8_t h[140];
  size_t n = 0;
  if (!ReadHeaderBytes(path, h, sizeof h, n)) return false;
  return LooksLikeDicomBytes(h, n);
}

bool LooksLikeDicomBytes(const uint8_t* h, size_t n) {
  if (n >= 132 && memcmp(h + 128, "DICM", 4) == 0) return true;
  // A data set without the preamble: a first element of group 0002 or 0008
  // with a small element number, in explicit or implicit little endian.
  if (n < 12) return false;
  uint16_t group = (uint16_t)(h[0] | h[1] << 8), element = (uint16_t)(h[2] | h[3] << 8);
  if (group != 0x0002 && group != 0x0008) return false;
  if (element > 0x0020) return false;
  if (IsVrCode(h + 4)) return true;
  uint32_t len = (uint32_t)h[4] | (uint32_t)h[5] << 8 | (uint32_t)h[6] << 16 | (uint32_t)h[7] << 24;
  return len < 0x10000;
}

bool LoadDicom(const std::string& path, Volume& v, std::string& error) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, file)) {
    error = "the file cannot be read";
    return false;
  }
  return DecodeDicom(file.data(), file.size(), v, error);
}

bool DecodeDicom(const uint8_t* fileData, size_t fileSize, Volume& v, std::string& error) {
  DicomDictionaries();
  DicomLayout layout;
  // Only what the picture is made from is kept of the walk.
  layout.pictureOnly = true;
  bool needMore = false;
  if (!WalkDicom(fileData, fileSize, fileSize, false, layout, needMore)) {
    error = "the file is cut short or its elements are damaged";
    return false;
  }
  ImageDescription image;
  if (!ImageIsSound(layout, image, error)) return false;
  if (layout.syntax.empty() && !AcrNemaIsSound(layout, error)) return false;
  const DicomElement* pixels = DicomLayout::Find(layout.dataSet, 0x7FE0, 0x0010);
  if (!pixels) {
    error = "not a DICOM image that can be read";
    return false;
  }
  return MakeDicomPicture(layout, image, v, error);
}

}  // namespace qf
