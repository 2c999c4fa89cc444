// The MP3 entry table made from the items of its C aggregate initializer.

#include <string>

#include "bindings/records/engine_records.h"

namespace cadenza::bindings {

namespace {

using runtime::Kind;
using runtime::Value;

using EntrySetter = void (PD_SMPEG_LOADER::*)(const Ref<NX_ROUTINE>&);

// The entry setters in field order.
constexpr EntrySetter entry_setters[PD_SMPEG_LOADER::entry_count] = {
    &PD_SMPEG_LOADER::set_actualspec_entry, &PD_SMPEG_LOADER::set_delete_entry,
    &PD_SMPEG_LOADER::set_enableaudio_entry, &PD_SMPEG_LOADER::set_enablevideo_entry,
    &PD_SMPEG_LOADER::set_new_rwops_entry,  &PD_SMPEG_LOADER::set_play_entry,
    &PD_SMPEG_LOADER::set_playaudio_entry,  &PD_SMPEG_LOADER::set_rewind_entry,
    &PD_SMPEG_LOADER::set_setvolume_entry,  &PD_SMPEG_LOADER::set_skip_entry,
    &PD_SMPEG_LOADER::set_status_entry,     &PD_SMPEG_LOADER::set_stop_entry,
};

[[noreturn]] void refuse_item(int32_t i, const std::string& type_name) {
  throw runtime::Exception("Initializer item " + std::to_string(i) + " of PD_SMPEG_LOADER is a " + type_name + ".");
}

// The object of item i as a P: a pointer object as it is, or the object (a Box) that the
// native address of a POINTER item becomes. A null reference stays null, for the setter to
// refuse.
template <class P, class Box = P>
Ref<P> object_item(const runtime::Tuple& items, int32_t i) {
  const Value& v = items.item(i);
  if (v.kind == Kind::POINTER) return interop::pointer_from<Box>(v.as<void*>());
  if (v.kind != Kind::REFERENCE) refuse_item(i, items.item_type(i).name());
  if (!v.reference) return nullptr;
  auto p = runtime::ref_cast<P>(v.reference);
  if (!p) refuse_item(i, v.reference->dynamic_type().name());
  return p;
}

}  // namespace

void PD_SMPEG_LOADER::make_from_initializer(const Ref<runtime::Tuple>& initializer) {
  const runtime::Tuple& items = *runtime::non_null(initializer);
  if (items.count() != initializer_count) {
    throw runtime::Exception("PD_SMPEG_LOADER has " + std::to_string(initializer_count) + " initializer items, not " +
                             std::to_string(items.count()) + ".");
  }
  if (items.item(1).kind != Kind::INTEGER_32) refuse_item(1, items.item_type(1).name());
  make();
  set_load_count(items.item(1).as<int32_t>());
  set_module_handle(object_item<NX_POINTER, NX_VOID_POINTER>(items, 2));
  // The setter is taken out of the table first: GCC 12's bounds check of `(this->*table[i])(...)`
  // with a temporary argument reads a wrong index and stops the sanitizer build.
  for (int32_t i = 0; i < entry_count; ++i) {
    const EntrySetter setter = entry_setters[i];
    (this->*setter)(object_item<NX_ROUTINE>(items, 3 + i));
  }
}

}  // namespace cadenza::bindings
