// A folder series: which files of a folder make it and in what order they
// play, and its files decoded once on first use.
#include "modules/quillfen/QfViewerSeries.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "modules/quillfen/QfReader.h"

namespace qf {

void LazyVolume::Decode(std::unique_lock<std::mutex>& lock) {
  m_state = 1;
  lock.unlock();
  std::vector<std::shared_ptr<const Volume>> decoded;
  std::string error;
  try {
    std::vector<Volume> images;
    if (LoadImages(m_path, images, error))
      for (Volume& v : images) decoded.push_back(std::make_shared<Volume>(std::move(v)));
  } catch (...) {
    decoded.clear();
    error = "there is not enough memory for it";
  }
  if (decoded.empty() && error.empty()) error = "it holds no picture that can be read";
  lock.lock();
  m_images = std::move(decoded);
  m_error = m_images.empty() ? error : std::string();
  m_state = 2;
  m_done.notify_all();
}

std::shared_ptr<const Volume> LazyVolume::Get(size_t image) {
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_state == 0) Decode(lock);
  m_done.wait(lock, [&] { return m_state == 2; });
  return image < m_images.size() && m_images[image]->frames >= 1 ? m_images[image] : nullptr;
}

void LazyVolume::Prefetch() {
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_state == 0) Decode(lock);
}

bool LazyVolume::IsDecoded() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_state == 2;
}

std::vector<std::shared_ptr<const Volume>> LazyVolume::Images() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_state == 2 ? m_images : std::vector<std::shared_ptr<const Volume>>();
}

std::string LazyVolume::Error() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_state == 2 ? m_error : std::string();
}

std::vector<size_t> SliceOrder(const std::vector<SeriesHeader>& slices, const std::vector<std::string>& names) {
  std::vector<size_t> order(slices.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // One orientation for all, within a small tolerance, and a position each.
  bool placed = !slices.empty();
  for (const SeriesHeader& s : slices) {
    placed = placed && s.hasPosition;
    for (int k = 0; placed && k < 6; ++k) placed = std::fabs(s.orientation[k] - slices[0].orientation[k]) < 1e-3;
  }
  std::vector<double> along(slices.size(), 0);
  if (placed) {
    const double* o = slices[0].orientation;
    const double normal[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
    const double sign = normal[axis] < 0 ? -1 : 1;
    placed = std::fabs(normal[axis]) > 1e-6;
    for (size_t i = 0; i < slices.size(); ++i) {
      const double* p = slices[i].position;
      along[i] = sign * (p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2]);
    }
  }
  auto name = [&](size_t i) {
    std::string n = i < names.size() ? names[i] : std::string();
    for (char& c : n) c = (char)tolower((unsigned char)c);
    return n;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (placed && along[a] != along[b]) return along[a] < along[b];
    const SeriesHeader &x = slices[a], &y = slices[b];
    if (!placed || along[a] == along[b]) {
      if (x.hasInstance != y.hasInstance) return x.hasInstance;
      if (x.hasInstance && x.instance != y.instance) return x.instance < y.instance;
    }
    return name(a) < name(b);
  });
  return order;
}

bool AddFile(const std::string& path, std::vector<std::shared_ptr<Volume>>& out) {
  std::vector<Volume> images;
  std::string error;
  if (!LoadImages(path, images, error)) return false;
  for (Volume& v : images) out.push_back(std::make_shared<Volume>(std::move(v)));
  return !images.empty();
}

// A series' files in the order they play (SliceOrder): by position along
// the slices' normal, else InstanceNumber, then file name.
template <typename Item>
void SortSlices(std::vector<Item>& items) {
  std::vector<SeriesHeader> places;
  std::vector<std::string> names;
  for (const Item& i : items) {
    SeriesHeader h = i.header;
    h.hasInstance = i.HasInstance();
    h.instance = i.Instance();
    places.push_back(h);
    names.push_back(i.name);
  }
  std::vector<Item> sorted;
  for (size_t k : SliceOrder(places, names)) sorted.push_back(std::move(items[k]));
  items.swap(sorted);
}

// The folder's images of one series in order, chosen and placed by their
// headers alone: DICOM images by their series and instance, other files by
// the frames their headers give. Only the first is decoded here, the rest
// when shown or behind the first frame.
bool LoadFolder(const std::string& folder, std::vector<FrameRef>& out) {
  std::vector<std::string> names;
  if (!ListFolderFiles(folder, names)) return false;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  struct Item {
    std::shared_ptr<const Volume> vol;
    std::shared_ptr<LazyVolume> lazy;
    SeriesHeader header;
    std::string name;
    int image = 0, frames = 1;  // which image of its file, and its frames
    bool whole = false;         // a file of several frames, read behind the window
    // Decoded now when it was not yet; false when it cannot be.
    bool Decoded() {
      if (whole) return true;
      if (!vol && lazy) vol = lazy->Get((size_t)image);
      return vol != nullptr;
    }
    const std::string& Series() const { return vol ? vol->series : header.series; }
    bool HasInstance() const { return vol ? vol->hasInstance : header.hasInstance; }
    int Instance() const { return vol ? vol->instance : header.instance; }
  };
  std::vector<Item> items;
  for (const std::string& n : names) {
    const std::string path = JoinPath(folder, n);
    const Reader* reader = FindReader(path);
    if (!reader) continue;
    const Kind kind = reader->GetKind();
    Item lazy;
    if (kind == Kind::Dicom && ReadSeriesHeader(path, lazy.header)) {
      lazy.lazy = std::make_shared<LazyVolume>(path);
      lazy.name = n;
      items.push_back(std::move(lazy));
      continue;
    }
    std::vector<int> frames;
    if (reader->Frames(path, frames)) {
      auto file = std::make_shared<LazyVolume>(path);
      for (size_t k = 0; k < frames.size(); ++k) items.push_back({nullptr, file, SeriesHeader(), n, (int)k, frames[k]});
      continue;
    }
    // DICOM files of several frames: read behind the window, their frames
    // counted then.
    if (kind == Kind::Dicom) {
      Item file;
      file.lazy = std::make_shared<LazyVolume>(path);
      file.name = n;
      file.whole = true;
      items.push_back(std::move(file));
    }
  }
  // One series: the one of the first file in name order whose header reads;
  // files of several frames keep to it once they are read.
  if (items.empty()) return false;
  std::string series;
  for (const Item& i : items)
    if (!i.whole) {
      series = i.Series();
      break;
    }
  items.erase(
      std::remove_if(items.begin(), items.end(), [&](const Item& i) { return !i.whole && i.Series() != series; }),
      items.end());
  SortSlices(items);
  // The first frame shows at once.
  while (!items.empty() && !items[0].Decoded()) items.erase(items.begin());
  if (items.empty()) return false;
  for (Item& i : items) {
    if (i.whole)
      out.push_back({nullptr, 0, i.lazy, 0, true, true, series});
    else if (i.vol)
      for (int f = 0; f < i.vol->frames; ++f) out.push_back({i.vol, f, nullptr});
    else
      for (int f = 0; f < i.frames; ++f) out.push_back({nullptr, f, i.lazy, i.image});
  }
  return true;
}

}  // namespace qf
