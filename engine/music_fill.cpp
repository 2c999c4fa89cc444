// The music part of each audio buffer, on SDL's audio thread inside SDL's audio lock: the
// fade step, the mix from the WAV stream or smpeg, and the loop restart or the end. Nothing
// here takes the lock.

#include <cstring>

#include "engine/mp3_entry_table.h"
#include "engine/mp3_sources.h"
#include "engine/music.h"
#include "engine/wave_stream.h"
#include "interop/kept_view.h"

namespace cadenza::engine {

using bindings::PC_CAD_FADING;
using bindings::PC_CAD_MUSICTYPE;
using interop::NX_NATURAL_8_POINTER;
using interop::NX_POINTER;
using runtime::Ref;
using runtime::Tuple;

void P_MUSIC_STATIC::fill_music_buffer(const Ref<NX_POINTER>& user_data, const Ref<NX_NATURAL_8_POINTER>& stream,
                                       int32_t length) {
  (void)user_data;
  Ref<NX_NATURAL_8_POINTER> piece = stream;
  // A music that runs out inside the buffer and restarts for a loop fills the rest of the
  // same buffer from its beginning: each pass of this loop is one such piece.
  for (;;) {
    // current_record's view, kept by the filling thread and moved to the current music of
    // each piece.
    auto music = current_music()->item();
    if (music->is_null() || music_running()->item() == 0) return;
    thread_local interop::KeptView<bindings::PD_CAD_MUSIC> kept_record;
    auto record = kept_record.at(music->c_pointer());

    const int32_t fade = record->fade_state();
    if (fade != PC_CAD_FADING::cad_no_fading) {
      const int32_t done = record->fade_steps_done();
      const int32_t total = record->fade_steps_total();
      record->set_fade_steps_done(done + 1);
      if (done < total) {
        apply_stream_volume(fade_step_volume(*record));
      } else if (fade == PC_CAD_FADING::cad_fading_out) {
        stop_playback();
        auto action = music_finished_action()->item();
        if (!action->is_null()) action->call(Tuple::of());
        return;
      } else {
        // The end of a fade-in leaves the music at its level, also after a fade shorter
        // than one buffer, which has no step of its own.
        record->set_fade_state(PC_CAD_FADING::cad_no_fading);
        apply_stream_volume(music_volume_level()->item());
      }
    }

    // restart_or_finish_music changes nothing while the stream is active, so the common
    // case asks the stream once, and for a WAV that question is the fill's own.
    std::optional<int32_t> filled = fill_if_active(*record, piece, length);
    if (!filled) {
      restart_or_finish_music();
      if (playback_active() == 0) return;
      filled = fill_if_active(*record, piece, length);
      if (!filled) return;
    }
    const int32_t left = *filled;
    if (left <= 0 || left >= length) return;
    restart_or_finish_music();
    if (playback_active() != 1) return;
    piece = piece->plus(length - left);
    length = left;
  }
}

std::optional<int32_t> P_MUSIC_STATIC::fill_if_active(bindings::PD_CAD_MUSIC& record,
                                                      const Ref<NX_NATURAL_8_POINTER>& piece, int32_t length) {
  const int32_t type = record.music_type();
  if (type == PC_CAD_MUSICTYPE::cad_mus_wav) return P_WAVESTREAM_STATIC().fill_if_active(piece, length);
  if (type != PC_CAD_MUSICTYPE::cad_mus_mp3) return std::nullopt;
  auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
  auto decoder = record.data()->mp3_decoder();
  if (Mp3Source* source = mp3_sources().find(record.c_pointer()); source && source->resampler) {
    return fill_resampled_mp3(*table, decoder, *source, piece, length);
  }
  // The activity check of playback_active, on the record and decoder at hand.
  if (!decoder_playing(*table, decoder)) return std::nullopt;
  return length - table->playaudio_entry()->integer_32_item(Tuple::of(decoder, piece, length));
}

namespace {

// The input of a resampled MP3: smpeg's decode at the stream's rate. smpeg mixes into the
// buffer it is given, as the device's format has it, so the buffer starts as the device's
// silence and smpeg's full volume then leaves its samples as they are.
struct DecoderInput {
  P_MUSIC_STATIC& module;
  bindings::PD_SMPEG_LOADER& table;
  const Ref<interop::NX_VOID_POINTER>& decoder;
  int32_t frame_bytes;
  uint8_t silence;

  static int32_t pull(void* context, int16_t* into, int32_t max_frames) {
    auto& input = *static_cast<DecoderInput*>(context);
    if (!input.module.decoder_playing(input.table, input.decoder)) return 0;
    const int32_t bytes = max_frames * input.frame_bytes;
    std::memset(into, input.silence, static_cast<std::size_t>(bytes));
    thread_local interop::KeptView<NX_NATURAL_8_POINTER> kept_buffer;
    const int32_t made = input.table.playaudio_entry()->integer_32_item(
        Tuple::of(input.decoder, kept_buffer.at(into), bytes));
    return made <= 0 ? 0 : made / input.frame_bytes;
  }
};

}  // namespace

std::optional<int32_t> P_MUSIC_STATIC::fill_resampled_mp3(bindings::PD_SMPEG_LOADER& table,
                                                          const Ref<interop::NX_VOID_POINTER>& decoder,
                                                          Mp3Source& source, const Ref<NX_NATURAL_8_POINTER>& piece,
                                                          int32_t length) {
  ResampledOutput& resampler = *source.resampler;
  if (resampler.drained()) return std::nullopt;
  auto device = output_audio_spec()->item()->item();
  const uint8_t silence = device->format() == AUDIO_U8 ? 0x80 : 0;
  DecoderInput input{*this, table, decoder, device->channels() * 2, silence};
  const int32_t made = resampler.produce(length, &DecoderInput::pull, &input);
  if (made > 0) sdl_mixaudio(piece, resampler.output(), made, source.mix_volume);
  return length - made;
}

int32_t P_MUSIC_STATIC::restart_or_finish_music() {
  if (playback_active() == 1) return 1;
  auto loops = remaining_loops();
  if (loops->item() == 0) {
    stop_playback();
    auto action = music_finished_action()->item();
    if (!action->is_null()) action->call(Tuple::of());
    return 0;
  }
  auto music = current_music()->item();
  if (music->is_null()) return 0;
  loops->put(loops->item() - 1);
  auto record = music->item();
  const int32_t fade = record->fade_state();
  // The decoder of an MP3 ran out before this restart, so its rewind races no thread of smpeg.
  start_playback(music, 0.0, true);
  record->set_fade_state(fade);
  // The start gave the stream the volume of a music that does not fade: the fade goes on
  // at the volume of its last step, also for a restart at the start of a buffer.
  if (fade != PC_CAD_FADING::cad_no_fading) apply_stream_volume(fade_step_volume(*record));
  return 1;
}

int32_t P_MUSIC_STATIC::fade_step_volume(const bindings::PD_CAD_MUSIC& record) {
  const int32_t done = record.fade_steps_done();
  const int32_t total = record.fade_steps_total();
  const int32_t level = music_volume_level()->item();
  if (total <= 0) return level;
  return record.fade_state() == PC_CAD_FADING::cad_fading_out ? (total - done) * level / total : done * level / total;
}

}  // namespace cadenza::engine
