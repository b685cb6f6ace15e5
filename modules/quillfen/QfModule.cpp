// Quillfen.dll: the exported table and the requests behind it.
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <atomic>
#include <memory>
#include <mutex>

#include "modules/quillfen/QfReader.h"
#include "modules/quillfen/QfViewer.h"

namespace {

// The module handle saved when the DLL attaches; the viewer window class is registered and
// unregistered against it.
HINSTANCE g_instance = nullptr;
// Guards g_initialized, so warm-up plus class registration, and unregistration, each run as one
// step.
std::mutex g_stateLock;
// Set only after both warm-up and class registration succeed, so a failed Initialize can simply be
// called again.
bool g_initialized = false;

int QF_CALL Initialize();
int QF_CALL Release();
int QF_CALL ConvertFiles(ConvertRequest* request);
int QF_CALL CanReadFile(const char* path);
int QF_CALL ReadFileInfo(const char* path, FileInfoRequest* request);
int QF_CALL QueryList(int kind, ListBuffer* list);
QfWindow QF_CALL CreateViewer(QfWindow parent);

// The program writes its allocator into this table, so it stays writable.
ModuleInterface g_table = {Initialize,  Release,      nullptr,   nullptr, ConvertFiles, CreateViewer,
                           CanReadFile, ReadFileInfo, QueryList, nullptr, nullptr,      nullptr};

// Shared by all conversions. fetch_add gives each stem a distinct number within the process, even
// when requests run on several threads.
std::atomic<unsigned> g_requestCounter{0};

// The host must write pfnAlloc and pfnFree into g_table before this call, or it returns -1. Once
// it succeeds, later calls do nothing and return 0.
int QF_CALL Initialize() {
  std::lock_guard<std::mutex> lock(g_stateLock);
  if (!g_table.pfnAlloc || !g_table.pfnFree) return -1;
  if (!g_initialized) {
    // Warm the readers' shared tables before any thread races for them.
    qf::WarmUp();
    // On failure g_initialized stays false, so the next Initialize warms up and tries to register
    // again.
    if (!qf::RegisterViewerClass(g_instance)) return -1;
    g_initialized = true;
  }
  return 0;
}

// Release can be called repeatedly. It unregisters only after a successful Initialize, and from
// then on CreateViewer returns null.
int QF_CALL Release() {
  std::lock_guard<std::mutex> lock(g_stateLock);
  if (g_initialized) {
    qf::UnregisterViewerClass(g_instance);
    g_initialized = false;
  }
  return 0;
}

// The stem is the name ("frame" when the name is null or empty), then the process id and the
// counter. For example, "scan" in process 1200 with counter 7 gives "scan-1200-7".
std::string UniqueStem(const char* name) {
  char buf[96];
  snprintf(buf, sizeof buf, "-%lu-%u", (unsigned long)GetCurrentProcessId(), g_requestCounter.fetch_add(1));
  return std::string(name && *name ? name : "frame") + buf;
}

// Even with no names, one zeroed entry is allocated, so success always yields a non-null pointer.
// Each copy leaves the name field's last byte as the zero terminator from memset. value holds the
// entry's index.
ConvertOutput* MakeOutputs(const std::vector<std::string>& names) {
  const size_t n = names.empty() ? 1 : names.size();
  ConvertOutput* out = static_cast<ConvertOutput*>(qf::Alloc(n * sizeof(ConvertOutput)));
  if (!out) return nullptr;
  memset(out, 0, n * sizeof(ConvertOutput));
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t len = std::min(names[i].size(), sizeof out[i].name - 1);
    memcpy(out[i].name, names[i].data(), len);
    out[i].value = (int32_t)i;
  }
  return out;
}

// Needs an existing folder. Files are numbered across all inputs: stem-00000.bmp, stem-00001.bmp,
// and so on. Any failure deletes every file written so far, so the caller gets either all outputs
// or none.
int ConvertToBmp(ConvertRequest* r) {
  const std::string folder = r->outputFolder ? r->outputFolder : "";
  if (folder.empty() || !qf::IsDirectory(folder)) return -1;
  const std::string stem = UniqueStem(r->outputName);
  std::vector<std::string> names;
  auto fail = [&]() {
    for (const std::string& n : names) DeleteFileA(qf::JoinPath(folder, n).c_str());
    return -1;
  };
  std::vector<uint8_t> pixels;
  for (int i = 0; i < r->inputCount; ++i) {
    const ConvertInput& in = r->inputs[i];
    // An empty path fails the whole request and also removes the files of earlier inputs.
    if (!in.path || !*in.path) return fail();
    std::string error;
    if (in.format == QF_FORMAT_BMP) {
      int w, h, c;
      if (!qf::ReadBmp(in.path, w, h, c, pixels, error)) return fail();
      char num[32];
      snprintf(num, sizeof num, "-%05zu.bmp", names.size());
      const std::string name = stem + num;
      if (!qf::WriteBmp(qf::JoinPath(folder, name), w, h, c, pixels.data())) return fail();
      names.push_back(name);
      continue;
    }
    std::vector<qf::Volume> images;
    if (!qf::LoadImages(in.path, images, error)) return fail();
    // Frames are counted across the file's images (pages, animation frames).
    int index = 0;
    bool found = false;
    for (const qf::Volume& img : images)
      for (int f = 0; f < img.frames; ++f, ++index) {
        // A negative frame takes every frame. Otherwise only the running index that matches is
        // written. For example, frame 3 with images of 2 and 4 frames picks f = 1 of the second
        // image.
        if (in.frame >= 0 && index != in.frame) continue;
        found = true;
        double c, w;
        qf::DefaultWindow(img, f, c, w);
        qf::RenderFrame(img, f, c, w, pixels);
        char num[32];
        snprintf(num, sizeof num, "-%05zu.bmp", names.size());
        const std::string name = stem + num;
        if (!qf::WriteBmp(qf::JoinPath(folder, name), img.width, img.height, img.channels, pixels.data()))
          return fail();
        names.push_back(name);
      }
    // A frame index past the file's total, or a file with no frames, fails the request.
    if (!found) return fail();
  }
  ConvertOutput* out = MakeOutputs(names);
  if (!out) return fail();
  r->outputs = out;
  r->outputCount = (int32_t)names.size();
  return 0;
}

// Takes exactly one input and a non-empty output name. The file is outputName plus outputExt
// inside outputFolder. The input is first tried as a BMP, whatever its declared format.
int ConvertToDicom(ConvertRequest* r) {
  if (r->inputCount != 1 || !r->outputName || !*r->outputName) return -1;
  const ConvertInput& in = r->inputs[0];
  if (!in.path || !*in.path) return -1;
  std::string name = std::string(r->outputName) + (r->outputExt ? r->outputExt : "");
  const std::string path = qf::JoinPath(r->outputFolder ? r->outputFolder : "", name);
  int w = 0, h = 0, c = 0;
  std::vector<uint8_t> pixels;
  std::string error;
  if (!qf::ReadBmp(in.path, w, h, c, pixels, error)) {
    // Other inputs: the chosen frame (the first by default) as rendered.
    std::vector<qf::Volume> images;
    // An input declared as BMP that ReadBmp rejected is not retried as another kind of image.
    if (in.format == QF_FORMAT_BMP || !qf::LoadImages(in.path, images, error)) return -1;
    // f walks through the images' frame counts. For example, frame 5 with images of 3 and 4 frames
    // skips the first image and ends as f = 2 in the second.
    int f = in.frame >= 0 ? in.frame : 0;
    const qf::Volume* v = nullptr;
    for (const qf::Volume& img : images) {
      if (f < img.frames) {
        v = &img;
        break;
      }
      f -= img.frames;
    }
    if (!v) return -1;
    double wc, ww;
    qf::DefaultWindow(*v, f, wc, ww);
    qf::RenderFrame(*v, f, wc, ww, pixels);
    w = v->width, h = v->height, c = v->channels;
  }
  if (!qf::WriteSecondaryCapture(path, w, h, c, pixels, error)) return -1;
  ConvertOutput* out = MakeOutputs({name});
  // Removes the written file, so no output is left on disk unreported.
  if (!out) {
    DeleteFileA(path.c_str());
    return -1;
  }
  r->outputs = out;
  r->outputCount = 1;
  return 0;
}

// The outputs are cleared before dispatch, so every failure returns with null and 0. The catch
// keeps any C++ exception from leaving the exported call.
int QF_CALL ConvertFiles(ConvertRequest* r) {
  if (!r || r->inputCount <= 0 || !r->inputs) return -1;
  r->outputs = nullptr;
  r->outputCount = 0;
  try {
    switch (r->outputFormat) {
      case QF_FORMAT_BMP:
        return ConvertToBmp(r);
      case QF_FORMAT_DICOM:
        return ConvertToDicom(r);
      default:
        return -1;
    }
  } catch (...) {
    return -1;
  }
}

// Returns 1 or 0. Directories, missing files and exceptions all give 0.
int QF_CALL CanReadFile(const char* path) {
  if (!path || !*path) return 0;
  try {
    if (qf::IsDirectory(path) || !qf::FileExists(path)) return 0;
    // Ordinary pictures that the image container reads stay with the program;
    // a medical volume or a TIFF is claimed only when its header is one the reader takes.
    const qf::Reader* reader = qf::FindReader(path);
    return reader && reader->Claims(path) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Every output is zeroed before any check that can fail, so a failure leaves them cleared. The
// tags flag is passed on to the reader as wantTags.
int QF_CALL ReadFileInfo(const char* path, FileInfoRequest* req) {
  if (!path || !*path || !req) return -1;
  const bool wantTags = (req->flags & QF_FILEINFO_TAGS) != 0;
  req->info1 = req->info2 = req->width = req->height = req->info5 = 0;
  req->tagCount = 0;
  req->tags = nullptr;
  try {
    if (!qf::FileExists(path)) return -1;
    std::string error;
    const qf::Reader* reader = qf::FindReader(path);
    if (reader) return reader->Info(path, wantTags, req, error) ? 0 : -1;
    // Files no reader recognises: the size a picture header may still give.
    int w = 0, h = 0;
    if (!qf::ReadPictureSize(path, w, h)) return -1;
    req->width = w;
    req->height = h;
    req->info5 = 1;
    return 0;
  } catch (...) {
    return -1;
  }
}

// kind is not consulted. Each call copies the same list into a fresh qf::Alloc buffer. sizeof
// kList includes the literal's own terminator, so the copy ends in two NULs. count must match the
// 14 entries.
int QF_CALL QueryList(int kind, ListBuffer* list) {
  if (!list) return -1;
  // The extensions the library reads, NUL-separated.
  static const char kList[] =
      ".dcm\0.dicom\0.mr\0.ct\0.mha\0.mhd\0.nii\0.nii.gz\0.hdr\0.hdr.gz\0.img\0.img.gz\0.nrrd\0.mnc\0";
  void* p = qf::Alloc(sizeof kList);
  if (!p) return -1;
  memcpy(p, kList, sizeof kList);
  list->reserved = 0;
  list->count = 14;
  list->buffer = p;
  return 0;
}

// Initialization is checked under the lock, but the window is created after the lock is released.
QfWindow QF_CALL CreateViewer(QfWindow parent) {
  {
    std::lock_guard<std::mutex> lock(g_stateLock);
    if (!g_initialized) return nullptr;
  }
  return qf::CreateViewerWindow(g_instance, parent);
}

}  // namespace

extern "C" {
__declspec(dllexport) int QF_CALL GetModuleVersion(int) { return 0x00010000; }
// Returns the writable table, which the host fills with its allocator before calling Initialize.
__declspec(dllexport) ModuleInterface* QF_CALL GetModuleInterface() { return &g_table; }

// On attach, records the handle and hands g_table to qf::BindTable. Thread notifications are
// turned off. Other reasons do nothing.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    qf::BindTable(&g_table);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
}
