// The channel table's records: volume, halting, finishing and the address of each
// channel's effect-list head.

#include <algorithm>

#include "engine/audio_lock.h"
#include "engine/mixer.h"

namespace cadenza::engine {

using bindings::PC_CAD_FADING;
using bindings::PD_CAD_CHANNEL;
using runtime::Tuple;

Ref<PD_CAD_CHANNEL> P_MIXER_STATIC::channel_record(int32_t channel) { return channel_table()->item()->i_th(channel); }

// Only the numbers of table records reach the table: a negative number other than the ones
// with a meaning of their own would index before it.
bool P_MIXER_STATIC::is_table_channel(int32_t channel) { return channel >= 0 && channel < channel_count()->item(); }

Ref<EffectListAddress> P_MIXER_STATIC::channel_effects_address(int32_t channel) {
  auto field_lookup = runtime::make_ref<PD_CAD_CHANNEL>();  // a throw-away record, only asked
  field_lookup->make();
  const int32_t offset = field_lookup->field_offset("effects");
  auto* record = static_cast<unsigned char*>(channel_record(channel)->c_pointer());
  return interop::pointer_from<EffectListAddress>(record + offset);
}

int32_t P_MIXER_STATIC::set_channel_volume(int32_t channel, int32_t volume) {
  if (channel == all_channels) {
    const int32_t count = channel_count()->item();
    if (count == 0) return 0;  // no channels, no average
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += set_channel_volume(i, volume);
    return sum / count;
  }
  if (!is_table_channel(channel)) return 0;
  auto record = channel_record(channel);
  const int32_t previous = record->volume();
  if (volume >= 0) record->set_volume(std::min(volume, 128));
  return previous;
}

int32_t P_MIXER_STATIC::halt_channel(int32_t channel) {
  if (channel == all_channels) {
    for (int32_t i = 0; i < channel_count()->item(); ++i) halt_channel(i);  // each under its own lock
    return 0;
  }
  if (!is_table_channel(channel)) return 0;
  AudioLock lock(*this);
  auto record = channel_record(channel);
  if (record->playing() != 0) {
    finish_channel(channel);
    record->set_playing(0);
    record->set_looping(0);
  }
  record->set_expire(0);
  if (record->fading() != PC_CAD_FADING::cad_no_fading) record->set_volume(record->fade_volume_reset());
  record->set_fading(PC_CAD_FADING::cad_no_fading);
  return 0;
}

void P_MIXER_STATIC::stop_channel(int32_t channel, PD_CAD_CHANNEL& record) {
  record.set_playing(0);
  record.set_looping(0);
  record.set_expire(0);
  finish_channel(channel);
}

void P_MIXER_STATIC::finish_channel(int32_t channel) {
  auto finished = channel_finished_routine()->item();
  if (!finished->is_null()) finished->call(Tuple::of(channel));
  clear_effect_list(channel, channel_effects_address(channel));
}

}  // namespace cadenza::engine
