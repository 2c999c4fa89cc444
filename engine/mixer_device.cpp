// Opening and closing the sound device, with its reference count, the channel table and
// the list of sample format names.

#include "engine/effects.h"
#include "engine/mixer.h"
#include "engine/music.h"

namespace cadenza::engine {

using bindings::PD_CAD_CHANNEL;
using interop::NX_POINTER;
using interop::NX_VOID_POINTER;
using interop::pointer_from;

int32_t P_MIXER_STATIC::open_audio_device(int32_t frequency, uint16_t format, int32_t channels, int32_t chunk_size) {
  auto desired = interop::array_of_size<SpecArray>(1);  // zero-filled, lives for this call
  if (audio_open_count()->item() != 0) {
    auto granted = obtained_audio_spec()->item()->item();
    if (format == granted->format() && channels == granted->channels()) {
      audio_open_count()->put(audio_open_count()->item() + 1);
      return 0;
    }
    // Another format: close completely, whatever the count, and open anew.
    while (audio_open_count()->item() != 0) close_audio_device();
  }

  auto spec = desired->item();
  spec->set_freq(frequency);
  spec->set_format(format);
  spec->set_channels(channels & 0xFF);
  spec->set_samples(chunk_size & 0xFFFF);
  spec->set_callback(audio_callback_routine());
  spec->set_userdata(pointer_from<NX_VOID_POINTER>(nullptr));
  auto obtained = obtained_audio_spec()->item();
  if (sdl_openaudio(desired, obtained) < 0) {
    // SDL keeps the driver it chose, or failed to find, until its audio part shuts down:
    // without this, one unusable driver would refuse every later open of the run.
    sdl_quitsubsystem(sdl_init_audio);
    return -1;
  }

  P_MUSIC_STATIC music;
  if (music.prepare_music_output(obtained) < 0) {
    sdl_closeaudio();
    return -1;
  }
  if (!prepare_channel_table()) {
    // Undo what this open prepared, in the order of the last close.
    music.release_music_output();
    sdl_closeaudio();
    sdl_error(bindings::SC_SDL_ERRORCODE::sdl_enomem);
    return -1;
  }
  music.change_music_volume(128);
  P_EFFECTS_INTERNAL_STATIC().prepare_effects();
  register_sample_decoder(c_string_literal("WAVE"));
  register_sample_decoder(c_string_literal("AIFF"));
  register_sample_decoder(c_string_literal("VOC"));

  audio_open_count()->put(1);
  sdl_pauseaudio(0);  // from here on SDL calls the callback
  return 0;
}

bool P_MIXER_STATIC::prepare_channel_table() {
  channel_count()->put(mixing_channels);
  const int32_t count = channel_count()->item();
  auto block = malloc(count * PD_CAD_CHANNEL::c_size);
  if (block->is_null()) return false;
  channel_table()->put(pointer_from<ChannelPtr>(block->c_pointer()));
  auto no_address = pointer_from<NX_VOID_POINTER>(nullptr);
  // The table is not zeroed: samples, start_time, fade_length and ticks_fade are only read
  // while a channel plays or fades.
  for (int32_t i = 0; i < count; ++i) {
    auto channel = channel_record(i);
    channel->set_chunk(no_address);
    channel->set_playing(0);
    channel->set_looping(0);
    channel->set_volume(128);
    channel->set_fade_volume(128);
    channel->set_fade_volume_reset(128);
    channel->set_fading(bindings::PC_CAD_FADING::cad_no_fading);
    channel->set_tag(-1);
    channel->set_expire(0);
    channel->set_effects(no_address);
    channel->set_paused(0);
  }
  return true;
}

void P_MIXER_STATIC::close_audio_device() {
  const int32_t count = audio_open_count()->item();
  if (count == 0) return;
  if (count == 1) {
    for (int32_t i = 0; i < channel_count()->item(); ++i) unregister_channel_effects(i);
    unregister_channel_effects(post_mix_channel);
    P_MUSIC_STATIC().release_music_output();
    halt_channel(all_channels);
    P_EFFECTS_INTERNAL_STATIC().release_effects();
    sdl_closeaudio();  // the audio thread has stopped: the table can go
    free(channel_table()->item());
    channel_table()->put(pointer_from<ChannelPtr>(nullptr));
    free(sample_decoder_names()->item());  // the names are interned and stay
    sample_decoder_names()->put(pointer_from<CStringList>(nullptr));
    sample_decoder_count()->put(0);
  }
  audio_open_count()->put(count - 1);
}

void P_MIXER_STATIC::register_sample_decoder(const Ref<NX_POINTER>& name) {
  const int32_t count = sample_decoder_count()->item();
  auto grown = realloc(sample_decoder_names()->item(), (count + 1) * 4);
  if (grown->is_null()) return;  // the name is dropped, the list stays as it was
  auto names = pointer_from<CStringList>(grown->c_pointer());
  sample_decoder_names()->put(names);
  names->set_i_th(name, count);
  sample_decoder_count()->put(count + 1);
}

}  // namespace cadenza::engine
