#pragma once
// P_MUSIC_STATIC: the music module. Loading builds a music record (a WAV/AIFF stream or an
// smpeg decoder) from a file or a byte stream; playback keeps one current music, fills each
// audio buffer with it on SDL's audio thread, loops, fades in, pauses, stops and reports the
// end through the end-of-music action. All state lives in the module's cells.

#include <cstdint>
#include <optional>

#include "bindings/natives/natives.h"
#include "bindings/records/records.h"
#include "engine/engine_types.h"
#include "interop/nx_pointer_pointer.h"
#include "interop/nx_routine.h"
#include "interop/nx_static.h"

namespace cadenza::engine {

struct Mp3Source;

class P_MUSIC_STATIC : public virtual bindings::S_STDLIB_STATIC,
                       public virtual bindings::S_STRING_STATIC,
                       public virtual bindings::S_CTYPE_STATIC,
                       public virtual bindings::S_SDL_SDL_ERROR_STATIC,
                       public virtual bindings::S_SDL_SDL_AUDIO_STATIC,
                       public virtual bindings::S_SDL_SDL_RWOPS_STATIC,
                       public virtual bindings::S_SDL_SDL_TIMER_STATIC {
 public:
  // --- cells ---
  // The music being played; null address when none.
  Cell<MusicPtr> current_music();
  // 1: the current music is mixed; 0: paused.
  IntegerCell music_running();
  // Further plays after the one in progress; negative repeats until stopped.
  IntegerCell remaining_loops();
  // The music volume, 0 to 128.
  IntegerCell music_volume_level();
  // Whole milliseconds of one audio buffer; 0 while the device is not open.
  IntegerCell milliseconds_per_step();
  // Copy of the output format the device granted.
  Cell<SpecArray> output_audio_spec();
  // Routine of no arguments called on the audio thread when the music ends.
  Cell<interop::NX_ROUTINE> music_finished_action();
  // Native array of the names of the available music decoders, and its length.
  Cell<CStringList> music_decoder_names();
  IntegerCell music_decoder_count();
  // The native entry of fill_music_buffer (user data, stream, length); made once.
  runtime::Ref<interop::NX_ROUTINE> music_callback_routine();

  // --- loading ---
  runtime::Ref<MusicPtr> load_music_file(const runtime::Ref<interop::NX_POINTER>& file);
  runtime::Ref<MusicPtr> load_music_stream(const runtime::Ref<RwopsPtr>& stream, int32_t type, int32_t free_source);
  int32_t detect_music_format(const runtime::Ref<RwopsPtr>& stream);
  int32_t has_mp3_signature(const runtime::Ref<interop::NX_POINTER>& tag);
  int32_t equal_ignoring_case(const runtime::Ref<interop::NX_POINTER>& a, const runtime::Ref<interop::NX_POINTER>& b);
  void release_music(const runtime::Ref<MusicPtr>& music);

  // --- playback ---
  int32_t start_music(const runtime::Ref<MusicPtr>& music, int32_t loops);
  int32_t start_music_faded_at(const runtime::Ref<MusicPtr>& music, int32_t loops, int32_t fade_ms, double position);
  int32_t start_playback(const runtime::Ref<MusicPtr>& music, double position);
  int32_t set_playback_position(double position);
  int32_t stop_music();
  void stop_playback();
  int32_t music_is_playing();
  int32_t playback_active();
  void suspend_music();
  void unpause_music();
  int32_t music_is_paused();
  int32_t change_music_volume(int32_t level);
  void apply_initial_volume();
  void apply_stream_volume(int32_t level);
  void set_music_finished_action(const runtime::Ref<interop::NX_ROUTINE>& routine);
  void fill_music_buffer(const runtime::Ref<interop::NX_POINTER>& user_data,
                         const runtime::Ref<interop::NX_NATURAL_8_POINTER>& stream, int32_t length);
  int32_t restart_or_finish_music();
  void register_music_decoder(const runtime::Ref<interop::NX_POINTER>& name);
  int32_t prepare_music_output(const runtime::Ref<SpecPtr>& granted);
  void release_music_output();

 private:
  // One piece of fill_music_buffer for the current music `record`: empty when its playback
  // is not active (nothing added), else the bytes of the piece left unfilled.
  std::optional<int32_t> fill_if_active(bindings::PD_CAD_MUSIC& record,
                                        const runtime::Ref<interop::NX_NATURAL_8_POINTER>& piece, int32_t length);
  // The fill of a resampled MP3: as many device bytes as the decoder and the resampler
  // still give, up to length; empty once both are spent.
  std::optional<int32_t> fill_resampled_mp3(bindings::PD_SMPEG_LOADER& table,
                                            const runtime::Ref<interop::NX_VOID_POINTER>& decoder, Mp3Source& source,
                                            const runtime::Ref<interop::NX_NATURAL_8_POINTER>& piece, int32_t length);

 public:
  // Whether smpeg, through the entry table, reports `decoder` playing.
  bool decoder_playing(bindings::PD_SMPEG_LOADER& table, const runtime::Ref<interop::NX_VOID_POINTER>& decoder);

 private:
  // The current music's record, or null when there is none.
  runtime::Ref<bindings::PD_CAD_MUSIC> current_record();
  // Sets the error text to `format` with the file name as its one argument.
  void set_error_with_name(const char* format, const runtime::Ref<interop::NX_POINTER>& name);
  // The volume of the fade step that `record` has reached, of the music level.
  int32_t fade_step_volume(const bindings::PD_CAD_MUSIC& record);
  // Waits, with SDL's audio lock held, until the current music no longer fades out.
  void wait_for_fade_out();
  // The type that the extension after the last '.' names, or -1 when it names none.
  int32_t type_by_extension(const runtime::Ref<interop::NX_POINTER>& file);
  // The MP3 part of load_music_stream: 1 when the stream passed the front door and its
  // decoder was made with audio; else 0 with a text set, and no decoder left.
  int32_t open_mp3_decoder(const runtime::Ref<bindings::PD_CAD_MUSIC>& record, const runtime::Ref<RwopsPtr>& stream,
                           int32_t free_source);
  // A new decoder for `record` over a fresh window on its source, told the format to decode
  // to; false (no decoder) when smpeg refuses it.
  bool make_mp3_decoder(const runtime::Ref<bindings::PD_CAD_MUSIC>& record, Mp3Source& source);
  // Ends an MP3 music's decoder and source: the decoder is deleted, the stream closed when the
  // music owns it.
  void close_mp3_source(const runtime::Ref<MusicPtr>& music);
  // The start of MP3 playback: a decoder that has played since it was made is replaced by a
  // fresh one, unless `keep_decoder` (a loop restart, after the decoder ran out).
  bool begin_mp3_playback(const runtime::Ref<MusicPtr>& music, bool keep_decoder);
  int32_t start_playback(const runtime::Ref<MusicPtr>& music, double position, bool keep_decoder);
};

}  // namespace cadenza::engine
