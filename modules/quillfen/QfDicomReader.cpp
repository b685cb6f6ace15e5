// The DICOM reader of the table: the DICOM functions behind its entries.
#include "modules/quillfen/QfReader.h"

namespace qf {

namespace {

class Dicom : public Reader {
 public:
  Kind GetKind() const override { return Kind::Dicom; }
  bool ReadsHead(const FileHead& head) const override {
    return !head.gz && LooksLikeDicomBytes(head.bytes.data(), head.bytes.size());
  }
  // Claimed when its elements walk and its image fits the decode limit.
  bool Claims(const std::string& path) const override {
    FileInfoRequest req = {};
    std::string error;
    return ReadDicomInfo(path, false, &req, error);
  }
  bool Info(const std::string& path, bool wantTags, FileInfoRequest* req, std::string& error) const override {
    return ReadDicomInfo(path, wantTags, req, error);
  }
  // Series and frames come from the DICOM headers themselves (ReadSeriesHeader).
  bool Frames(const std::string&, std::vector<int>&) const override { return false; }
  bool Load(const std::string& path, std::vector<Volume>& out, std::string& error) const override {
    Volume v;
    if (!LoadDicom(path, v, error)) return false;
    out.push_back(std::move(v));
    return true;
  }
  bool LoadVolume(const std::string& path, Volume& v, std::string& error) const override {
    return LoadDicom(path, v, error);
  }
};

}  // namespace

const Reader& DicomReader() {
  static const Dicom reader;
  return reader;
}

}  // namespace qf
