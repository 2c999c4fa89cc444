// Music playback on the GUI thread: start (with fade-in and position), stop, pause, resume,
// the queries, the volume and the end-of-music action. SDL's audio lock is taken by start,
// stop, music_is_playing, change_music_volume and set_music_finished_action only; pause,
// resume and music_is_paused touch the single running flag without it.

#include "engine/audio_lock.h"
#include "engine/mp3_entry_table.h"
#include "engine/mp3_sources.h"
#include "engine/music.h"
#include "engine/wave_stream.h"

namespace cadenza::engine {

using bindings::PC_CAD_FADING;
using bindings::PC_CAD_MUSICTYPE;
using bindings::PD_CAD_MUSIC;
using interop::NX_ROUTINE;
using interop::pointer_from;
using runtime::Ref;
using runtime::Tuple;

namespace {

// Every other status that smpeg reports counts as not active in playback_active.
constexpr int32_t smpeg_playing = 1;

}  // namespace

Ref<PD_CAD_MUSIC> P_MUSIC_STATIC::current_record() {
  auto music = current_music()->item();
  if (music->is_null()) return nullptr;
  return music->item();
}

// The lock is given up during each delay because the audio thread needs it to run
// fill_music_buffer, which advances the fade and finally clears the current music. The record is
// therefore looked up again after each wait and not kept.
void P_MUSIC_STATIC::wait_for_fade_out() {
  for (auto record = current_record(); record && record->fade_state() == PC_CAD_FADING::cad_fading_out;
       record = current_record()) {
    sdl_unlockaudio();
    sdl_delay(100);
    sdl_lockaudio();
  }
}

int32_t P_MUSIC_STATIC::start_music(const Ref<MusicPtr>& music, int32_t loops) {
  return start_music_faded_at(music, loops, 0, 0.0);
}

int32_t P_MUSIC_STATIC::start_music_faded_at(const Ref<MusicPtr>& music, int32_t loops, int32_t fade_ms,
                                             double position) {
  const int32_t step = milliseconds_per_step()->item();
  if (step == 0) {
    set_error_text("Audio device hasn't been opened");
    return -1;
  }
  if (runtime::non_null(music)->is_null()) {
    set_error_text("music parameter was NULL");
    return -1;
  }
  AudioLock lock(*this);
  wait_for_fade_out();
  music_running()->put(1);
  remaining_loops()->put(loops == 1 ? 0 : loops);
  // The previous music is stopped before the fade is written: stopping clears the fade of
  // the music it stops, which is this one when the current music starts again. Under the
  // lock, SDL's thread never sees the fields of a current music half written.
  if (current_record()) stop_playback();
  auto record = music->item();
  record->set_fade_state(fade_ms != 0 ? PC_CAD_FADING::cad_fading_in : PC_CAD_FADING::cad_no_fading);
  record->set_fade_steps_done(0);
  record->set_fade_steps_total(fade_ms / step);
  return start_playback(music, position);
}

int32_t P_MUSIC_STATIC::start_playback(const Ref<MusicPtr>& music, double position) {
  return start_playback(music, position, false);
}

int32_t P_MUSIC_STATIC::start_playback(const Ref<MusicPtr>& music, double position, bool keep_decoder) {
  if (current_record()) stop_playback();
  // The cell holds a view of its own, so that no thread shares the caller's object.
  current_music()->put(pointer_from<MusicPtr>(music->c_pointer()));
  auto record = music->item();
  const int32_t type = record->music_type();
  // A fresh MP3 decoder comes first, so that the volume reaches the decoder that plays.
  bool started = type != PC_CAD_MUSICTYPE::cad_mus_mp3 || begin_mp3_playback(music, keep_decoder);
  if (started && type != PC_CAD_MUSICTYPE::cad_mus_other) apply_initial_volume();

  if (!started) {
    // the decoder could not be made again; its text is set
  } else if (type == PC_CAD_MUSICTYPE::cad_mus_wav) {
    P_WAVESTREAM_STATIC().begin_wave_stream(record->data()->wave_stream());
  } else if (type == PC_CAD_MUSICTYPE::cad_mus_mp3) {
    auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
    auto decoder = record->data()->mp3_decoder();
    // No play here: set_playback_position below rewinds, skips and then plays. A play
    // before the rewind would start smpeg's decoder thread, which reads the stream without
    // a lock, and the rewind resets that stream before it stops the thread: the thread then
    // reads freed packets (a crash) or eats the first frames (the music starts late).
    table->enableaudio_entry()->call(Tuple::of(decoder, int32_t(1)));
    table->enablevideo_entry()->call(Tuple::of(decoder, int32_t(0)));
  } else {
    set_error_text("Can't play unknown music type");
    started = false;
  }
  if (started) {
    if (position <= 0.0) {
      set_playback_position(0.0);
      return 0;
    }
    if (set_playback_position(position) >= 0) return 0;
    set_error_text("Position not implemented for music type");
  }
  current_music()->put(pointer_from<MusicPtr>(nullptr));
  return -1;
}

// Works on the current music, so start_playback must have set the cell first. Only MP3 can be
// positioned.
int32_t P_MUSIC_STATIC::set_playback_position(double position) {
  auto record = current_record();
  if (!record || record->music_type() != PC_CAD_MUSICTYPE::cad_mus_mp3) return -1;
  auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
  auto decoder = record->data()->mp3_decoder();
  // The rewind stops smpeg's decoder thread and waits for it; the skip reads the stream
  // itself, so it comes while that thread is stopped, and only then does the play start it.
  table->rewind_entry()->call(Tuple::of(decoder));
  if (position > 0.0) table->skip_entry()->call(Tuple::of(decoder, static_cast<float>(position)));
  table->play_entry()->call(Tuple::of(decoder));
  return 0;
}

int32_t P_MUSIC_STATIC::stop_music() {
  AudioLock lock(*this);
  if (current_record()) stop_playback();
  return 0;
}

// Expects the caller to hold the audio lock or to be on the audio thread. It does not call the
// end-of-music action: the fill code does that itself after a natural end, while stop_music ends
// the music without it.
void P_MUSIC_STATIC::stop_playback() {
  auto record = current_record();
  if (!record) return;
  const int32_t type = record->music_type();
  if (type == PC_CAD_MUSICTYPE::cad_mus_wav) {
    P_WAVESTREAM_STATIC().end_wave_stream();
  } else if (type == PC_CAD_MUSICTYPE::cad_mus_mp3) {
    auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
    table->stop_entry()->call(Tuple::of(record->data()->mp3_decoder()));
  } else {
    return;
  }
  record->set_fade_state(PC_CAD_FADING::cad_no_fading);
  current_music()->put(pointer_from<MusicPtr>(nullptr));
}

int32_t P_MUSIC_STATIC::music_is_playing() {
  AudioLock lock(*this);
  if (!current_record()) return 0;
  // Loops still to come count as playing, because the stream is inactive between the end of one
  // pass and its restart. The running flag is not consulted, so a paused music is still reported
  // as playing.
  return remaining_loops()->item() != 0 || playback_active() == 1 ? 1 : 0;
}

int32_t P_MUSIC_STATIC::playback_active() {
  auto record = current_record();
  if (!record) return 0;
  const int32_t type = record->music_type();
  if (type == PC_CAD_MUSICTYPE::cad_mus_wav) return P_WAVESTREAM_STATIC().wave_stream_active() ? 1 : 0;
  if (type == PC_CAD_MUSICTYPE::cad_mus_mp3) {
    // A resampled stream plays on until the resampler's delay has come out too.
    Mp3Source* source = mp3_sources().find(current_music()->item()->c_pointer());
    if (source && source->resampler) return source->resampler->drained() ? 0 : 1;
    return decoder_playing(*P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item(), record->data()->mp3_decoder()) ? 1 : 0;
  }
  return 0;
}

bool P_MUSIC_STATIC::decoder_playing(bindings::PD_SMPEG_LOADER& table, const Ref<interop::NX_VOID_POINTER>& decoder) {
  return table.status_entry()->integer_32_item(Tuple::of(decoder)) == smpeg_playing;
}

// fill_music_buffer returns on this flag before its fade step, so fades and loops stand still
// during a pause and go on from the same point.
void P_MUSIC_STATIC::suspend_music() { music_running()->put(0); }

void P_MUSIC_STATIC::unpause_music() { music_running()->put(1); }

int32_t P_MUSIC_STATIC::music_is_paused() { return music_running()->item() == 0 ? 1 : 0; }

// A negative level only asks for the current one. Larger values are capped, so 200 is stored as
// 128; the result is the level before the change.
int32_t P_MUSIC_STATIC::change_music_volume(int32_t level) {
  auto cell = music_volume_level();
  const int32_t previous = cell->item();
  if (level >= 0) {
    cell->put(level < 128 ? level : 128);
    AudioLock lock(*this);
    if (current_record()) apply_stream_volume(cell->item());
  }
  return previous;
}

// A fade-in starts silent, and fill_music_buffer then raises the volume step by step.
void P_MUSIC_STATIC::apply_initial_volume() {
  auto record = current_record();
  const bool fading_in = record && record->fade_state() == PC_CAD_FADING::cad_fading_in;
  apply_stream_volume(fading_in ? 0 : music_volume_level()->item());
}

void P_MUSIC_STATIC::apply_stream_volume(int32_t level) {
  auto record = current_record();
  if (!record) return;
  const int32_t type = record->music_type();
  if (type == PC_CAD_MUSICTYPE::cad_mus_wav) {
    P_WAVESTREAM_STATIC().set_wave_volume(level);
  } else if (type == PC_CAD_MUSICTYPE::cad_mus_mp3) {
    const int32_t percent = level * 100 / 128;
    // smpeg decodes a resampled stream at full volume; its mix takes smpeg's own scale.
    if (Mp3Source* source = mp3_sources().find(current_music()->item()->c_pointer()); source && source->resampler) {
      source->mix_volume = percent * SDL_MIX_MAXVOLUME / 100;
      return;
    }
    auto table = P_DYNAMIC_MP3_STATIC().mp3_entry_points()->item();
    table->setvolume_entry()->call(Tuple::of(record->data()->mp3_decoder(), percent));
  }
}

void P_MUSIC_STATIC::set_music_finished_action(const Ref<NX_ROUTINE>& routine) {
  runtime::non_null(routine);
  // The audio thread reads and calls the action inside the same lock, so the exchange cannot fall
  // between the two. A routine with a null address turns the notification off.
  AudioLock lock(*this);
  music_finished_action()->put(routine);
}

}  // namespace cadenza::engine
