/*
 * Turns one channel of raw frames into doubles on a common scale, then measures them.
 * channel_samples does the conversion, and the pitch, purity and level functions take its output
 * with a range of sample indexes. They cut the range's end to the data available, so a caller may
 * pass a `to` past the end.
 */
#include "tests/support/tone_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cadenza::test_support {

namespace {

// The low byte of an SDL audio format is its bits per sample: AUDIO_S16MSB is 0x9010, so 0x10 = 16
// bits, or 2 bytes.
int bytes_of(uint16_t format) { return (format & 0xFF) / 8; }

// Multiplying 8-bit samples by 256 puts them on the 16-bit scale: an unsigned 228 becomes 100 *
// 256 = 25600.
double sample_at(const uint8_t* at, uint16_t format) {
  switch (format) {
    case AUDIO_U8: return (at[0] - 128) * 256.0;
    case AUDIO_S8: return static_cast<int8_t>(at[0]) * 256.0;
    case AUDIO_S16MSB: return static_cast<int16_t>(static_cast<uint16_t>(at[0] << 8 | at[1]));
    default: return static_cast<int16_t>(static_cast<uint16_t>(at[1] << 8 | at[0]));
  }
}

// Solves the 3x3 system `m` x = `v` by Cramer's rule; the fit's matrix is well conditioned
// over many periods.
std::array<double, 3> solve(const std::array<std::array<double, 3>, 3>& m, const std::array<double, 3>& v) {
  auto det = [](const std::array<std::array<double, 3>, 3>& a) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  // Must not be 0: the columns of `m` have to be independent.
  const double d = det(m);
  std::array<double, 3> x{};
  for (int col = 0; col < 3; ++col) {
    auto replaced = m;
    for (int row = 0; row < 3; ++row) replaced[row][col] = v[row];
    x[col] = det(replaced) / d;
  }
  return x;
}

}  // namespace

std::vector<double> channel_samples(const Bytes& frames, uint16_t format, int channels, int channel) {
  const std::size_t frame_bytes = static_cast<std::size_t>(bytes_of(format) * channels);
  std::vector<double> out;
  out.reserve(frames.size() / frame_bytes);
  // An incomplete frame at the end is dropped: 10 bytes of 4-byte frames give 2 samples.
  for (std::size_t at = 0; at + frame_bytes <= frames.size(); at += frame_bytes)
    out.push_back(sample_at(frames.data() + at + static_cast<std::size_t>(channel * bytes_of(format)), format));
  return out;
}

// Takes the widest span over the channels: if one sounds in frames 10 to 50 and another in 5 to
// 40, the result is 5 to 50, or 46 frames.
std::size_t sounding_frames(const Bytes& frames, uint16_t format, int channels) {
  std::size_t first = 0, last = 0;
  bool found = false;
  for (int c = 0; c < channels; ++c) {
    const std::vector<double> samples = channel_samples(frames, format, channels, c);
    const auto sounds = [](double v) { return v != 0.0; };
    const auto begin = std::find_if(samples.begin(), samples.end(), sounds);
    // A silent channel must be skipped here, since the index from the reverse search below would
    // wrap below 0.
    if (begin == samples.end()) continue;
    const auto end = std::find_if(samples.rbegin(), samples.rend(), sounds);
    const std::size_t b = static_cast<std::size_t>(begin - samples.begin());
    const std::size_t e = samples.size() - 1 - static_cast<std::size_t>(end - samples.rbegin());
    first = found ? std::min(first, b) : b;
    last = found ? std::max(last, e) : e;
    found = true;
  }
  return found ? last - first + 1 : 0;
}

double tone_frequency(const std::vector<double>& samples, int rate, std::size_t from, std::size_t to) {
  to = std::min(to, samples.size());
  double first = -1, last = -1;
  int crossings = 0;
  // Starts at 1 or later because each step looks back one sample; with `from` at 20, a crossing
  // between samples 19 and 20 still counts.
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
    const double before = samples[i - 1], now = samples[i];
    // Being strict on one side only counts a sample of exactly 0 once, and keeps the divisor below
    // from being 0.
    if (before < 0 && now >= 0) {
      // With -100 at index 9 and 300 at index 10, the crossing lies at 9 + 100/400 = 9.25.
      const double at = static_cast<double>(i - 1) + before / (before - now);
      if (crossings == 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // n crossings enclose n - 1 periods: crossings at 10, 110 and 210 at 44100 Hz give 2 * 44100 /
  // 200 = 441 Hz.
  return (crossings - 1) * rate / (last - first);
}

double thd_plus_n_db(const std::vector<double>& samples, int rate, double hz, std::size_t from, std::size_t to) {
  to = std::min(to, samples.size());
  // Phase advance per sample, in radians. Both loops count it from sample 0, not from `from`, so
  // the fitted coefficients hold in the second loop.
  const double step = 2 * M_PI * hz / rate;
  // Normal equations of y = a sin + b cos + c.
  std::array<std::array<double, 3>, 3> m{};
  std::array<double, 3> v{};
  for (std::size_t i = from; i < to; ++i) {
    const std::array<double, 3> basis{std::sin(step * static_cast<double>(i)), std::cos(step * static_cast<double>(i)),
                                      1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
      v[r] += basis[r] * samples[i];
    }
  }
  const std::array<double, 3> fit = solve(m, v);
  double residual = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double t = step * static_cast<double>(i);
    const double e = samples[i] - (fit[0] * std::sin(t) + fit[1] * std::cos(t) + fit[2]);
    residual += e * e;
  }
  const double residual_rms = std::sqrt(residual / static_cast<double>(to - from));
  // a sin + b cos has the amplitude sqrt(a² + b²), and a sine's RMS is that over sqrt(2). The
  // offset fit[2] counts neither as signal nor as residual.
  const double signal_rms = std::sqrt((fit[0] * fit[0] + fit[1] * fit[1]) / 2);
  // A residual of a thousandth of the signal gives -60 dB; lower is purer.
  return 20 * std::log10(residual_rms / signal_rms);
}

double rms(const std::vector<double>& samples, std::size_t from, std::size_t to) {
  to = std::min(to, samples.size());
  // Also catches a `from` beyond the data, once `to` has been cut.
  if (to <= from) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace cadenza::test_support
