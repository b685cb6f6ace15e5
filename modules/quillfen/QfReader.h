// One reader a file kind: how a file of the kind is recognised, what its
// headers tell, the frames it makes and its decoding. Detection, loading, the
// frame count, the file information and the viewer's folder scan all ask the
// table of readers, in its order.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "modules/quillfen/QfRawData.h"

namespace qf {

// The first bytes of a file (inflated when its name ends in .gz) and its extension.
struct FileHead {
  std::string path, ext;
  bool gz = false;
  std::vector<uint8_t> bytes;
  bool Starts(const char* magic, size_t n) const;
};

class Reader {
 public:
  virtual ~Reader() = default;
  virtual Kind GetKind() const = 0;
  // The head's bytes are this kind's (with its extension, where the bytes alone do not tell).
  virtual bool ReadsHead(const FileHead& head) const = 0;
  // The file's name (or its pair's header) makes it this kind; asked only
  // when no reader took the head's bytes.
  virtual bool ReadsName(const FileHead&) const { return false; }
  // The library takes the file rather than leaving it to the program.
  virtual bool Claims(const std::string& path) const = 0;
  // The file's information from its headers (size, frames, and for DICOM its tags).
  virtual bool Info(const std::string& path, bool wantTags, FileInfoRequest* req, std::string& error) const = 0;
  // The frames of each image Load makes, from the headers alone; false when
  // they tell it cannot be read, or when only decoding tells.
  virtual bool Frames(const std::string& path, std::vector<int>& frames) const = 0;
  virtual bool Load(const std::string& path, std::vector<Volume>& out, std::string& error) const = 0;
  // Medical kinds: the file as one volume.
  virtual bool LoadVolume(const std::string& path, Volume& v, std::string& error) const;
};

// Kinds whose header describes a raw layout of samples (MetaImage, NIfTI,
// Analyze, NRRD, MINC): what sets one apart from the others.
struct LayoutFormat {
  Kind kind;
  bool (*readsHead)(const FileHead& head);
  bool (*readsName)(const FileHead& head);  // null: by its head alone
  bool (*parse)(const std::string& path, RawLayout& L, std::string& error);
  // The format's own library reads the header too and must find the same
  // layout; null where the build has no such library.
  bool (*agrees)(const std::string& path, const RawLayout& L, std::string& error);
  // The samples through the format's own library; done false when it does not read them.
  bool (*ownSamples)(const std::string& path, const RawLayout& L, Volume& v, std::string& error, bool& done);
};

// Information, frames and decoding of a layout kind all start from its header.
class LayoutReader : public Reader {
 public:
  explicit LayoutReader(const LayoutFormat& format) : m_format(format) {}
  Kind GetKind() const override { return m_format.kind; }
  bool ReadsHead(const FileHead& head) const override { return m_format.readsHead(head); }
  bool ReadsName(const FileHead& head) const override { return m_format.readsName && m_format.readsName(head); }
  bool Claims(const std::string& path) const override;
  bool Info(const std::string& path, bool wantTags, FileInfoRequest* req, std::string& error) const override;
  bool Frames(const std::string& path, std::vector<int>& frames) const override;
  bool Load(const std::string& path, std::vector<Volume>& out, std::string& error) const override;
  bool LoadVolume(const std::string& path, Volume& v, std::string& error) const override;
  // The header parsed, then checked against the format's own library.
  bool Layout(const std::string& path, RawLayout& L, std::string& error) const;
  // Width, height and frames as shown, from the header; missing or short data files refused.
  bool Size(const std::string& path, int& width, int& height, int& frames, std::string& error) const;

 private:
  LayoutFormat m_format;
};

// Each kind's reader, defined in its format's file.
const Reader& DicomReader();
const Reader& NrrdReader();
const Reader& MincReader();
const Reader& NiftiReader();
const Reader& AnalyzeReader();
const Reader& MetaImageReader();
const Reader& TiffReader();
const Reader& PnmReader();
const Reader& PictureReader();

// Every reader, in the order their heads are tried.
const std::vector<const Reader*>& Readers();
// The reader of a kind; null for Kind::None.
const Reader* ReaderOf(Kind kind);
// The reader that recognises a file; null when none does.
const Reader* FindReader(const std::string& path);

}  // namespace qf
