#pragma once
// Record classes of the engine's own structures, with their own layouts on every target.

#include <string>

#include "bindings/record.h"
#include "bindings/records/sdl_records.h"
#include "runtime/tuple.h"

namespace cadenza::bindings {

// clang-format does not see that CADENZA_RECORD opens a class body.
// clang-format off
class PD_WAVSTREAM;

// The music record's decoder union: which member is meant follows from the music's type.
CADENZA_RECORD(PD_DATA, 4, 4, RecordKind::union_)
  struct offsets {
    static constexpr int32_t wave_stream = 0, mp3_decoder = 0;
  };

  // The stream of a WAV or AIFF music.
  Ref<NX_CLASS_POINTER<PD_WAVSTREAM>> wave_stream() const { return record_address<PD_WAVSTREAM>(offsets::wave_stream); }
  void set_wave_stream(const Ref<NX_POINTER>& p) { set_address(offsets::wave_stream, p); }
  // smpeg's decoder object of an MP3 music.
  Ref<NX_VOID_POINTER> mp3_decoder() const { return address_object<NX_VOID_POINTER>(offsets::mp3_decoder); }
  void set_mp3_decoder(const Ref<NX_POINTER>& p) { set_address(offsets::mp3_decoder, p); }
};

// The engine's music record.
CADENZA_RECORD(PD_CAD_MUSIC, 24, 4)
  struct offsets {
    static constexpr int32_t music_type = 0, data = 4, fade_state = 8, fade_steps_done = 12, fade_steps_total = 16,
                             load_error = 20;
  };

  // A PC_CAD_MUSICTYPE value.
  int32_t music_type() const { return scalar<int32_t>(offsets::music_type); }
  void set_music_type(int32_t v) { set_scalar<int32_t>(offsets::music_type, v); }
  // The decoder union, a view kept by this record object.
  Ref<PD_DATA> data() const { return nested(data_, offsets::data); }
  // A PC_CAD_FADING value.
  int32_t fade_state() const { return scalar<int32_t>(offsets::fade_state); }
  void set_fade_state(int32_t v) { set_scalar<int32_t>(offsets::fade_state, v); }
  // Audio callbacks spent in the current fade, and the callbacks it lasts.
  int32_t fade_steps_done() const { return scalar<int32_t>(offsets::fade_steps_done); }
  void set_fade_steps_done(int32_t v) { set_scalar<int32_t>(offsets::fade_steps_done, v); }
  int32_t fade_steps_total() const { return scalar<int32_t>(offsets::fade_steps_total); }
  void set_fade_steps_total(int32_t v) { set_scalar<int32_t>(offsets::fade_steps_total, v); }
  // 1 once a loading step failed.
  int32_t load_error() const { return scalar<int32_t>(offsets::load_error); }
  void set_load_error(int32_t v) { set_scalar<int32_t>(offsets::load_error, v); }

 private:
  mutable NestedView<PD_DATA> data_;
};

// A sample chunk.
CADENZA_RECORD(PD_CAD_CHUNK, 16, 4)
  struct offsets {
    static constexpr int32_t sample_buffer = 4, buffer_length = 8, chunk_volume = 12;
  };

  Ref<NX_NATURAL_8_POINTER> sample_buffer() const { return address_object<NX_NATURAL_8_POINTER>(offsets::sample_buffer); }
  // Bytes in the sample buffer, compared signed.
  int32_t buffer_length() const { return scalar<int32_t>(offsets::buffer_length); }
  // The chunk's own volume, 0 to 128.
  uint8_t chunk_volume() const { return scalar<uint8_t>(offsets::chunk_volume); }
};

// A node of an effect list.
CADENZA_RECORD(PD_CAD_EFFECTINFO, 16, 4)
  struct offsets {
    static constexpr int32_t effect_function = 0, done_function = 4, user_data = 8, next_effect = 12;
  };

  // (channel, buffer, length, user data), no result; skipped while null.
  Ref<NX_ROUTINE> effect_function() const { return address_object<NX_ROUTINE>(offsets::effect_function); }
  // (channel, user data), no result; skipped while null.
  Ref<NX_ROUTINE> done_function() const { return address_object<NX_ROUTINE>(offsets::done_function); }
  Ref<NX_VOID_POINTER> user_data() const { return address_object<NX_VOID_POINTER>(offsets::user_data); }
  // The next node; null ends the list.
  Ref<NX_CLASS_POINTER<PD_CAD_EFFECTINFO>> next_effect() const {
    return record_address<PD_CAD_EFFECTINFO>(offsets::next_effect);
  }
};

// struct _Cad_Channel: one mixing channel.
CADENZA_RECORD(PD_CAD_CHANNEL, 60, 4)
  struct offsets {
    static constexpr int32_t chunk = 0, playing = 4, paused = 8, samples = 12, volume = 16, looping = 20, tag = 24,
                             expire = 28, start_time = 32, fading = 36, fade_volume = 40, fade_volume_reset = 44,
                             fade_length = 48, ticks_fade = 52, effects = 56;
  };

  Ref<NX_CLASS_POINTER<PD_CAD_CHUNK>> chunk() const { return record_address<PD_CAD_CHUNK>(offsets::chunk); }
  void set_chunk(const Ref<NX_POINTER>& p) { set_address(offsets::chunk, p); }
  // Bytes of the chunk left to play; the channel plays while this is above 0.
  int32_t playing() const { return scalar<int32_t>(offsets::playing); }
  void set_playing(int32_t v) { set_scalar<int32_t>(offsets::playing, v); }
  int32_t paused() const { return scalar<int32_t>(offsets::paused); }
  void set_paused(int32_t v) { set_scalar<int32_t>(offsets::paused, v); }
  // The next byte of the chunk to be mixed.
  Ref<NX_NATURAL_8_POINTER> samples() const { return address_object<NX_NATURAL_8_POINTER>(offsets::samples); }
  void set_samples(const Ref<NX_POINTER>& p) { set_address(offsets::samples, p); }
  int32_t volume() const { return scalar<int32_t>(offsets::volume); }
  void set_volume(int32_t v) { set_scalar<int32_t>(offsets::volume, v); }
  int32_t looping() const { return scalar<int32_t>(offsets::looping); }
  void set_looping(int32_t v) { set_scalar<int32_t>(offsets::looping, v); }
  int32_t tag() const { return scalar<int32_t>(offsets::tag); }
  void set_tag(int32_t v) { set_scalar<int32_t>(offsets::tag, v); }
  // Tick count at which the channel stops, 0 for never; compared unsigned.
  uint32_t expire() const { return scalar<uint32_t>(offsets::expire); }
  void set_expire(uint32_t v) { set_scalar<uint32_t>(offsets::expire, v); }
  // A PC_CAD_FADING value.
  int32_t fading() const { return scalar<int32_t>(offsets::fading); }
  void set_fading(int32_t v) { set_scalar<int32_t>(offsets::fading, v); }
  int32_t fade_volume() const { return scalar<int32_t>(offsets::fade_volume); }
  void set_fade_volume(int32_t v) { set_scalar<int32_t>(offsets::fade_volume, v); }
  int32_t fade_volume_reset() const { return scalar<int32_t>(offsets::fade_volume_reset); }
  void set_fade_volume_reset(int32_t v) { set_scalar<int32_t>(offsets::fade_volume_reset, v); }
  // Fade duration in milliseconds and the tick count at which the fade began, both unsigned.
  uint32_t fade_length() const { return scalar<uint32_t>(offsets::fade_length); }
  uint32_t ticks_fade() const { return scalar<uint32_t>(offsets::ticks_fade); }
  // The first node of the channel's effect list, null for none.
  Ref<NX_CLASS_POINTER<PD_CAD_EFFECTINFO>> effects() const { return record_address<PD_CAD_EFFECTINFO>(offsets::effects); }
  void set_effects(const Ref<NX_POINTER>& p) { set_address(offsets::effects, p); }

  // Byte offset of the named field, or -1 with a line on standard error.
  int32_t field_offset(const std::string& name) const { return c_field_offset(name.c_str()); }
  int32_t c_field_offset(const char* name) const;
};

// A streamed WAV or AIFF file; it embeds an SDL_AudioCVT at 16, in room for the larger
// layouts of other targets.
CADENZA_RECORD(PD_WAVSTREAM, 104, 8)
  struct offsets {
    static constexpr int32_t rw = 0, freerw = 4, start = 8, stop = 12, cvt = 16;
  };

  // The byte stream the file is read from.
  Ref<NX_CLASS_POINTER<SD_SDL_RWOPS>> rw() const { return record_address<SD_SDL_RWOPS>(offsets::rw); }
  void* rw_address() const { return scalar<void*>(offsets::rw); }
  void set_rw(const Ref<NX_POINTER>& p) { set_address(offsets::rw, p); }
  // Non-zero when releasing the stream also closes rw.
  uint32_t freerw() const { return scalar<uint32_t>(offsets::freerw); }
  void set_freerw(uint32_t v) { set_scalar<uint32_t>(offsets::freerw, v); }
  // Stream positions where the sample data begins and ends.
  int32_t start() const { return scalar<int32_t>(offsets::start); }
  int32_t stop() const { return scalar<int32_t>(offsets::stop); }
  // The conversion to the output format, a view kept by this record object.
  Ref<SD_SDL_AUDIOCVT> cvt() const { return nested(cvt_, offsets::cvt); }

  // Byte offset of the named field, or -1 with a line on standard error.
  int32_t field_offset(const std::string& name) const { return c_field_offset(name.c_str()); }
  int32_t c_field_offset(const char* name) const;

 private:
  mutable NestedView<SD_SDL_AUDIOCVT> cvt_;
};

// The body of a WAVE "fmt " chunk, little-endian as the file lays it out.
CADENZA_RECORD(PD_WAVEFMT, 16, 4)
  struct offsets {
    static constexpr int32_t format_tag = 0, channel_count = 2, sample_rate = 4, bits_per_sample = 14;
  };

  // 1 for PCM.
  uint16_t format_tag() const { return scalar<uint16_t>(offsets::format_tag); }
  uint16_t channel_count() const { return scalar<uint16_t>(offsets::channel_count); }
  uint32_t sample_rate() const { return scalar<uint32_t>(offsets::sample_rate); }
  uint16_t bits_per_sample() const { return scalar<uint16_t>(offsets::bits_per_sample); }
};

// A RIFF chunk as read into memory.
CADENZA_RECORD(PD_CHUNK, 12, 4)
  struct offsets {
    static constexpr int32_t chunk_id = 0, chunk_size = 4, chunk_data = 8;
  };

  // The four-character code read little-endian ("fmt " is 0x20746D66).
  uint32_t chunk_id() const { return scalar<uint32_t>(offsets::chunk_id); }
  void set_chunk_id(uint32_t v) { set_scalar<uint32_t>(offsets::chunk_id, v); }
  uint32_t chunk_size() const { return scalar<uint32_t>(offsets::chunk_size); }
  void set_chunk_size(uint32_t v) { set_scalar<uint32_t>(offsets::chunk_size, v); }
  // The body, or null when it was skipped.
  Ref<NX_NATURAL_8_POINTER> chunk_data() const { return address_object<NX_NATURAL_8_POINTER>(offsets::chunk_data); }
  void set_chunk_data(const Ref<NX_POINTER>& p) { set_address(offsets::chunk_data, p); }
};

// The MP3 decoder entry table: a use count, a module handle and thirteen entries of smpeg's
// functions, in this order. The last, SMPEG_wantedSpec, tells the engine a stream's own rate,
// so that music at a rate smpeg cannot give the device is resampled.
CADENZA_RECORD(PD_SMPEG_LOADER, 60, 4)
  struct offsets {
    static constexpr int32_t load_count = 0, module_handle = 4, actualspec_entry = 8, delete_entry = 12,
                             enableaudio_entry = 16, enablevideo_entry = 20, new_rwops_entry = 24, play_entry = 28,
                             playaudio_entry = 32, rewind_entry = 36, setvolume_entry = 40, skip_entry = 44,
                             status_entry = 48, stop_entry = 52, wantedspec_entry = 56;
  };
  static constexpr int32_t entry_count = 13;
  static constexpr int32_t initializer_count = 2 + entry_count;

  // A new owned table from the items of its C initializer: the use count (an integer),
  // the module handle (a pointer object) and the twelve entries (NX_ROUTINE objects), each
  // stored through its setter.
  void make_from_initializer(const Ref<runtime::Tuple>& initializer);

  // How often MP3 support was set up; the entries are stored only while it is 0.
  int32_t load_count() const { return scalar<int32_t>(offsets::load_count); }
  void set_load_count(int32_t v) { set_scalar<int32_t>(offsets::load_count, v); }
  Ref<NX_VOID_POINTER> module_handle() const { return address_object<NX_VOID_POINTER>(offsets::module_handle); }
  void set_module_handle(const Ref<NX_POINTER>& p) { set_address(offsets::module_handle, p); }

  Ref<NX_ROUTINE> actualspec_entry() const { return entry(offsets::actualspec_entry); }
  void set_actualspec_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::actualspec_entry, f); }
  Ref<NX_ROUTINE> delete_entry() const { return entry(offsets::delete_entry); }
  void set_delete_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::delete_entry, f); }
  Ref<NX_ROUTINE> enableaudio_entry() const { return entry(offsets::enableaudio_entry); }
  void set_enableaudio_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::enableaudio_entry, f); }
  Ref<NX_ROUTINE> enablevideo_entry() const { return entry(offsets::enablevideo_entry); }
  void set_enablevideo_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::enablevideo_entry, f); }
  Ref<NX_ROUTINE> new_rwops_entry() const { return entry(offsets::new_rwops_entry); }
  void set_new_rwops_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::new_rwops_entry, f); }
  Ref<NX_ROUTINE> play_entry() const { return entry(offsets::play_entry); }
  void set_play_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::play_entry, f); }
  Ref<NX_ROUTINE> playaudio_entry() const { return entry(offsets::playaudio_entry); }
  void set_playaudio_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::playaudio_entry, f); }
  Ref<NX_ROUTINE> rewind_entry() const { return entry(offsets::rewind_entry); }
  void set_rewind_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::rewind_entry, f); }
  Ref<NX_ROUTINE> setvolume_entry() const { return entry(offsets::setvolume_entry); }
  void set_setvolume_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::setvolume_entry, f); }
  Ref<NX_ROUTINE> skip_entry() const { return entry(offsets::skip_entry); }
  void set_skip_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::skip_entry, f); }
  Ref<NX_ROUTINE> status_entry() const { return entry(offsets::status_entry); }
  void set_status_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::status_entry, f); }
  Ref<NX_ROUTINE> stop_entry() const { return entry(offsets::stop_entry); }
  void set_stop_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::stop_entry, f); }
  Ref<NX_ROUTINE> wantedspec_entry() const { return entry(offsets::wantedspec_entry); }
  void set_wantedspec_entry(const Ref<NX_ROUTINE>& f) { set_address(offsets::wantedspec_entry, f); }

 private:
  Ref<NX_ROUTINE> entry(int32_t offset) const { return address_object<NX_ROUTINE>(offset); }
};

// The VOC loader's state; only ever sized.
CADENZA_RECORD(PD_VOCSTUFF, 36, 4)
};

// The positional effect's arguments; only ever sized.
CADENZA_RECORD(PD_EFF_POSITIONARGS, 48, 4)
};
// clang-format on

}  // namespace cadenza::bindings
