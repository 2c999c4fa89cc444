// The MP3 entry table made from the items of its C aggregate initializer.

#include <string>

#include "bindings/records/engine_records.h"

namespace cadenza::bindings {

namespace {

using runtime::Kind;
using runtime::Value;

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
  // Entry n (from 1) is item 2 + n.
  const auto entry = [&](int32_t n) { return object_item<NX_ROUTINE>(items, 2 + n); };
  set_actualspec_entry(entry(1));
  set_delete_entry(entry(2));
  set_enableaudio_entry(entry(3));
  set_enablevideo_entry(entry(4));
  set_new_rwops_entry(entry(5));
  set_play_entry(entry(6));
  set_playaudio_entry(entry(7));
  set_rewind_entry(entry(8));
  set_setvolume_entry(entry(9));
  set_skip_entry(entry(10));
  set_status_entry(entry(11));
  set_stop_entry(entry(12));
  set_wantedspec_entry(entry(13));
}

}  // namespace cadenza::bindings
