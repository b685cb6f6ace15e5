// The DICOM pixel matrix (dicom-matrix.py): one row a file, every frame of it
// rendered by the library with the row's window and compared with dcm2pnm's
// rendering of the same file; rows dcm2pnm cannot render must be refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
// Defined only when the address sanitizer is built in, so the heap-peak check in the flood test
// below runs only in that build.
#define QF_MATRIX_HEAP_HOOKS 1
#endif
#endif

#include "modules/quillfen/QfCore.h"
#include "tests/modules/quillfen/TestFiles.h"

namespace {

// Falls back to the working folder when RS_BINARY_DIR is unset.
std::string MatrixPath(const std::string& name) {
  const char* b = getenv("RS_BINARY_DIR");
  return std::string(b ? b : ".") + "/testdata/dicom-matrix/" + name;
}

// One line of matrix.txt. A kind of "refused" expects loading to fail, "colour" expects three
// channels under the identity window, and "file-window" takes the file's own window. Any other
// kind renders grey with center and width. Tolerance is the largest difference allowed per sample.
struct Row {
  std::string name, file, kind;
  double center = 0, width = 0;
  int tolerance = 0;
};

// gtest names a failing row by this.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name << " (" << r.file << ", " << r.kind << ")"; }

// Reading stops at the first line that fails to parse, or when the file is missing;
// CoverThePipelinesInputs catches a short list by requiring at least 100 rows and the named rows.
std::vector<Row> LoadRows() {
  std::vector<Row> rows;
  std::ifstream in(MatrixPath("matrix.txt"));
  Row r;
  while (in >> r.name >> r.file >> r.kind >> r.center >> r.width >> r.tolerance) rows.push_back(r);
  return rows;
}

// Reads the file in a child first: a crash there fails the row, not the run.
std::string CrashOf(const std::string& path) {
  // Flushing before fork keeps pending stdio output from being copied into the child as well.
  fflush(nullptr);
  const pid_t pid = fork();
  // The child runs both the information path and the loading path and ignores their results; only
  // how it ends matters. _exit skips the child's exit handlers and gtest teardown.
  if (pid == 0) {
    qf::Volume v;
    std::string error;
    FileInfoRequest info = {};
    qf::ReadDicomInfo(path, false, &info, error);
    qf::LoadDicom(path, v, error);
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return "could not fork";
  // A crash such as a segmentation fault comes back as its signal, for example "killed by signal
  // 11".
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  // A child that leaves through exit with a nonzero status, rather than reaching _exit(0), also
  // fails the row.
  if (WEXITSTATUS(status) != 0) return "ended with status " + std::to_string(WEXITSTATUS(status));
  return "";
}

class DicomMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(DicomMatrix, FramesAsDcm2pnmRendersThem) {
  const Row& row = GetParam();
  const std::string path = MatrixPath(row.file);
  // The crash probe runs before the in-process load, so a file that crashes fails only its own row
  // instead of ending the run.
  const std::string crash = CrashOf(path);
  ASSERT_EQ(crash, "") << row.name << ": loading crashes";
  qf::Volume v;
  std::string error;
  const bool read = qf::LoadDicom(path, v, error);
  FileInfoRequest info = {};
  std::string infoError;
  const bool described = qf::ReadDicomInfo(path, false, &info, infoError);
  // Refused rows return before the information result is checked, so there it may be either way.
  if (row.kind == "refused") {
    EXPECT_FALSE(read) << row.name << ": dcm2pnm renders nothing, the library reads " << v.frames << " frames";
    EXPECT_FALSE(error.empty());
    return;
  }
  ASSERT_TRUE(read) << row.name << ": refused: " << error;
  EXPECT_TRUE(described) << row.name << ": file information refused: " << infoError;
  const bool colour = row.kind == "colour";
  ASSERT_EQ(v.channels, colour ? 3 : 1) << row.name;
  int frames = 0;
  // Reference frames are counted by probing name.0, name.1 and so on until the first missing file,
  // so a gap ends the count.
  while (std::ifstream(MatrixPath("ref/" + row.name + "." + std::to_string(frames) + (colour ? ".ppm" : ".pgm"))))
    ++frames;
  ASSERT_GT(frames, 0) << "no reference for " << row.name;
  ASSERT_EQ(v.frames, frames) << row.name;
  // A failed information read is already reported above; its sizes are compared only when it
  // succeeded.
  if (described) {
    EXPECT_EQ(info.width, v.width);
    EXPECT_EQ(info.height, v.height);
    EXPECT_EQ(info.info5, v.frames);
  }
  int largest = 0;
  for (int f = 0; f < frames; ++f) {
    int w = 0, h = 0, ch = 0;
    std::vector<uint8_t> ref, out;
    const std::string refPath = MatrixPath("ref/" + row.name + "." + std::to_string(f) + (colour ? ".ppm" : ".pgm"));
    ASSERT_TRUE(qftest::ReadPnm(refPath, w, h, ch, ref)) << refPath;
    ASSERT_EQ(v.width, w) << row.name << " frame " << f;
    ASSERT_EQ(v.height, h) << row.name << " frame " << f;
    // A colour frame comes out as stored under the identity window.
    // Grey frames under the row's window, or the file's where dcm2pnm took it.
    double center = row.center, width = row.width;
    // Center 127.5 with width 256 maps 0..255 onto itself, so stored colour samples pass through
    // unchanged.
    if (colour)
      center = 127.5, width = 256;
    else if (row.kind == "file-window")
      qf::DefaultWindow(v, f, center, width);
    qf::RenderFrame(v, f, center, width, out);
    ASSERT_EQ(out.size(), ref.size());
    size_t over = 0, first = 0;
    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      const int d = std::abs((int)out[i] - (int)ref[i]);
      // over++ == 0 holds only at the first sample past the tolerance, so first keeps that
      // sample's index.
      if (d > row.tolerance && over++ == 0) first = i;
      worst = std::max(worst, d);
    }
    largest = std::max(largest, worst);
    // The reported position comes from first / ch, which is the pixel index. For example, w 4, ch
    // 3 and first 27 give pixel 9, which is x 1, y 2.
    EXPECT_EQ(over, 0u) << row.name << " frame " << f << ": " << over << " of " << ref.size()
                        << " samples differ from dcm2pnm's by more than " << row.tolerance << " (largest " << worst
                        << "); first at x " << first / ch % w << " y " << first / ch / w << ": " << (int)out[first]
                        << " for " << (int)ref[first];
  }
  if (row.tolerance > 0) printf("%s: largest difference %d (bound %d)\n", row.name.c_str(), largest, row.tolerance);
}

// gtest parameter names take only letters, digits and underscores, so "ct16s-jpeg-sv1" becomes
// "ct16s_jpeg_sv1".
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!isalnum((unsigned char)c)) c = '_';
  return n;
}

// LoadRows runs when the suite is registered, before any test starts.
INSTANTIATE_TEST_SUITE_P(Files, DicomMatrix, ::testing::ValuesIn(LoadRows()), RowName);

// The matrix holds what the pixel pipeline takes in: a missing generator step
// shows here rather than as fewer rows.
TEST(DicomMatrixRows, CoverThePipelinesInputs) {
  const std::vector<Row> rows = LoadRows();
  ASSERT_GE(rows.size(), 100u);
  std::vector<std::string> names;
  for (const Row& r : rows) names.push_back(r.name);
  // Each input the pipeline handles must have its own row.
  for (const char* n : {"ct16s-bigendian",
                        "ct16s-deflated",
                        "ct16s-rle",
                        "ct16s-jpeg-sv1",
                        "ct16s-jpegls",
                        "ct16s-j2k",
                        "mr12-jpeg-extended",
                        "mr12-jpegls-near",
                        "sc8-jpeg-baseline",
                        "bs12-hb15-unsigned",
                        "bs12-hb13-signed",
                        "bits1-5x5-3frames",
                        "bits1-5x3",
                        "dx-intercept",
                        "nm-inverted",
                        "rtimage-inverted",
                        "xa-rescale-ignored",
                        "cr-modality-lut",
                        "cr12-mono1",
                        "enhanced-ct-empty-measures",
                        "enhanced-ct-empty-transformation",
                        "enhanced-ct-empty-position",
                        "enhanced-mr-per-frame",
                        "rtdose32",
                        "ybr-partial-422",
                        "ybr-full-422",
                        "rgb-j2k-rct",
                        "rgb-j2k-ict",
                        "rgb-planar-dcmcrle",
                        "rgb-planar-gdcmrle",
                        "palette-8bit-entries",
                        "palette-16bit-first16",
                        "ybr-partial-420",
                        "dx-intercept-file-window",
                        "enhanced-ct-per-frame-voi",
                        "enhanced-ct-both-voi"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

#ifdef QF_MATRIX_HEAP_HOOKS
// Live heap bytes while a load runs, from the sanitizer's allocator.
std::atomic<bool> counting{false};
// These are atomic because the allocator hooks may fire from any thread.
std::atomic<long long> live{0}, peak{0};
void OnMalloc(const volatile void*, size_t size) {
  if (!counting) return;
  const long long now = live += (long long)size;
  long long p = peak;
  // The loop retries until the stored peak is at least now; a failed compare_exchange_weak reloads
  // p with the current peak.
  while (now > p && !peak.compare_exchange_weak(p, now)) {
  }
}
void OnFree(const volatile void* ptr) {
  // The free hook receives no size, so the block's size is asked of the sanitizer's allocator.
  if (counting) live -= (long long)__sanitizer_get_allocated_size((const void*)ptr);
}
#endif

// About 983,000 empty private elements in a 1.4 MB deflated file: the picture
// is read within 100 MB of heap and a second.
TEST(DicomMatrixFlood, ManyEmptyElementsCostLittle) {
  std::ifstream in(MatrixPath("flood.txt"));
  std::string file;
  long long elements = 0, bytes = 0;
  double center = 0, width = 0;
  ASSERT_TRUE(in >> file >> elements >> bytes >> center >> width);
  EXPECT_GE(elements, 980000);
  // 2 << 20 is 2,097,152 bytes, or 2 MiB.
  EXPECT_LT(bytes, 2 << 20);
#ifdef QF_MATRIX_HEAP_HOOKS
  // The hooks stay installed after this test; the counting flag alone switches them off.
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  live = 0;
  peak = 0;
  counting = true;
#endif
  const auto start = std::chrono::steady_clock::now();
  qf::Volume v;
  std::string error;
  const bool read = qf::LoadDicom(MatrixPath(file), v, error);
  std::vector<uint8_t> px;
  // The timed span covers the render as well as the load.
  if (read) qf::RenderFrame(v, 0, center, width, px);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#ifdef QF_MATRIX_HEAP_HOOKS
  // Counting stops before the report is formatted, so the printf does not add to the peak.
  counting = false;
  // Converts the peak from bytes to MiB: 1048576 bytes each.
  const double mb = peak / 1048576.0;
  printf("flood: %.2f s, heap peak %.1f MB\n", seconds, mb);
  EXPECT_LE(mb, 100.0) << "heap peak while reading the flood";
#else
  printf("flood: %.2f s\n", seconds);
#endif
  // The load's result is asserted only after the time and heap have been printed, so a refusal
  // still reports both.
  ASSERT_TRUE(read) << error;
#ifdef QF_MATRIX_HEAP_HOOKS
  // An unoptimised build under the address sanitizer is several times
  // slower than the shipped one, whose bound is a second.
  EXPECT_LE(seconds, 5.0);
#else
  EXPECT_LE(seconds, 1.0);
#endif
  int w = 0, h = 0, ch = 0;
  std::vector<uint8_t> ref;
  ASSERT_TRUE(qftest::ReadPnm(MatrixPath("ref/flood.0.pgm"), w, h, ch, ref));
  EXPECT_EQ(v.frames, 1);
  ASSERT_EQ(v.width, w);
  ASSERT_EQ(v.height, h);
  // The flood's picture must match dcm2pnm's byte for byte, with no tolerance.
  EXPECT_TRUE(px == ref) << "the flood's picture is not dcm2pnm's";
}

}  // namespace
