// Effect lists: running a channel's effects over a copy of its samples (the post-mix list
// over the buffer itself), clearing a list through the address of its head, and removing
// the effects of one channel under SDL's audio lock.

#include <cstring>

#include "engine/audio_lock.h"
#include "engine/mixer.h"

namespace cadenza::engine {

using interop::NX_POINTER;
using interop::NX_VOID_POINTER;
using interop::pointer_from;
using runtime::Tuple;

namespace {

// The address of the first node of the list whose head is at `list`, read from the head's
// slot itself (the post-mix list is looked at for every buffer).
void* head_address(const Ref<EffectListAddress>& list) {
  void* head;
  std::memcpy(&head, list->c_pointer(), sizeof head);
  return head;
}

Ref<EffectPtr> list_head(const Ref<EffectListAddress>& list) { return pointer_from<EffectPtr>(head_address(list)); }

}  // namespace

bool P_MIXER_STATIC::has_post_mix_effects() { return head_address(post_effects()->item()) != nullptr; }

Ref<NX_VOID_POINTER> P_MIXER_STATIC::apply_channel_effects(int32_t channel, const Ref<NX_POINTER>& buffer,
                                                           int32_t length) {
  Ref<EffectPtr> node = channel == post_mix_channel ? list_head(post_effects()->item())
                                                    : channel_record(channel)->effects();
  if (node->is_null()) return pointer_from<NX_VOID_POINTER>(runtime::non_null(buffer)->c_pointer());

  Ref<NX_VOID_POINTER> work;
  if (channel == post_mix_channel) {
    work = pointer_from<NX_VOID_POINTER>(buffer->c_pointer());
  } else {
    work = malloc(length);
    // Without a copy the piece is mixed as it is, without the channel's effects.
    if (work->is_null()) return pointer_from<NX_VOID_POINTER>(buffer->c_pointer());
    memcpy(work, buffer, length);
  }
  for (; !node->is_null(); node = node->item()->next_effect()) {
    auto effect = node->item();
    auto function = effect->effect_function();
    if (!function->is_null()) function->call(Tuple::of(channel, work, length, effect->user_data()));
  }
  return work;
}

int32_t P_MIXER_STATIC::clear_effect_list(int32_t channel, const Ref<EffectListAddress>& list) {
  if (runtime::non_null(list)->is_null()) {
    set_error_text("Internal error");
    return 0;
  }
  Ref<EffectPtr> node = list_head(list);
  while (!node->is_null()) {
    auto effect = node->item();
    auto next = effect->next_effect();  // read before the node is freed
    auto done = effect->done_function();
    if (!done->is_null()) done->call(Tuple::of(channel, effect->user_data()));
    free(node);
    node = next;
  }
  list->set_item(pointer_from<NX_VOID_POINTER>(nullptr));
  return 1;
}

int32_t P_MIXER_STATIC::unregister_channel_effects(int32_t channel) {
  AudioLock lock(*this);
  return unregister_channel_effects_unlocked(channel);
}

int32_t P_MIXER_STATIC::unregister_channel_effects_unlocked(int32_t channel) {
  Ref<EffectListAddress> list;
  if (channel == post_mix_channel) {
    list = post_effects()->item();
  } else if (is_table_channel(channel)) {
    list = channel_effects_address(channel);
  } else {
    set_error_text("Invalid channel number");
    return 0;
  }
  return clear_effect_list(channel, list);
}

}  // namespace cadenza::engine
