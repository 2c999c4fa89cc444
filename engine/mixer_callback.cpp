// The audio callback: the music step, the channel loop with expiry, fades, chunk loops and
// effects, then the post-mix effects and hook. It runs on SDL's audio thread inside SDL's
// audio lock and takes no lock of its own.

#include <algorithm>

#include "engine/mixer.h"
#include "engine/music.h"
#include "interop/kept_view.h"

namespace cadenza::engine {

using bindings::PC_CAD_FADING;
using bindings::PD_CAD_CHANNEL;
using interop::NX_NATURAL_8_POINTER;
using interop::NX_POINTER;
using interop::NX_ROUTINE;
using interop::NX_VOID_POINTER;
using runtime::Tuple;
using runtime::Value;

void P_MIXER_STATIC::fill_audio_buffer(const Ref<NX_POINTER>&, const Ref<NX_NATURAL_8_POINTER>& stream,
                                       int32_t length) {
  P_MUSIC_STATIC music;
  auto music_fill = music_fill_routine()->item();
  if (music.music_running()->item() != 0 || music_fill->c_pointer() != music.music_callback_routine()->c_pointer()) {
    call_music_fill(*music_fill, stream, length);
  }

  const uint32_t ticks = sdl_getticks();
  int32_t mix_volume = 128;
  auto count = channel_count();
  auto* table = static_cast<unsigned char*>(channel_table()->item()->c_pointer());
  // One record view moved along the table, kept by the audio thread from one buffer to
  // the next: the callback runs for every buffer.
  thread_local const Ref<PD_CAD_CHANNEL> channel = runtime::make_ref<PD_CAD_CHANNEL>();
  for (int32_t i = 0; i < count->item(); ++i) {
    channel->make_from_pointer(table + i * PD_CAD_CHANNEL::c_size);
    if (channel->paused() != 0) continue;
    expire_or_fade_channel(i, *channel, ticks);
    if (channel->playing() > 0) mix_channel(i, *channel, stream, length, mix_volume);
  }

  // In place: the result is stream. An empty list would change nothing.
  if (has_post_mix_effects()) apply_channel_effects(post_mix_channel, stream, length);
  auto hook = post_process_routine()->item();
  if (!hook->is_null()) hook->call(Tuple::of(post_process_data()->item(), stream, length));
}

void P_MIXER_STATIC::call_music_fill(NX_ROUTINE& music_fill, const Ref<NX_NATURAL_8_POINTER>& stream, int32_t length) {
  // The argument tuple is kept by the audio thread between buffers while the routine has
  // not kept it, and lets go of the user data and the buffer after each call.
  thread_local Ref<Tuple> kept;
  if (!interop::held_only_by(kept)) {
    kept = Tuple::of(music_fill_data()->item(), stream, length);
  } else {
    kept->item(1) = Value::of(music_fill_data()->item());
    kept->item(2) = Value::of(stream);
    kept->item(3) = Value::of(length);
  }
  {
    const Ref<Tuple> arguments = kept;  // a call that runs back in here makes its own
    music_fill.call(arguments);
  }
  if (interop::held_only_by(kept)) {
    kept->item(1) = Value::of(Ref<NX_POINTER>());
    kept->item(2) = Value::of(Ref<NX_NATURAL_8_POINTER>());
  }
}

void P_MIXER_STATIC::expire_or_fade_channel(int32_t channel, PD_CAD_CHANNEL& record, uint32_t ticks) {
  const uint32_t expire = record.expire();
  if (expire != 0 && expire < ticks) {
    record.set_fading(PC_CAD_FADING::cad_no_fading);
    stop_channel(channel, record);
  } else if (record.fading() != PC_CAD_FADING::cad_no_fading) {
    update_channel_fade(channel, record, ticks);
  }
}

void P_MIXER_STATIC::update_channel_fade(int32_t channel, PD_CAD_CHANNEL& record, uint32_t ticks) {
  const uint32_t elapsed = ticks - record.ticks_fade();  // wraps with the tick count
  const uint32_t fade_length = record.fade_length();
  // A fade of length 0 is over as soon as it starts, rather than a division by zero.
  if (elapsed > fade_length || fade_length == 0) {
    set_channel_volume(channel, record.fade_volume_reset());
    if (record.fading() == PC_CAD_FADING::cad_fading_out) stop_channel(channel, record);
    record.set_fading(PC_CAD_FADING::cad_no_fading);
    return;
  }
  const auto fade_volume = static_cast<uint32_t>(record.fade_volume());
  const uint32_t volume = record.fading() == PC_CAD_FADING::cad_fading_out
                              ? (fade_length - elapsed) * fade_volume / fade_length
                              : fade_volume * elapsed / fade_length;
  set_channel_volume(channel, static_cast<int32_t>(volume));
}

void P_MIXER_STATIC::mix_channel(int32_t channel, PD_CAD_CHANNEL& record, const Ref<NX_NATURAL_8_POINTER>& stream,
                                 int32_t length, int32_t& mix_volume) {
  auto chunk = record.chunk()->item();
  int32_t index = 0;
  // The rest of the current pass.
  while (record.playing() > 0 && index < length) {
    mix_volume = record.volume() * chunk->chunk_volume() / 128;
    const int32_t n = std::min(record.playing(), length - index);
    auto samples = record.samples();
    mix_piece(channel, stream, index, samples, n, mix_volume);
    record.set_samples(samples->plus(n));
    index += n;
    record.set_playing(record.playing() - n);
    if (record.playing() == 0 && record.looping() == 0) finish_channel(channel);
  }
  // Further passes from the chunk's start while the buffer has room.
  while (record.looping() != 0 && index < length) {
    const int32_t n = std::min(chunk->buffer_length(), length - index);
    auto start = chunk->sample_buffer();
    mix_piece(channel, stream, index, start, n, mix_volume);
    record.set_looping(record.looping() - 1);
    index += n;
    record.set_samples(start->plus(n));
    record.set_playing(chunk->buffer_length() - n);
  }
  // A pass that ended exactly at the buffer's end starts the next one.
  if (record.playing() == 0 && record.looping() != 0) {
    record.set_looping(record.looping() - 1);
    record.set_samples(chunk->sample_buffer());
    record.set_playing(chunk->buffer_length());
  }
}

void P_MIXER_STATIC::mix_piece(int32_t channel, const Ref<NX_NATURAL_8_POINTER>& stream, int32_t index,
                               const Ref<NX_NATURAL_8_POINTER>& source, int32_t n, int32_t mix_volume) {
  auto input = apply_channel_effects(channel, source, n);
  sdl_mixaudio(stream->plus(index), input, n, mix_volume);
  if (input->c_pointer() != source->c_pointer()) free(input);  // the effects' copy
}

}  // namespace cadenza::engine
