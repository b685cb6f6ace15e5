// Command-line driver of Quillfen.dll for the scripted tests and the benchmark:
//   qf_tool canread PATH
//   qf_tool tobmp OUTFOLDER NAME PATH...        (prints the written names)
//   qf_tool todicom BMP OUTPATH
//   qf_tool info PATH
//   qf_tool infotags PATH                       (with the tag tree: read or refused, and its time)
//   qf_tool bench LISTFILE OUTFOLDER            (one request per listed file)
//   qf_tool peak COMMAND ARGS...                (then prints "peak BYTES", the peak working set)
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "interfaces/QuillfenRecords.h"

// Given to the library as its allocator, so every block it hands back (conversion outputs, tag
// records) is released here by Free. A request for zero bytes gets null rather than malloc(0).
static void* QF_CALL Alloc(size_t n) { return n ? malloc(n) : nullptr; }
static int QF_CALL Free(void* p) {
  if (!p) return -1;
  free(p);
  return 0;
}

// Loads the library from QF_LIBRARY when that is set and not empty. Otherwise it loads
// bin\Quillfen.dll beside the executable's folder, e.g. C:\t\tests\qf_tool.exe gives
// C:\t\tests\..\bin\Quillfen.dll. It returns null if loading, lookup or initialization fails.
static ModuleInterface* LoadTable() {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe);
  // Cuts the path at its last backslash, dropping the executable's own name.
  dir.resize(dir.find_last_of('\\'));
  const char* env = getenv("QF_LIBRARY");
  std::string path = env && *env ? env : dir + "\\..\\bin\\Quillfen.dll";
  HMODULE m = LoadLibraryA(path.c_str());
  if (!m) {
    fprintf(stderr, "cannot load %s\n", path.c_str());
    return nullptr;
  }
  auto get = reinterpret_cast<QfGetModuleInterfaceFn>(reinterpret_cast<void*>(GetProcAddress(m, "GetModuleInterface")));
  ModuleInterface* t = get ? get() : nullptr;
  if (!t) return nullptr;
  // Installed before pfnInitialize runs, so any block the library hands out from then on can be
  // freed with Free.
  t->pfnAlloc = Alloc;
  t->pfnFree = Free;
  return t->pfnInitialize() == 0 ? t : nullptr;
}

// Asks for one BMP conversion of all the paths together, written to folder under name with the
// .tmp extension. With print set and success, each output name is printed, reading at most 260
// characters of it. The outputs array goes to Free either way, which only returns -1 when it is
// null.
static int ToBmp(ModuleInterface* t, const char* folder, const char* name, std::vector<const char*> paths, bool print) {
  std::vector<ConvertInput> in(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) in[i] = {paths[i], 0, 0, -1};
  ConvertRequest r = {};
  r.inputCount = (int)in.size();
  r.inputs = in.data();
  r.outputFolder = folder;
  r.outputName = name;
  r.outputExt = ".tmp";
  r.outputFormat = QF_FORMAT_BMP;
  r.outputOption = 1;
  const int rc = t->pfnConvertFiles(&r);
  if (rc == 0 && print)
    for (int i = 0; i < r.outputCount; ++i) printf("%.*s\n", (int)strnlen(r.outputs[i].name, 260), r.outputs[i].name);
  Free(r.outputs);
  return rc;
}

// Depth first: each record's children are released before the array holding them, since their
// pointers live in that array.
static void FreeTags(TagRecord* r, int n) {
  for (int i = 0; i < n; ++i)
    if (r[i].children) FreeTags(r[i].children, r[i].childCount);
  Free(r);
}

int main(int argc, char** argv) {
  // A leading "peak" is dropped and the rest runs as an ordinary command. For example, "peak info
  // x.nii" runs "info x.nii" and then prints the peak working set.
  const bool peak = argc > 1 && strcmp(argv[1], "peak") == 0;
  if (peak) --argc, ++argv;
  // Exit codes are 2 for bad usage or an unknown command, 3 when the library cannot be loaded and
  // 4 when the bench list cannot be opened.
  if (argc < 3) return 2;
  ModuleInterface* t = LoadTable();
  if (!t) return 3;
  const std::string cmd = argv[1];
  int rc = 2;
  if (cmd == "canread") {
    printf("%d\n", t->pfnCanReadFile(argv[2]));
    rc = 0;
  } else if (cmd == "tobmp" && argc >= 5) {
    rc = ToBmp(t, argv[2], argv[3], std::vector<const char*>(argv + 4, argv + argc), true);
  } else if (cmd == "todicom" && argc == 4) {
    std::string out = argv[3];
    // A dot counts as the extension only after the last backslash. So "out\a.b\c" gives folder
    // "out\a.b", name "c" and no extension, which is passed as null.
    size_t slash = out.find_last_of('\\'), dot = out.find_last_of('.');
    std::string folder = out.substr(0, slash), file = out.substr(slash + 1);
    std::string name = file, ext;
    if (dot != std::string::npos && dot > slash) name = out.substr(slash + 1, dot - slash - 1), ext = out.substr(dot);
    ConvertInput in = {argv[2], QF_FORMAT_BMP, 0, -1};
    ConvertRequest r = {};
    r.inputCount = 1;
    r.inputs = &in;
    r.outputFolder = folder.c_str();
    r.outputName = name.c_str();
    r.outputExt = ext.empty() ? nullptr : ext.c_str();
    r.outputFormat = QF_FORMAT_DICOM;
    r.outputOption = 1;
    rc = t->pfnConvertFiles(&r);
    if (rc == 0) printf("%s\n", r.outputs[0].name);
    Free(r.outputs);
  } else if (cmd == "info") {
    FileInfoRequest q = {};
    rc = t->pfnReadFileInfo(argv[2], &q);
    if (rc == 0) printf("%d %d %d\n", q.width, q.height, q.info5);
  } else if (cmd == "infotags") {
    // With the tag tree; prints the time of the request in milliseconds.
    FileInfoRequest q = {};
    q.flags = QF_FILEINFO_TAGS;
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&a);
    rc = t->pfnReadFileInfo(argv[2], &q);
    QueryPerformanceCounter(&b);
    printf("%s %.0f ms\n", rc == 0 ? "read" : "refused", 1000.0 * (double)(b.QuadPart - a.QuadPart) / freq.QuadPart);
    if (rc == 0 && q.tags) FreeTags(q.tags, q.tagCount);
    // The exit code is 0 whether the file was read or refused; the outcome is in the printed line.
    rc = 0;
  } else if (cmd == "bench" && argc == 4) {
    FILE* f = fopen(argv[2], "r");
    if (!f) return 4;
    std::vector<std::string> files;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
      line[strcspn(line, "\r\n")] = 0;
      if (*line) files.push_back(line);
    }
    fclose(f);
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&a);
    rc = 0;
    // Each listed file is converted on its own into the same output name. The loop stops at the
    // first failure, whose code becomes the exit code.
    for (size_t i = 0; i < files.size() && rc == 0; ++i) rc = ToBmp(t, argv[3], "bench", {files[i].c_str()}, false);
    QueryPerformanceCounter(&b);
    printf("%zu files %.3f s\n", files.size(), (double)(b.QuadPart - a.QuadPart) / freq.QuadPart);
  }
  // Released whatever the command's outcome, before the peak is read, so the figure covers the
  // whole command.
  t->pfnRelease();
  if (peak) {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    // PeakWorkingSetSize is the largest working set reached since the process started, so it
    // includes loading the library too.
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    printf("peak %zu\n", (size_t)pmc.PeakWorkingSetSize);
  }
  return rc;
}
