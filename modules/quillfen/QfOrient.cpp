// Samples to volumes: grey values through their scaling, colour as 8 bits,
// and the turn of an oriented volume to the display orientation.
#include <string.h>
#include <algorithm>
#include <cmath>

#include "modules/quillfen/QfRawData.h"

namespace qf {

void SliceNormal(RawLayout& L) {
  const double(&u)[3] = L.axes[0];
  const double(&v)[3] = L.axes[1];
  L.axes[2][0] = u[1] * v[2] - u[2] * v[1];
  L.axes[2][1] = u[2] * v[0] - u[0] * v[2];
  L.axes[2][2] = u[0] * v[1] - u[1] * v[0];
}

namespace {

// Colour samples as 8 bits: 8-bit samples as they are, wider integers by
// their high byte (as DICOM colour), floating point samples from 0..1 when
// they all lie there, else taken as 0..255.
void FillColour(Volume& v, const uint8_t* data, const RawLayout& L) {
  const size_t count = (size_t)L.SampleCount(), es = ElemSize(L.e), c = (size_t)L.channels;
  v.rgb.resize(count * 3);
  double scale = 1;
  if (ElemIsInteger(L.e)) {
    const int bits = (int)es * 8 - (ElemIsSigned(L.e) ? 1 : 0);
    scale = 255.0 / (std::pow(2.0, bits) - 1);
  } else {
    bool unit = true;
    for (size_t i = 0; i < count * c && unit; ++i) {
      if (i % c == 3) continue;
      const double s = ReadElem(data + i * es, L.e, L.big);
      unit = s >= 0 && s <= 1;
    }
    scale = unit ? 255 : 1;
  }
  for (size_t i = 0; i < count; ++i)
    for (size_t k = 0; k < 3; ++k) {
      const double s = ReadElem(data + (i * c + k) * es, L.e, L.big) * scale;
      v.rgb[i * 3 + k] = (uint8_t)(s <= 0 ? 0 : s >= 255 ? 255 : (int)(s + 0.5));
    }
}

int Sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// How a volume turns to the display orientation of the plane it was
// acquired in, as DICOM images of that plane show, by permuting and flipping
// the axes only; its slices stay its frames. Axial: columns run to the
// patient's left, rows to the back, frames upwards; coronal: columns to the
// left, rows downwards, frames to the back; sagittal: columns to the back,
// rows downwards, frames to the left.
struct Turn {
  int outAxis[3] = {0, 1, 2};
  bool flip[3] = {false, false, false};
  bool identity = true;
};

Turn PlanTurn(const RawLayout& L) {
  Turn t;
  if (!L.oriented) return t;
  double a[3][3];
  for (int i = 0; i < 3; ++i) {
    const double n = std::sqrt(L.axes[i][0] * L.axes[i][0] + L.axes[i][1] * L.axes[i][1] + L.axes[i][2] * L.axes[i][2]);
    if (!(n > 0) || !std::isfinite(n)) return t;
    for (int k = 0; k < 3; ++k) a[i][k] = L.axes[i][k] / n;
  }
  // The patient axis closest to each stored axis, one each.
  static const int kPerms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int best = 0;
  double bestScore = -1;
  for (int p = 0; p < 6; ++p) {
    const double score = std::fabs(a[0][kPerms[p][0]]) + std::fabs(a[1][kPerms[p][1]]) + std::fabs(a[2][kPerms[p][2]]);
    if (score > bestScore + 1e-9) best = p, bestScore = score;
  }
  const int* patient = kPerms[best];  // stored axis -> patient axis (0 L, 1 P, 2 S)
  int place[3], want[3];              // patient axis -> output axis, and the way it runs there
  if (patient[2] == 2) {
    place[0] = 0, place[1] = 1, place[2] = 2;
    want[0] = want[1] = want[2] = 1;
  } else if (patient[2] == 1) {  // coronal: left to the right, head up
    place[0] = 0, place[2] = 1, place[1] = 2;
    want[0] = 1, want[2] = -1, want[1] = 1;
  } else {  // sagittal: front to the left, head up
    place[1] = 0, place[2] = 1, place[0] = 2;
    want[1] = 1, want[2] = -1, want[0] = 1;
  }
  for (int i = 0; i < 3; ++i) {
    t.outAxis[i] = place[patient[i]];
    t.flip[i] = Sign(a[i][patient[i]]) != want[patient[i]];
    t.identity = t.identity && t.outAxis[i] == i && !t.flip[i];
  }
  return t;
}

void Reorient(Volume& v, const RawLayout& L) {
  const Turn t = PlanTurn(L);
  if (t.identity) return;
  const int* outAxis = t.outAxis;
  const bool* flip = t.flip;
  const int n[3] = {L.w, L.h, L.slices};
  int N[3];
  for (int i = 0; i < 3; ++i) N[outAxis[i]] = n[i];
  // Output strides for each stored axis.
  size_t stride[3];
  const size_t outStride[3] = {1, (size_t)N[0], (size_t)N[0] * N[1]};
  for (int i = 0; i < 3; ++i) stride[i] = outStride[outAxis[i]];
  const size_t per = (size_t)n[0] * n[1] * n[2];
  const int c = v.channels == 3 ? 3 : 1;
  auto move = [&](auto& samples) {
    auto copy = samples;
    for (int t = 0; t < L.volumes; ++t) {
      const size_t base = (size_t)t * per;
      size_t src = base;
      for (int z = 0; z < n[2]; ++z) {
        const size_t oz = (size_t)(flip[2] ? n[2] - 1 - z : z) * stride[2];
        for (int y = 0; y < n[1]; ++y) {
          const size_t oy = oz + (size_t)(flip[1] ? n[1] - 1 - y : y) * stride[1];
          for (int x = 0; x < n[0]; ++x, ++src) {
            const size_t dst = base + oy + (size_t)(flip[0] ? n[0] - 1 - x : x) * stride[0];
            for (int k = 0; k < c; ++k) samples[dst * c + k] = copy[src * c + k];
          }
        }
      }
    }
  };
  if (c == 3)
    move(v.rgb);
  else
    move(v.grey);
  v.width = N[0];
  v.height = N[1];
  v.frames = N[2] * L.volumes;
}

}  // namespace

bool FillLayout(const RawLayout& L, const uint8_t* data, size_t size, Volume& v, std::string& error) {
  if (!CheckLayout(L, error)) return false;
  const int w = L.w, h = L.h, frames = L.Frames();
  const size_t count = (size_t)L.SampleCount(), es = ElemSize(L.e);
  if (size / es / (size_t)L.channels < count) {
    error = "the image data is shorter than its header says";
    return false;
  }
  v = Volume();
  v.width = w;
  v.height = h;
  v.frames = frames;
  v.channels = L.channels == 1 ? 1 : 3;
  if (L.channels != 1) {
    FillColour(v, data, L);
  } else if (L.scale.run) {
    const RunScale& k = L.scale;
    v.grey.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const double s = std::max(k.low, std::min(k.high, ReadElem(&data[i * es], L.e, L.big)));
      const size_t r = (size_t)(i / k.run);
      v.grey[i] = (float)std::max(-3.0e38, std::min(3.0e38, s * k.slope[r] + k.intercept[r]));
    }
  } else {
    double slope = L.slope, intercept = L.intercept;
    if (slope == 0 || !std::isfinite(slope)) slope = 1;
    if (!std::isfinite(intercept)) intercept = 0;
    v.grey.resize(count);
    for (size_t i = 0; i < count; ++i)
      v.grey[i] = (float)std::max(-3.0e38, std::min(3.0e38, ReadElem(&data[i * es], L.e, L.big) * slope + intercept));
  }
  if (L.oriented) {
    Reorient(v, L);
  } else if (L.flipRows) {
    const int c = v.channels;
    const size_t row = (size_t)w * c;
    for (int f = 0; f < frames; ++f)
      for (int y = 0; y < h / 2; ++y) {
        const size_t a = ((size_t)f * h + y) * row, b = ((size_t)f * h + h - 1 - y) * row;
        if (c == 3)
          std::swap_ranges(v.rgb.begin() + a, v.rgb.begin() + a + row, v.rgb.begin() + b);
        else
          std::swap_ranges(v.grey.begin() + a, v.grey.begin() + a + row, v.grey.begin() + b);
      }
  }
  return true;
}

void ShownSize(const RawLayout& L, int& width, int& height, int& frames) {
  const Turn t = PlanTurn(L);
  const int n[3] = {L.w, L.h, L.slices};
  int N[3];
  for (int i = 0; i < 3; ++i) N[t.outAxis[i]] = n[i];
  width = N[0];
  height = N[1];
  frames = N[2] * L.volumes;
}

}  // namespace qf
