/*
 * Prepares wave output without an audio device, opens streams over memory or real files, and
 * computes the mix that SDL itself would produce for comparison. Streams opened from files are
 * remembered and released when the test ends, while those from open belong to the test. Playback
 * is ended before and after each test, so none starts with a stream still playing.
 */
#include "tests/engine/wave_stream_support.h"

#include <cstring>

#include "bindings/records/records.h"

namespace cadenza::test_support {

using interop::pointer_from;

void WaveStreamTest::SetUp() {
  use_output(44100, AUDIO_S16LSB, 2);
  wave.set_wave_volume(SDL_MIX_MAXVOLUME);
  wave.end_wave_stream();
  SDL_ClearError();
}

// Playback ends first, so that no stream is released while it is still the one being played.
void WaveStreamTest::TearDown() {
  wave.end_wave_stream();
  for (auto& stream : opened_) wave.release_wave_stream(stream);
}

void WaveStreamTest::use_output(int32_t rate, uint16_t format, int32_t channels) {
  auto spec = interop::array_of_size<SpecArray>(1);
  auto record = spec->item();
  record->set_freq(rate);
  record->set_format(format);
  record->set_channels(channels);
  record->set_samples(1024);
  wave.prepare_wave_output(spec);
}

Ref<WavStreamPtr> WaveStreamTest::open(SDL_RWops* rw, int32_t free_source) {
  auto magic = interop::array_of_size<interop::NX_INTEGER_8_ARRAY>(5);
  // The stream need not stand at 0, so its position is saved and restored; the loader then reads
  // the header from its first byte again.
  const int here = SDL_RWtell(rw);
  SDL_RWread(rw, magic->c_pointer(), 1, 4);
  SDL_RWseek(rw, here, RW_SEEK_SET);
  return wave.open_wave_stream(pointer_from<RwopsPtr>(rw), magic, free_source);
}

Ref<WavStreamPtr> WaveStreamTest::open_file(const TempFile& file) {
  SDL_RWops* rw = SDL_RWFromFile(file.path().c_str(), "rb");
  EXPECT_NE(rw, nullptr);
  auto stream = open(rw, 1);
  // A refused stream has already been closed by the loader, so there is nothing to keep.
  if (!stream->is_null()) opened_.push_back(stream);
  return stream;
}

void WaveStreamTest::release(const Ref<WavStreamPtr>& stream) {
  // Taken off the list first, or TearDown would release it a second time. The comparison is by
  // address, so another pointer object over the same record matches too.
  std::erase_if(opened_, [&](const Ref<WavStreamPtr>& s) { return s->c_pointer() == stream->c_pointer(); });
  wave.release_wave_stream(stream);
}

// A non-empty initial buffer must hold at least len bytes, as only an empty one is sized here.
std::vector<uint8_t> WaveStreamTest::fill(int32_t len, int32_t& left, std::vector<uint8_t> initial) {
  if (initial.empty()) initial.assign(std::size_t(len), 0);
  left = wave.fill_from_wave_stream(pointer_from<interop::NX_NATURAL_8_POINTER>(initial.data()), len);
  return initial;
}

// The reference points into the stream's own record and must not be used after the release.
SDL_AudioCVT& cvt_of(const Ref<WavStreamPtr>& stream) {
  return *static_cast<SDL_AudioCVT*>(stream->item()->cvt()->c_pointer());
}
int32_t start_of(const Ref<WavStreamPtr>& stream) { return stream->item()->start(); }
int32_t stop_of(const Ref<WavStreamPtr>& stream) { return stream->item()->stop(); }

std::vector<uint8_t> sdl_converted_mix(const std::string& samples, uint16_t format, int channels, int rate,
                                       uint16_t to_format, int to_channels, int to_rate, std::vector<uint8_t> initial,
                                       int volume) {
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, format, uint8_t(channels), rate, to_format, uint8_t(to_channels), to_rate);
  // SDL converts in place, so the buffer needs room for the largest intermediate size, len_mult
  // times the source.
  std::vector<uint8_t> buffer(samples.size() * std::size_t(cvt.len_mult) + 1);
  std::memcpy(buffer.data(), samples.data(), samples.size());
  cvt.buf = buffer.data();
  cvt.len = int(samples.size());
  if (cvt.needed) {
    SDL_ConvertAudio(&cvt);
  } else {
    // SDL_ConvertAudio would have set this length; without a conversion the source length stands.
    cvt.len_cvt = cvt.len;
  }
  if (std::size_t(cvt.len_cvt) > initial.size()) {
    ADD_FAILURE() << samples.size() << " source bytes convert to " << cvt.len_cvt << ", more than the "
                  << initial.size() << "-byte buffer";
    // ADD_FAILURE does not return, so the length is cut to keep the mix inside the buffer.
    cvt.len_cvt = int(initial.size());
  }
  SDL_MixAudio(initial.data(), cvt.buf, Uint32(cvt.len_cvt), volume);
  return initial;
}

}  // namespace cadenza::test_support
