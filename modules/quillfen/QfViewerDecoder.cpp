// The worker thread that decodes a folder series behind its first frame.
#include <windows.h>

#include "modules/quillfen/QfViewerSeries.h"

namespace qf {

void BackgroundDecoder::Start(std::vector<std::shared_ptr<LazyVolume>> files, std::function<void()> decoded) {
  Stop();
  m_stop = false;
  m_thread = std::thread([this, files = std::move(files), decoded = std::move(decoded)] {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    for (const auto& file : files) {
      if (m_stop) return;
      file->Prefetch();
      if (decoded) decoded();
    }
  });
}

void BackgroundDecoder::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace qf
