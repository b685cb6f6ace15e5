#include "converter/tools/MediaTool.h"

#ifdef _WIN32
#include <shlwapi.h>

#include <vector>
#endif

int CMediaTool::SetToolPath(LPCTSTR path) {
  m_strToolPath = path ? path : L"";
  return 0;
}

CString CMediaTool::MakeCommandLine(LPCTSTR arguments) const {
  CString cmd;
  cmd.Format(L"\"%s\" %s", (LPCTSTR)m_strToolPath, arguments ? arguments : L"");
  return cmd;
}

CString ToolFailureReason(LPCTSTR errorOutput, LPCTSTR toolName) {
  const CString text(errorOutput ? errorOutput : L"");
  const CString start = CString(toolName ? toolName : L"") + L": ";
  CString reason;
  int at = 0;
  while (at <= text.GetLength()) {
    int end = text.Find(L'\n', at);
    if (end < 0) end = text.GetLength();
    CString line = text.Mid(at, end - at);
    line.TrimRight(L"\r ");
    if (line.GetLength() > start.GetLength() && line.Left(start.GetLength()) == start)
      reason = line.Mid(start.GetLength());
    at = end + 1;
  }
  reason.Trim();
  return reason;
}

int CMediaTool::RunTool(LPCTSTR commandLine, const CStopFlag* cancel) {
  return RunToolWithOutput(commandLine, nullptr, cancel);
}

#ifdef _WIN32
namespace {
const DWORD kPollMs = 100;
const DWORD kStopGraceMs = 10000;

bool IsStopRequest(int flag) { return flag == 2 || flag == 3; }
}  // namespace

CChildProcess::CChildProcess() {
  ZeroMemory(&m_si, sizeof(m_si));
  m_si.cb = sizeof(m_si);
  ZeroMemory(&m_pi, sizeof(m_pi));
}

CChildProcess::~CChildProcess() {
  if (m_pi.hThread) CloseHandle(m_pi.hThread);
  if (m_pi.hProcess) CloseHandle(m_pi.hProcess);
  // Closing the job ends whatever the tool left running.
  if (m_hJob) CloseHandle(m_hJob);
}

namespace {
// Closes a file handle when it goes out of scope.
class COwnedHandle {
 public:
  ~COwnedHandle() { Close(); }
  void Close() {
    if (m_h) CloseHandle(m_h);
    m_h = nullptr;
  }
  HANDLE m_h = nullptr;
};

// Hands exactly the given inheritable handles to a child: the attribute
// list that names them, when the system offers one.
class CInheritList {
 public:
  explicit CInheritList(std::vector<HANDLE> handles) : m_handles(std::move(handles)) {
    if (m_handles.empty()) return;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return;
    m_buffer.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                   m_handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    m_list = list;
  }
  ~CInheritList() {
    if (m_list) DeleteProcThreadAttributeList(m_list);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_list; }

 private:
  std::vector<HANDLE> m_handles;
  std::vector<BYTE> m_buffer;
  LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

// A temporary file the child writes its standard error into; it goes when
// closed. Read back from the start once the child has ended.
class CErrorFile {
 public:
  CErrorFile() {
    wchar_t folder[MAX_PATH + 1] = {0}, name[MAX_PATH + 1] = {0};
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"err", 0, name)) return;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    m_h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (m_h == INVALID_HANDLE_VALUE) {
      m_h = nullptr;
      DeleteFileW(name);
    }
  }
  ~CErrorFile() {
    if (m_h) CloseHandle(m_h);
  }
  HANDLE Handle() const { return m_h; }
  // The last 8 KB written, as UTF-8 text.
  CString Read() const {
    if (!m_h) return CString();
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(m_h, &size) || size.QuadPart <= 0) return CString();
    const LONGLONG keep = 8192;
    LARGE_INTEGER from = {};
    from.QuadPart = size.QuadPart > keep ? size.QuadPart - keep : 0;
    if (!SetFilePointerEx(m_h, from, nullptr, FILE_BEGIN)) return CString();
    std::vector<char> bytes((size_t)(size.QuadPart - from.QuadPart));
    DWORD got = 0;
    if (!ReadFile(m_h, bytes.data(), (DWORD)bytes.size(), &got, nullptr) || got == 0) return CString();
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)got, nullptr, 0);
    CString text;
    if (n > 0) {
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)got, text.GetBuffer(n), n);
      text.ReleaseBuffer(n);
    }
    return text;
  }

 private:
  HANDLE m_h = nullptr;
};
}  // namespace

int CMediaTool::RunToolWithOutput(LPCTSTR commandLine, LPCTSTR outputFile, const CStopFlag* cancel) {
  m_bForcedStop = false;
  m_strErrorOutput.Empty();
  if (!PathFileExistsW(m_strToolPath)) return -1;

  CChildProcess child;
  child.m_si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
  child.m_si.wShowWindow = SW_HIDE;

  // The tool's standard output goes into the file through an inherited handle.
  COwnedHandle output;
  if (outputFile) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    output.m_h =
        CreateFileW(outputFile, GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output.m_h == INVALID_HANDLE_VALUE) {
      output.m_h = nullptr;
      return -1;
    }
    child.m_si.hStdOutput = output.m_h;
  }
  // The tool's reason for a failure, from its standard error.
  CErrorFile errors;
  std::vector<HANDLE> inherited;
  if (output.m_h) inherited.push_back(output.m_h);
  if (errors.Handle()) {
    inherited.push_back(errors.Handle());
    child.m_si.hStdError = errors.Handle();
  }
  if (!inherited.empty()) child.m_si.dwFlags |= STARTF_USESTDHANDLES;
  CInheritList inherit(inherited);
  STARTUPINFOEXW six = {};
  six.StartupInfo = child.m_si;
  DWORD flags = NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED;
  if (!inherited.empty() && inherit.Get()) {
    six.StartupInfo.cb = sizeof(six);
    six.lpAttributeList = inherit.Get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  // The tool runs in a job, so that a forced stop also ends whatever it started.
  child.m_hJob = CreateJobObjectW(nullptr, nullptr);
  if (child.m_hJob) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(child.m_hJob, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  }

  // The program is named by its path, so that it is the file tested above
  // and never one found by a search.
  CString cmd(commandLine ? commandLine : L"");
  if (!CreateProcessW(m_strToolPath, cmd.GetBuffer(cmd.GetLength() + 1), nullptr, nullptr,
                      inherited.empty() ? FALSE : TRUE, flags, nullptr, nullptr, &six.StartupInfo, &child.m_pi)) {
    ZeroMemory(&child.m_pi, sizeof(child.m_pi));
    return -1;
  }
  output.Close();  // the child holds its own copy
  if (child.m_hJob && !AssignProcessToJobObject(child.m_hJob, child.m_pi.hProcess)) {
    CloseHandle(child.m_hJob);
    child.m_hJob = nullptr;
  }
  ResumeThread(child.m_pi.hThread);

  if (!cancel) {
    WaitForSingleObject(child.m_pi.hProcess, INFINITE);
  } else {
    for (;;) {
      if (IsStopRequest(*cancel)) {
        if (WaitForSingleObject(child.m_pi.hProcess, m_nStopGraceMs) != WAIT_OBJECT_0) {
          if (child.m_hJob) TerminateJobObject(child.m_hJob, 1);
          TerminateProcess(child.m_pi.hProcess, 1);
          m_bForcedStop = true;
          WaitForSingleObject(child.m_pi.hProcess, kStopGraceMs);
        }
        break;
      }
      DWORD wait = WaitForSingleObject(child.m_pi.hProcess, kPollMs);
      if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED) break;
    }
  }

  if (cancel && *cancel != 0) return 1;
  DWORD code = 1;
  if (!GetExitCodeProcess(child.m_pi.hProcess, &code)) code = 1;
  if (code != 0) m_strErrorOutput = errors.Read();
  return code == 0 ? 0 : -1;
}
#else
// Outside tools are Windows programs; elsewhere nothing can be run.
int CMediaTool::RunToolWithOutput(LPCTSTR, LPCTSTR, const CStopFlag*) { return -1; }
#endif
