// The readers of the table for TIFF, PNM, and the pictures the image container reads.
#include <cctype>

#include "modules/quillfen/QfReader.h"

namespace qf {

namespace {

// The whole file, for the pictures decoded from memory.
bool ReadPictureFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
  // The read is capped just under 2 GiB, and a file that reaches the cap is refused, so only a
  // whole file shorter than it goes to the decoders.
  if (ReadWholeFile(path, data, (size_t)0x7FFFFFFF) && data.size() < (size_t)0x7FFFFFFF) return true;
  error = "the picture cannot be read";
  return false;
}

// Each page of a TIFF file is an image.
class Tiff : public Reader {
 public:
  Kind GetKind() const override { return Kind::Tiff; }
  // Little- or big-endian byte order marks followed by 42 (classic TIFF) or 43 (BigTIFF); a
  // gzipped head is never taken.
  bool ReadsHead(const FileHead& head) const override {
    return !head.gz &&
           (head.Starts("II*\0", 4) || head.Starts("MM\0*", 4) || head.Starts("II+\0", 4) || head.Starts("MM\0+", 4));
  }
  // True only when libtiff opens the file and at least its first page passes TiffPages; in a build
  // without TIFF this is always false.
  bool Claims(const std::string& path) const override {
    int w = 0, h = 0, pages = 0;
    return ReadTiffInfo(path, w, h, pages);
  }
  bool Info(const std::string& path, bool, FileInfoRequest* req, std::string&) const override {
    int w = 0, h = 0, pages = 0;
    if (!ReadTiffInfo(path, w, h, pages)) return false;
    req->info1 = (int32_t)Kind::Tiff;
    // ReadTiffInfo already swaps width and height for orientations 5 to 8, so the size is the
    // shown one; info5 holds the page count.
    req->width = w, req->height = h, req->info5 = pages;
    return true;
  }
  bool Frames(const std::string& path, std::vector<int>& frames) const override {
    int w = 0, h = 0, pages = 0;
    if (!ReadTiffInfo(path, w, h, pages)) return false;
    // One frame per page, e.g. three pages give {1, 1, 1}.
    frames.assign((size_t)pages, 1);
    return true;
  }
  bool Load(const std::string& path, std::vector<Volume>& out, std::string& error) const override {
    return LoadTiff(path, out, error);
  }
};

// Each image of a PNM file is an image.
class Pnm : public Reader {
 public:
  Kind GetKind() const override { return Kind::Pnm; }
  bool ReadsHead(const FileHead& head) const override {
    const std::vector<uint8_t>& b = head.bytes;
    // "P1" to "P6" then whitespace or a comment, e.g. "P6\n"; the size check guards reading b[2].
    return !head.gz && b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' && (isspace(b[2]) || b[2] == '#');
  }
  bool Claims(const std::string&) const override { return true; }
  bool Info(const std::string& path, bool, FileInfoRequest* req, std::string&) const override {
    int w = 0, h = 0;
    if (!ReadPictureSize(path, w, h)) return false;
    // Every image of the file, as decoding counts them.
    std::vector<int> images;
    // When counting finds no image or the file cannot be read, the count falls back to 1.
    req->width = w, req->height = h, req->info5 = Frames(path, images) ? (int)images.size() : 1;
    return true;
  }
  bool Frames(const std::string& path, std::vector<int>& frames) const override {
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data, (size_t)0x7FFFFFFF)) return false;
    // CountPnmImages walks images up to the first damaged one, and at most 4096.
    frames.assign((size_t)CountPnmImages(data.data(), data.size()), 1);
    // No images counts as failure, which Info turns into a single frame.
    return !frames.empty();
  }
  bool Load(const std::string& path, std::vector<Volume>& out, std::string& error) const override {
    std::vector<uint8_t> data;
    // Decoding keeps the images before a damaged one and fails only when the first cannot be
    // decoded.
    return ReadPictureFile(path, data, error) && DecodePnm(data.data(), data.size(), out, error);
  }
};

// BMP, PNG, JPEG and GIF through the image container; each frame of an
// animation is an image. The program reads these itself, so they are not claimed.
class Picture : public Reader {
 public:
  Kind GetKind() const override { return Kind::Picture; }
  bool ReadsHead(const FileHead& head) const override {
    const std::vector<uint8_t>& b = head.bytes;
    // Four bytes are needed for Starts and the JPEG test on b[2]: BM, the PNG signature, FF D8 FF,
    // or GIF8.
    return !head.gz && b.size() >= 4 &&
           ((b[0] == 'B' && b[1] == 'M') || head.Starts("\x89PNG", 4) ||
            (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) || head.Starts("GIF8", 4));
  }
  bool Claims(const std::string&) const override { return false; }
  bool Info(const std::string& path, bool, FileInfoRequest* req, std::string& error) const override {
    int w = 0, h = 0, frames = 1;
    // The error comes from PictureBudget when the header cannot be decoded or all frames together
    // exceed the decode limit.
    if (!ReadPictureInfo(path, w, h, frames, error)) return false;
    req->width = w, req->height = h, req->info5 = frames;
    return true;
  }
  bool Frames(const std::string& path, std::vector<int>& frames) const override {
    int w = 0, h = 0, n = 0;
    std::string error;
    // The error text is dropped; Frames only reports success.
    if (!ReadPictureInfo(path, w, h, n, error)) return false;
    // n is at least 1, since PictureBudget clamps the GIF count up to one.
    frames.assign((size_t)n, 1);
    return true;
  }
  bool Load(const std::string& path, std::vector<Volume>& out, std::string& error) const override {
    std::vector<uint8_t> data;
    return ReadPictureFile(path, data, error) && DecodePicture(data.data(), data.size(), out, error);
  }
};

}  // namespace

const Reader& TiffReader() {
  // A function-local static is built once on first call, with thread-safe initialisation; every
  // call returns that same object.
  static const Tiff reader;
  return reader;
}

const Reader& PnmReader() {
  static const Pnm reader;
  return reader;
}

const Reader& PictureReader() {
  static const Picture reader;
  return reader;
}

}  // namespace qf
