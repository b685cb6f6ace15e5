// Quillfen.dll through its exported table, and its DICOM decoding against
// files and decodings made by dcmtk and GDCM at set-up.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modules/quillfen/QfCore.h"
#include "interfaces/QuillfenRecords.h"
#include "tests/modules/quillfen/DicomReferenceTests.h"
#include "tests/modules/quillfen/TestFiles.h"

namespace {

// Counts the blocks handed out through TestAlloc and not yet returned through TestFree. Tests that
// end with it at 0 show that every block the module allocated through the table, whether outputs,
// lists or tag trees, was given back. It is atomic because ConcurrentRequestsDoNotCollide
// allocates and frees from eight threads at once.
std::atomic<long> g_live{0};
void* QF_CALL TestAlloc(size_t n) {
  // A zero-size request gets null and is not counted, so it can never unbalance the count.
  if (!n) return nullptr;
  ++g_live;
  return malloc(n);
}
int QF_CALL TestFree(void* p) {
  // Null is refused with -1 and leaves the count alone, so ToBmp can free a failed request's null
  // outputs unconditionally.
  if (!p) return -1;
  --g_live;
  free(p);
  return 0;
}

// Maps a Unix path onto drive Z: with backslashes: "/b/testdata" becomes "Z:\b\testdata".
std::string WinPath(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

std::string Fixtures() {
  // With RS_BINARY_DIR unset the folder is empty, so every fixture path begins with a bare
  // backslash and the loads made from it fail.
  const char* b = getenv("RS_BINARY_DIR");
  return b ? WinPath(std::string(b) + "/testdata/quillfen") : std::string();
}

}  // namespace

// The shared decoding tests' fixtures (DicomReferenceTests.h).
std::string RefFixture(const std::string& name) { return Fixtures() + "\\" + name; }

namespace {

std::string ProgramDll() {
  // An empty path here makes LoadLibraryA return null, which SetUpTestSuite's assertion reports
  // together with the path.
  const char* b = getenv("RS_BINARY_DIR");
  return b ? WinPath(std::string(b) + "/bin/Quillfen.dll") : std::string();
}

std::string TempFolder(const char* name) {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  // The process id keeps separate test processes out of each other's folders. CreateDirectoryA
  // failing because the folder exists is ignored, so a second call with the same name returns the
  // same folder, possibly with old files in it. That is why callers empty it first.
  std::string dir = std::string(tmp) + name + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// Returns plain file names only, skipping subfolders, "." and "..". They are sorted so tests can
// compare them with the ordered names ToBmp returns. A missing or unreadable folder gives an empty
// list.
std::vector<std::string> ListFolder(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

void EmptyFolder(const std::string& dir) {
  // Deletes only the files directly in dir; subfolders and their contents stay.
  for (const std::string& n : ListFolder(dir)) DeleteFileA((dir + "\\" + n).c_str());
}

// Loads Quillfen.dll once for the whole suite. Every test shares table_, the module's exported
// table, with the test allocator bound into it.
class Module : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryA(ProgramDll().c_str());
    ASSERT_NE(module_, nullptr) << ProgramDll();
    auto get = reinterpret_cast<QfGetModuleInterfaceFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetModuleInterface")));
    ASSERT_NE(get, nullptr);
    table_ = get();
    ASSERT_NE(table_, nullptr);
    // The allocator must be in the table before pfnInitialize, so that anything the module
    // allocates is counted by g_live and can be released with TestFree.
    table_->pfnAlloc = TestAlloc;
    table_->pfnFree = TestFree;
    ASSERT_EQ(table_->pfnInitialize(), 0);
  }
  static void TearDownTestSuite() {
    // Both steps are guarded because a failed set-up can leave the table or the module handle
    // null.
    if (table_) table_->pfnRelease();
    if (module_) FreeLibrary(module_);
  }

  // Converts every path to BMP files in folder and returns the module's code. Each input carries
  // the same frame: -1 writes every frame (ct16 with 3 and g8 with 1 give 4 names), while a number
  // writes that frame alone. On success the output array must be set and on failure it must be
  // null. Either way it is freed through TestFree, which ignores null.
  int ToBmp(const std::string& folder, const char* name, const std::vector<std::string>& paths,
            std::vector<std::string>* names, int frame = -1) {
    std::vector<ConvertInput> in;
    // The stored c_str pointers stay valid because paths outlives the pfnConvertFiles call.
    for (const std::string& p : paths) in.push_back({p.c_str(), 0, 0, frame});
    ConvertRequest r = {};
    r.inputCount = (int)in.size();
    r.inputs = in.data();
    r.outputFolder = folder.c_str();
    r.outputName = name;
    r.outputExt = ".tmp";
    r.outputFormat = QF_FORMAT_BMP;
    r.outputOption = 1;
    const int rc = table_->pfnConvertFiles(&r);
    if (rc == 0) {
      EXPECT_NE(r.outputs, nullptr);
      for (int i = 0; names && i < r.outputCount; ++i)
        names->push_back(std::string(r.outputs[i].name, strnlen(r.outputs[i].name, 260)));
    } else {
      EXPECT_EQ(r.outputs, nullptr);
    }
    TestFree(r.outputs);
    return rc;
  }

  static HMODULE module_;
  static ModuleInterface* table_;
};
HMODULE Module::module_ = nullptr;
ModuleInterface* Module::table_ = nullptr;

TEST_F(Module, RecognisesDicomByContentAndNothingElse) {
  const std::string dir = Fixtures(), tmp = TempFolder("qfcan");
  // A DICOM file under another name, and a raw data set without the preamble.
  CopyFileA((dir + "\\g8.dcm").c_str(), (tmp + "\\picture.jpg").c_str(), FALSE);
  std::ifstream in(dir + "\\g8-implicit.dcm", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Skip preamble and the meta group: the data set starts with the first group-8 element.
  size_t at = all.find(std::string("\x08\x00", 2), 132);
  ASSERT_NE(at, std::string::npos);
  std::ofstream((tmp + "\\raw-dataset").c_str(), std::ios::binary) << all.substr(at);
  // Being claimed depends on content alone: DICOM named .jpg is claimed and a BMP is not. A
  // folder, a missing file, an empty string and null are all answered 0 rather than failing.
  EXPECT_EQ(table_->pfnCanReadFile((tmp + "\\picture.jpg").c_str()), 1);
  EXPECT_EQ(table_->pfnCanReadFile((tmp + "\\raw-dataset").c_str()), 1);
  EXPECT_EQ(table_->pfnCanReadFile((dir + "\\mr12-j2k.dcm").c_str()), 1);
  EXPECT_EQ(table_->pfnCanReadFile((dir + "\\pic.bmp").c_str()), 0);
  EXPECT_EQ(table_->pfnCanReadFile(dir.c_str()), 0);
  EXPECT_EQ(table_->pfnCanReadFile((dir + "\\missing.dcm").c_str()), 0);
  EXPECT_EQ(table_->pfnCanReadFile(""), 0);
  EXPECT_EQ(table_->pfnCanReadFile(nullptr), 0);
  // The raw data set decodes like the file it came from.
  std::vector<std::string> a, b;
  // The different output names keep the two conversions from writing over each other, so the byte
  // comparison really sets two files side by side.
  ASSERT_EQ(ToBmp(tmp, "raw", {tmp + "\\raw-dataset"}, &a), 0);
  ASSERT_EQ(ToBmp(tmp, "full", {dir + "\\g8.dcm"}, &b), 0);
  std::ifstream fa(tmp + "\\" + a[0], std::ios::binary), fb(tmp + "\\" + b[0], std::ios::binary);
  std::string sa((std::istreambuf_iterator<char>(fa)), {}), sb((std::istreambuf_iterator<char>(fb)), {});
  EXPECT_FALSE(sa.empty());
  EXPECT_EQ(sa, sb);
  // The streams are closed before EmptyFolder deletes the files they read.
  fa.close();
  fb.close();
  EmptyFolder(tmp);
}

TEST_F(Module, WritesFramesInOrderUnderUniqueNames) {
  const std::string dir = Fixtures(), tmp = TempFolder("qfframes");
  EmptyFolder(tmp);
  std::vector<std::string> names;
  // Two inputs with 3 and 1 frames give 4 names. They must be exactly the folder's contents and
  // strictly increasing, which means the names follow file order and then frame order.
  ASSERT_EQ(ToBmp(tmp, "~Wu1", {dir + "\\ct16.dcm", dir + "\\g8.dcm"}, &names), 0);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(ListFolder(tmp), std::vector<std::string>(names.begin(), names.end()));
  for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]);
  // One frame only.
  std::vector<std::string> one;
  // The same output name again, now only frame 2. The new name must differ from the four files
  // already in the folder.
  ASSERT_EQ(ToBmp(tmp, "~Wu1", {dir + "\\ct16.dcm"}, &one, 2), 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).count(one[0]), 0u);
  EmptyFolder(tmp);
  EXPECT_EQ(g_live.load(), 0);
}

// What the library claims it converts: wide colour samples and a dose grid
// with a tiny rescale slope included.
TEST_F(Module, ClaimedFilesConvert) {
  const std::string dir = Fixtures(), tmp = TempFolder("qfclaim");
  EmptyFolder(tmp);
  // Each file must be claimed and must convert to exactly one BMP. The folder is emptied after
  // each one so the next conversion starts clean.
  for (const char* name : {"rgb32.dcm", "rgb16.dcm", "rgb16-rle.dcm", "dose.dcm"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(table_->pfnCanReadFile((dir + "\\" + name).c_str()), 1);
    std::vector<std::string> names;
    EXPECT_EQ(ToBmp(tmp, "claim", {dir + "\\" + name}, &names), 0);
    EXPECT_EQ(names.size(), 1u);
    EmptyFolder(tmp);
  }
  EXPECT_EQ(g_live.load(), 0);
}

TEST_F(Module, FailedRequestLeavesNothingBehind) {
  const std::string dir = Fixtures(), tmp = TempFolder("qffail");
  EmptyFolder(tmp);
  // A truncated DICOM file after a good one: no frame of either may remain.
  std::ifstream in(dir + "\\mr12.dcm", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // The cut copy goes into its own folder so it never shows in tmp's listing. Dropping the last
  // 3000 bytes truncates mr12's pixel data.
  std::string cut = TempFolder("qfcut") + "\\cut.dcm";
  std::ofstream(cut.c_str(), std::ios::binary) << all.substr(0, all.size() - 3000);
  // The four failures are a truncated file after a good one, a text file, a missing output folder,
  // and frame 5 of g8, which has a single frame. None of them may leave a file in tmp, not even
  // the good first input's frame.
  EXPECT_NE(ToBmp(tmp, "x", {dir + "\\g8.dcm", cut}, nullptr), 0);
  EXPECT_NE(ToBmp(tmp, "x", {dir + "\\manifest.txt"}, nullptr), 0);
  EXPECT_NE(ToBmp(tmp + "\\no-such-folder", "x", {dir + "\\g8.dcm"}, nullptr), 0);
  EXPECT_NE(ToBmp(tmp, "x", {dir + "\\g8.dcm"}, nullptr, 5), 0);
  EXPECT_TRUE(ListFolder(tmp).empty());
  EXPECT_EQ(g_live.load(), 0);
}

TEST_F(Module, ConcurrentRequestsDoNotCollide) {
  const std::string dir = Fixtures(), tmp = TempFolder("qfthreads");
  EmptyFolder(tmp);
  // Thread t converts inputs[t % 4], so two threads share each input. All of them write under the
  // one name "same" into one folder, and each repeats this three times.
  const char* inputs[] = {"ct16-rle.dcm", "mr12-jpegls.dcm", "rgb-j2k.dcm", "g8-jpegll.dcm"};
  std::vector<std::vector<std::string>> names(8);
  // Only thread t writes results[t] and names[t]; the main thread reads them only after every
  // join.
  std::vector<int> results(8, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 3; ++k) {
        std::vector<std::string> n;
        results[t] = ToBmp(tmp, "same", {dir + "\\" + inputs[t % 4]}, &n);
        // A thread stops at its first failure and keeps that code, so the check after the joins
        // reports it.
        if (results[t] != 0) return;
        names[t].insert(names[t].end(), n.begin(), n.end());
      }
    });
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  size_t total = 0;
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(results[t], 0);
    total += names[t].size();
    all.insert(names[t].begin(), names[t].end());
  }
  // No name may be handed to two requests, and the folder must hold exactly as many files as were
  // reported. Both must hold even though the name and folder were shared under concurrency.
  EXPECT_EQ(all.size(), total);
  EXPECT_EQ(ListFolder(tmp).size(), total);
  EmptyFolder(tmp);
}

TEST_F(Module, FileInformation) {
  const std::string dir = Fixtures();
  FileInfoRequest q = {};
  ASSERT_EQ(table_->pfnReadFileInfo((dir + "\\ct16.dcm").c_str(), &q), 0);
  EXPECT_EQ(q.width, 64);
  EXPECT_EQ(q.height, 48);
  // Without QF_FILEINFO_TAGS no tag tree is built.
  EXPECT_EQ(q.tags, nullptr);
  q = {};
  ASSERT_EQ(table_->pfnReadFileInfo((dir + "\\pic.bmp").c_str(), &q), 0);
  EXPECT_EQ(q.width, 40);
  EXPECT_EQ(q.height, 30);
  // A PNM file of several images (some of text samples), TIFF pages, a page
  // turned by its orientation: the information gives the first image's size
  // and counts every image as ImageMagick reads them (a record each in its file).
  for (const char* name : {"several.pnm", "pages.tif", "rgb8-6-strips.tif", "grey8-8-tiles.tif"}) {
    SCOPED_TRACE(name);
    const std::string file = dir + "\\variants\\pictures\\" + name;
    std::ifstream judged(file + ".expected-rgb", std::ios::binary);
    int images = 0, first[3] = {0, 0, 0};
    // Each record is three int32s (images, height, width) followed by the pixels as RGB bytes. A
    // {1,30,40} record makes the read skip 1*30*40*3 = 3600 bytes to reach the next record.
    for (int32_t shape[3]; judged.read((char*)shape, sizeof shape); ++images) {
      if (images == 0) std::copy(shape, shape + 3, first);
      judged.seekg((std::streamoff)shape[0] * shape[1] * shape[2] * 3, std::ios::cur);
    }
    ASSERT_GT(images, 0);
    q = {};
    ASSERT_EQ(table_->pfnReadFileInfo(file.c_str(), &q), 0);
    EXPECT_EQ(q.info5, images);
    EXPECT_EQ(q.width, first[2]);
    EXPECT_EQ(q.height, first[1]);
  }
  q = {};
  EXPECT_NE(table_->pfnReadFileInfo((dir + "\\missing.dcm").c_str(), &q), 0);
  EXPECT_NE(table_->pfnReadFileInfo("", &q), 0);
  q = {};
  // With the tag flag the tree is allocated through pfnAlloc, so g_live stays above 0 until the
  // caller frees it. Children are freed before the arrays that hold them, which brings the count
  // back to 0.
  q.flags = QF_FILEINFO_TAGS;
  ASSERT_EQ(table_->pfnReadFileInfo((dir + "\\utf8.dcm").c_str(), &q), 0);
  ASSERT_GT(q.tagCount, 10);
  ASSERT_NE(q.tags, nullptr);
  EXPECT_GT(g_live.load(), 0);
  // Free the tree as a program would.
  std::function<void(TagRecord*, int)> release = [&](TagRecord* r, int n) {
    for (int i = 0; i < n; ++i)
      if (r[i].children) release(r[i].children, r[i].childCount);
    TestFree(r);
  };
  release(q.tags, q.tagCount);
  EXPECT_EQ(g_live.load(), 0);
}

// Files pydicom and dcmtk read (dicom-info.txt, made at set-up): Enhanced CT
// with one functional group present but empty, a deflated flood of empty
// elements; and headers past the decode limit, which the library refuses on
// both entry points, as decoding does.
TEST_F(Module, DicomInformationAsPydicomReadsIt) {
  std::ifstream list(Fixtures() + "\\dicom-info.txt");
  std::string line;
  int checked = 0;
  // Each line holds a name followed by either "refused" or width, height and frame count.
  while (std::getline(list, line)) {
    std::istringstream in(line);
    std::string name, first;
    int width = 0, height = 0, frames = 0;
    in >> name >> first;
    const bool refused = first == "refused";
    if (!refused) {
      width = atoi(first.c_str());
      in >> height >> frames;
    }
    SCOPED_TRACE(line);
    const std::string path = Fixtures() + "\\" + name;
    // A refused file must be unclaimed, and both ReadFileInfo calls must fail without leaving a
    // tag tree.
    EXPECT_EQ(table_->pfnCanReadFile(path.c_str()), refused ? 0 : 1);
    for (int flags : {0, (int)QF_FILEINFO_TAGS}) {
      FileInfoRequest q = {};
      q.flags = flags;
      const int rc = table_->pfnReadFileInfo(path.c_str(), &q);
      // The flood's tag tree alone would take a gigabyte: refused.
      if (refused || (flags && name == "flood.dcm")) {
        EXPECT_NE(rc, 0);
        EXPECT_EQ(q.tags, nullptr);
        continue;
      }
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(q.width, width);
      EXPECT_EQ(q.height, height);
      EXPECT_EQ(q.info5, frames);
      // A tree is returned exactly when it was asked for, and each one is released so the count
      // check at the end holds.
      EXPECT_EQ(q.tags != nullptr, flags != 0);
      std::function<void(TagRecord*, int)> release = [&](TagRecord* r, int n) {
        for (int i = 0; i < n; ++i)
          if (r[i].children) release(r[i].children, r[i].childCount);
        TestFree(r);
      };
      if (q.tags) release(q.tags, q.tagCount);
    }
    ++checked;
  }
  EXPECT_GE(checked, 8);
  EXPECT_EQ(g_live.load(), 0);
}

// The DICOM matrix made at set-up (dicom-matrix.py) through the module's own
// entry points: each file dcm2pnm renders is claimed, its information gives
// dcm2pnm's size and frames, and ConvertFiles writes every frame; where the
// picture needs no window from outside (the file's own, or colour), the
// written frames are dcm2pnm's. Files dcm2pnm refuses are refused.
TEST_F(Module, DicomMatrixThroughEveryEntryPoint) {
  const char* b = getenv("RS_BINARY_DIR");
  ASSERT_NE(b, nullptr);
  const std::string matrix = WinPath(std::string(b) + "/testdata/dicom-matrix");
  std::ifstream list(matrix + "\\matrix.txt");
  const std::string tmp = TempFolder("qfmatrix");
  EmptyFolder(tmp);
  std::string name, file, kind;
  double center = 0, width = 0;
  int tolerance = 0, rows = 0, compared = 0;
  // Each row gives a name, a file, a kind ("colour", "grey", "refused" or another), a window
  // centre and width, and a pixel tolerance.
  while (list >> name >> file >> kind >> center >> width >> tolerance) {
    SCOPED_TRACE(name);
    ++rows;
    std::string path = matrix + "\\" + file;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::vector<std::string> refs;
    // The reference frames are name.0, name.1 and so on, up to the first that is missing. Their
    // count is the frame count the module must report and write.
    for (int f = 0;; ++f) {
      const std::string ref =
          matrix + "\\ref\\" + name + "." + std::to_string(f) + (kind == "colour" ? ".ppm" : ".pgm");
      if (GetFileAttributesA(ref.c_str()) == INVALID_FILE_ATTRIBUTES) break;
      refs.push_back(ref);
    }
    std::vector<std::string> names;
    // For a refused file only the conversion's failure is checked; no references are needed.
    if (kind == "refused") {
      EXPECT_NE(ToBmp(tmp, "m", {path}, &names), 0);
      EmptyFolder(tmp);
      continue;
    }
    ASSERT_FALSE(refs.empty());
    int rw = 0, rh = 0, rc = 0;
    std::vector<uint8_t> ref;
    ASSERT_TRUE(qftest::ReadPnm(refs[0], rw, rh, rc, ref));
    EXPECT_EQ(table_->pfnCanReadFile(path.c_str()), 1);
    FileInfoRequest q = {};
    ASSERT_EQ(table_->pfnReadFileInfo(path.c_str(), &q), 0);
    EXPECT_EQ(q.width, rw);
    EXPECT_EQ(q.height, rh);
    EXPECT_EQ(q.info5, (int)refs.size());
    ASSERT_EQ(ToBmp(tmp, "m", {path}, &names), 0);
    ASSERT_EQ(names.size(), refs.size());
    for (size_t f = 0; f < refs.size(); ++f) {
      int w = 0, h = 0, c = 0;
      std::vector<uint8_t> got;
      std::string error;
      ASSERT_TRUE(qf::ReadBmp(tmp + "\\" + names[f], w, h, c, got, error)) << error;
      ASSERT_TRUE(qftest::ReadPnm(refs[f], rw, rh, rc, ref));
      ASSERT_EQ(w, rw);
      ASSERT_EQ(h, rh);
      // Grey references were rendered with a window given to dcm2pnm, so only their size can be
      // compared.
      if (kind == "grey") continue;  // dcm2pnm was given a window from outside
      ASSERT_EQ(c, rc);
      int worst = 0;
      // The largest difference of any byte must stay within the row's tolerance. With a tolerance
      // of 0 every byte must match.
      for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, std::abs((int)got[i] - (int)ref[i]));
      EXPECT_LE(worst, tolerance) << "frame " << f;
      ++compared;
    }
    EmptyFolder(tmp);
  }
  // A missing list makes the loop run zero times, so these minimum counts turn that into a failure
  // instead of an empty pass.
  EXPECT_GE(rows, 100);
  EXPECT_GE(compared, 40);
  EXPECT_EQ(g_live.load(), 0);
}

TEST_F(Module, QueryListAndReleaseAreSafeToRepeat) {
  ListBuffer list = {};
  // The list buffer belongs to the caller and is freed with TestFree. Release twice in a row must
  // return 0 both times, and Initialize afterwards restores the module for the remaining tests and
  // for TearDownTestSuite's own Release.
  ASSERT_EQ(table_->pfnQueryList(0, &list), 0);
  EXPECT_GT(list.count, 0);
  ASSERT_NE(list.buffer, nullptr);
  TestFree(list.buffer);
  EXPECT_EQ(table_->pfnRelease(), 0);
  EXPECT_EQ(table_->pfnRelease(), 0);
  EXPECT_EQ(table_->pfnInitialize(), 0);
}

}  // namespace

namespace {

// Volumes in the other formats (some written by teem's unu and minc-tools'
// rawtominc) read to the values they were made from.
TEST_F(Module, ReadsOtherMedicalFormats) {
  const std::string dir = Fixtures() + "\\formats";
  int checked = 0;
  std::set<std::string> seen;
  for (const std::string& name : ListFolder(dir)) {
    // Only ".expected" files start a case. The volume is the same name without that suffix, so
    // "a.nii.gz.expected" checks "a.nii.gz".
    if (name.size() < 9 || name.compare(name.size() - 9, 9, ".expected") != 0) continue;
    const std::string file = dir + "\\" + name.substr(0, name.size() - 9);
    SCOPED_TRACE(file);
    std::ifstream in(dir + "\\" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 12u);
    int32_t shape[3];  // frames, rows, columns
    memcpy(shape, bytes.data(), 12);
    // After the 12-byte shape come float samples: a 252-byte file gives (252-12)/4 = 60 values,
    // which must equal the volume's samples exactly.
    std::vector<float> expected((bytes.size() - 12) / 4);
    memcpy(expected.data(), bytes.data() + 12, expected.size() * 4);
    EXPECT_EQ(table_->pfnCanReadFile(file.c_str()), 1);
    qf::Volume v;
    std::string error;
    ASSERT_TRUE(qf::LoadVolume(file, v, error)) << error;
    EXPECT_EQ(std::vector<int>({v.frames, v.height, v.width}), std::vector<int>(shape, shape + 3));
    EXPECT_EQ(v.grey, expected);
    seen.insert(qf::Extension(file));
    ++checked;
  }
  EXPECT_GE(checked, 10);
  // Each listed extension needs at least one volume, so the test fails if a format's fixture is
  // missing. This includes the compound ".nii.gz".
  for (const char* ext : {".mha", ".mhd", ".nii", ".nii.gz", ".hdr", ".img", ".nrrd"})
    EXPECT_TRUE(seen.count(ext)) << ext;
  // What cannot be shown is not claimed.
  for (const std::string& name : ListFolder(dir + "\\refused")) {
    const std::string file = dir + "\\refused\\" + name;
    EXPECT_EQ(table_->pfnCanReadFile(file.c_str()), 0) << file;
    qf::Volume v;
    std::string error;
    EXPECT_FALSE(qf::LoadVolume(file, v, error)) << file;
  }
  // Frames come out as files like DICOM frames do.
  const std::string tmp = TempFolder("qfformats");
  EmptyFolder(tmp);
  std::vector<std::string> names;
  // float.nii.gz's three frames become three BMP files, just as a three-frame DICOM file would.
  ASSERT_EQ(ToBmp(tmp, "v", {dir + "\\float.nii.gz"}, &names), 0);
  EXPECT_EQ(names.size(), 3u);
  EmptyFolder(tmp);
}

TEST_F(Module, DamagedVolumesFailCleanly) {
  const std::string dir = Fixtures() + "\\formats", tmp = TempFolder("qfdamaged");
  EmptyFolder(tmp);
  // Copies the first keep bytes of a fixture into tmp; a file shorter than that is copied whole.
  auto cut = [&](const std::string& from, const std::string& to, size_t keep) {
    std::ifstream in(dir + "\\" + from, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(tmp + "\\" + to, std::ios::binary) << all.substr(0, std::min(keep, all.size()));
  };
  cut("scaled.nii", "cut.nii", 600);
  cut("plain.nrrd", "cut.nrrd", 120);
  cut("packed.mha", "cut.mha", 150);
  // A detached header copied without its data file, so the samples it names cannot be found.
  cut("detached.mhd", "orphan.mhd", 1000);  // its data file is not beside it
  cut("float.nii.gz", "cut.nii.gz", 100);
  // The MINC case runs only when its fixture exists.
  if (GetFileAttributesA((dir + "\\rawtominc.mnc").c_str()) != INVALID_FILE_ATTRIBUTES)
    cut("rawtominc.mnc", "cut.mnc", 900);
  for (const std::string& name : ListFolder(tmp)) {
    SCOPED_TRACE(name);
    qf::Volume v;
    std::string error;
    // Every damaged copy must fail to load with a message, not just a false return.
    EXPECT_FALSE(qf::LoadVolume(tmp + "\\" + name, v, error));
    EXPECT_FALSE(error.empty());
  }
  // A file whose raw samples are cut short or missing is not claimed either.
  for (const char* name : {"cut.nii", "cut.nrrd", "orphan.mhd"})
    EXPECT_EQ(table_->pfnCanReadFile((tmp + "\\" + name).c_str()), 0) << name;
  std::vector<std::string> names;
  // Conversion of a truncated volume must also fail.
  EXPECT_NE(ToBmp(tmp, "v", {tmp + "\\cut.nii"}, &names), 0);
  EmptyFolder(tmp);
}

}  // namespace
