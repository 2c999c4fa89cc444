// MP3 music's decoders. smpeg is handed only what it decodes safely: the front door scans the
// stream for whole frames of one kind, and each decoder reads a window of its own over those
// frames of the engine's stream, so that deleting a decoder closes only its window. That lets
// every start of an MP3 that has played begin with a fresh decoder: smpeg's rewind resets its
// stream before it stops its decoder thread, and its stop only clears a flag, so no decoder
// whose thread may still run is rewound or moved.

#include "engine/byte_stream.h"
#include "engine/mixer.h"
#include "engine/mp3_entry_table.h"
#include "engine/mp3_sources.h"
#include "engine/mp3_window.h"
#include "engine/music.h"

namespace cadenza::engine {

using bindings::PC_CAD_MUSICTYPE;
using bindings::PD_CAD_MUSIC;
using bindings::SD_SMPEG_INFO;
using interop::NX_CLASS_ARRAY;
using interop::NX_POINTER;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using runtime::Tuple;

namespace {

// The frames of the stream from its current position on, at offsets of the stream.
Mp3Scan scan_stream(const Ref<RwopsPtr>& stream) {
  const int32_t start = stream_tell(stream);
  const int32_t left = stream_bytes_left(stream);
  Mp3Scan scan = scan_mp3_frames(
      [&](int32_t offset, uint8_t* into, int32_t count) {
        if (stream_seek(stream, start + offset, seek_from_start) < 0) return 0;
        const int32_t got = stream_read(stream, pointer_from<NX_VOID_POINTER>(into, count), 1, count);
        return got < 0 ? 0 : got;
      },
      left < 0 ? 0 : left);
  if (auto* layout = std::get_if<Mp3Layout>(&scan)) {
    for (Mp3Segment& segment : layout->segments) segment.offset += start;
  }
  return scan;
}

}  // namespace

int32_t P_MUSIC_STATIC::open_mp3_decoder(const Ref<PD_CAD_MUSIC>& record, const Ref<RwopsPtr>& stream,
                                         int32_t free_source) {
  record->data()->set_mp3_decoder(pointer_from<NX_VOID_POINTER>(nullptr));
  const int32_t mp3 = P_MIXER_STATIC::mp3_format_flag;
  if ((P_MIXER_STATIC().initialize_formats(mp3) & mp3) == 0) return 0;
  record->set_music_type(PC_CAD_MUSICTYPE::cad_mus_mp3);

  Mp3Scan scan = scan_stream(stream);
  if (auto* refusal = std::get_if<std::string>(&scan)) {
    set_error_text(*refusal);
    return 0;
  }
  auto& layout = std::get<Mp3Layout>(scan);
  Mp3Source source;
  source.stream = stream->c_pointer();
  source.layout = std::make_shared<const Mp3Layout>(std::move(layout));

  // smpeg gives the device's rate itself only from the same rate or from twice it; elsewhere
  // it decodes at the stream's rate, and the resampler makes the device's rate and format.
  auto device = output_audio_spec()->item()->item();
  const int32_t rate = source.layout->sample_rate;
  if (rate != device->freq() && int64_t{rate} != 2 * int64_t{device->freq()}) {
    source.resampler = ResampledOutput::create(rate, device->freq(), device->channels(), device->format());
    if (!source.resampler) {
      set_error_text("Unsupported audio format (channels or sample rate)");
      return 0;
    }
  }
  if (!make_mp3_decoder(record, source)) return 0;
  source.owns_stream = free_source != 0;
  mp3_sources().add(record->c_pointer(), std::move(source));
  return 1;
}

bool P_MUSIC_STATIC::make_mp3_decoder(const Ref<PD_CAD_MUSIC>& record, Mp3Source& source) {
  auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
  record->data()->set_mp3_decoder(pointer_from<NX_VOID_POINTER>(nullptr));
  SDL_RWops* window = open_mp3_window(static_cast<SDL_RWops*>(source.stream), source.layout);
  if (!window) {
    sdl_error(bindings::SC_SDL_ERRORCODE::sdl_enomem);
    return false;
  }
  auto info = interop::array_of_size<NX_CLASS_ARRAY<SD_SMPEG_INFO>>(1);
  auto decoder = table->new_rwops_entry()->pointer_item(
      Tuple::of(Ref<NX_POINTER>(pointer_from<RwopsPtr>(window)), info, int32_t(0)));
  if (decoder->is_null()) {
    // smpeg answers a decoder for any stream; without one it holds no window to close either.
    set_error_text("MPEG file does not have any audio stream.");
    return false;
  }
  if (info->item()->has_audio() == 0) {
    set_error_text("MPEG file does not have any audio stream.");
    table->delete_entry()->call(Tuple::of(decoder));  // closes the window, not the stream
    return false;
  }
  record->data()->set_mp3_decoder(decoder);
  source.played = false;
  auto device = output_audio_spec()->item();
  if (!source.resampler) {
    table->actualspec_entry()->call(Tuple::of(decoder, device));
    return true;
  }
  // 16-bit native samples of the device's channels at the stream's rate, at full volume: the
  // engine mixes the resampled output at the music's volume.
  auto own_rate = interop::array_of_size<SpecArray>(1);
  memcpy(own_rate, device, bindings::SD_SDL_AUDIOSPEC::c_size);
  own_rate->item()->set_freq(source.layout->sample_rate);
  own_rate->item()->set_format(AUDIO_S16SYS);
  table->actualspec_entry()->call(Tuple::of(decoder, own_rate));
  table->setvolume_entry()->call(Tuple::of(decoder, int32_t{100}));
  return true;
}

bool P_MUSIC_STATIC::begin_mp3_playback(const Ref<MusicPtr>& music, bool keep_decoder) {
  auto record = music->item();
  Mp3Source* source = mp3_sources().find(music->c_pointer());
  if (!source) return !record->data()->mp3_decoder()->is_null();
  if (source->played && !keep_decoder) {
    // SMPEG_delete joins smpeg's threads. They take SDL's audio lock only when smpeg opened the
    // audio itself, which the engine never asks of it, so this may wait under the lock held
    // here without waiting for SDL's thread.
    P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item()->delete_entry()->call(Tuple::of(record->data()->mp3_decoder()));
    if (!make_mp3_decoder(record, *source)) return false;
  }
  source->played = true;
  if (source->resampler) source->resampler->restart();
  return true;
}

void P_MUSIC_STATIC::close_mp3_source(const Ref<MusicPtr>& music) {
  auto record = music->item();
  auto decoder = record->data()->mp3_decoder();
  // No lock is held here: deleting joins smpeg's threads after the music stopped.
  if (!decoder->is_null()) {
    P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item()->delete_entry()->call(Tuple::of(decoder));
  }
  Mp3Source* source = mp3_sources().find(music->c_pointer());
  if (!source) return;
  if (source->owns_stream) stream_close(pointer_from<RwopsPtr>(source->stream));
  mp3_sources().remove(music->c_pointer());
}

}  // namespace cadenza::engine
