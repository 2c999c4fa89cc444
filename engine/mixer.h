#pragma once
// P_MIXER_STATIC: the sound device, its reference count, the 8 mixing channels with their
// effect lists, the post-mix effect list and hook, the audio callback that SDL's audio
// thread calls for every buffer, and the optional decoder formats. All state lives in the
// module cells below; the class itself is stateless.

#include <cstdint>

#include "bindings/natives/natives.h"
#include "bindings/records/records.h"
#include "engine/engine_types.h"
#include "interop/nx_pointer_pointer.h"
#include "interop/nx_routine.h"
#include "interop/nx_static.h"
#include "interop/nx_void_pointer.h"

namespace cadenza::engine {

using runtime::Ref;

using ChannelPtr = interop::NX_CLASS_POINTER<bindings::PD_CAD_CHANNEL>;
using ChunkPtr = interop::NX_CLASS_POINTER<bindings::PD_CAD_CHUNK>;
using EffectPtr = interop::NX_CLASS_POINTER<bindings::PD_CAD_EFFECTINFO>;
// The address of an effect-list head, so that clearing the list can set the head to null.
using EffectListAddress = interop::NX_POINTER_POINTER<bindings::PD_CAD_EFFECTINFO>;
// The post-mix list head, kept in a block of one pointer that the array owns.
using EffectHeadArray = interop::NX_POINTER_ARRAY<bindings::PD_CAD_EFFECTINFO>;
// A C array of C strings (char **).

class P_MIXER_STATIC : public virtual bindings::S_STDLIB_STATIC,
                       public virtual bindings::S_SDL_SDL_ERROR_STATIC,
                       public virtual bindings::S_STRING_STATIC,
                       public virtual bindings::S_SDL_SDL_TIMER_STATIC,
                       public virtual bindings::S_SDL_SDL_AUDIO_STATIC,
                       public virtual bindings::S_SDL_SDL_RWOPS_STATIC,
                       public virtual bindings::S_SDL_SDL_STATIC {
 public:
  // Number of channels in the channel table.
  static constexpr int32_t mixing_channels = 8;
  // Channel numbers with a meaning of their own.
  static constexpr int32_t all_channels = -1;
  static constexpr int32_t post_mix_channel = -2;

  // Module cells, each made with its initial value on first use.
  IntegerCell audio_open_count();                  // opens not yet matched by a close
  IntegerCell channel_count();                     // records in the channel table; never reset
  Cell<ChannelPtr> channel_table();                // null while the device is closed
  Cell<SpecArray> obtained_audio_spec();           // what SDL granted at the last full open
  Cell<interop::NX_ROUTINE> music_fill_routine();  // the music module's callback routine
  Cell<interop::NX_VOID_POINTER> music_fill_data();
  Cell<interop::NX_ROUTINE> post_process_routine();  // post-mix hook; null for none
  Cell<interop::NX_VOID_POINTER> post_process_data();
  Cell<interop::NX_ROUTINE> channel_finished_routine();  // called with a channel that stops
  Cell<EffectHeadArray> post_effects();
  Cell<CStringList> sample_decoder_names();
  IntegerCell sample_decoder_count();
  IntegerCell initialized_formats();  // bit set of formats initialize_formats has set up

  // The native entry SDL calls for every buffer: one closure over fill_audio_buffer for
  // the whole run.
  Ref<interop::NX_ROUTINE> audio_callback_routine();

  // 0 when the device is open (a further open with the same format and channel count only
  // counts), -1 with SDL's error text when it cannot be opened.
  int32_t open_audio_device(int32_t frequency, uint16_t format, int32_t channels, int32_t chunk_size);
  // Matches one open; the last close tears everything down.
  void close_audio_device();

  // The audio callback: music, then every playing channel, then the post-mix effects and
  // the post-mix hook, all mixed into `stream` as handed over.
  void fill_audio_buffer(const Ref<interop::NX_POINTER>& user_data, const Ref<interop::NX_NATURAL_8_POINTER>& stream,
                         int32_t length);

  // The channel's previous volume (for -1 the average over all channels); a negative
  // volume only asks. 0 for a channel that does not exist.
  int32_t set_channel_volume(int32_t channel, int32_t volume);
  // Stops the channel (-1: every channel) under SDL's audio lock. Always 0.
  int32_t halt_channel(int32_t channel);
  // Runs the channel-finished routine and empties the channel's effect list.
  void finish_channel(int32_t channel);
  // Runs the effects of `channel` (-2: the post-mix list, in place) over `length` bytes.
  // The result is `buffer`'s address, or for a channel with effects a new block that the
  // caller frees after mixing.
  Ref<interop::NX_VOID_POINTER> apply_channel_effects(int32_t channel, const Ref<interop::NX_POINTER>& buffer,
                                                      int32_t length);
  // Whether the post-mix list has an effect, read from its head without making objects.
  bool has_post_mix_effects();
  // Removes every effect of `channel` (-2: the post-mix list): 1, or 0 with an error text.
  int32_t unregister_channel_effects(int32_t channel);
  int32_t unregister_channel_effects_unlocked(int32_t channel);
  // Frees every node of the list at `list`, running each done function, and sets the head
  // to null: 1, or 0 with "Internal error" for a null list address.
  int32_t clear_effect_list(int32_t channel, const Ref<EffectListAddress>& list);

  // The bit of initialize_formats for MP3.
  static constexpr int32_t mp3_format_flag = 0x4;
  // Initialises the requested optional formats; answers the bits that are available (only
  // MP3, mp3_format_flag, ever is).
  int32_t initialize_formats(int32_t flags);
  // Appends a C string that lives for the run to the sample format names.
  void register_sample_decoder(const Ref<interop::NX_POINTER>& name);

 private:
  // A record viewing channel i of the table.
  Ref<bindings::PD_CAD_CHANNEL> channel_record(int32_t channel);
  // Whether `channel` names a record of the table.
  bool is_table_channel(int32_t channel);
  // The address of channel i's effect-list head.
  Ref<EffectListAddress> channel_effects_address(int32_t channel);
  // Allocates the channel table and writes every channel's initial values; false when the
  // table cannot be allocated.
  bool prepare_channel_table();
  // The music fill routine's call for one buffer.
  void call_music_fill(interop::NX_ROUTINE& music_fill, const Ref<interop::NX_NATURAL_8_POINTER>& stream,
                       int32_t length);
  // The expiry and fade step of one channel in the callback.
  void expire_or_fade_channel(int32_t channel, bindings::PD_CAD_CHANNEL& record, uint32_t ticks);
  void update_channel_fade(int32_t channel, bindings::PD_CAD_CHANNEL& record, uint32_t ticks);
  // Mixes a playing channel into `stream`; `mix_volume` lives across the callback.
  void mix_channel(int32_t channel, bindings::PD_CAD_CHANNEL& record, const Ref<interop::NX_NATURAL_8_POINTER>& stream,
                   int32_t length, int32_t& mix_volume);
  // Mixes `n` bytes from `source`, through the channel's effects, at stream + index.
  void mix_piece(int32_t channel, const Ref<interop::NX_NATURAL_8_POINTER>& stream, int32_t index,
                 const Ref<interop::NX_NATURAL_8_POINTER>& source, int32_t n, int32_t mix_volume);
  // Stops a channel the way expiry and the end of a fade-out do.
  void stop_channel(int32_t channel, bindings::PD_CAD_CHANNEL& record);
};

}  // namespace cadenza::engine
