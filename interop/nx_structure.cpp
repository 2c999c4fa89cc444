/*
 * Registers the two descriptor classes on the first call of their static_type, and fills a
 * structure descriptor in one pass over its field list.
 */
#include "interop/nx_structure.h"

namespace cadenza::interop {

using runtime::TypeInfo;
using runtime::TypeRegistry;

const TypeInfo& NX_STRUCTURE_FIELD::static_type() {
  static const TypeInfo& t = TypeRegistry::define(
      {.class_name = "NX_STRUCTURE_FIELD", .factory = &runtime::create_instance<NX_STRUCTURE_FIELD>});
  return t;
}

const TypeInfo& NX_STRUCTURE::static_type() {
  static const TypeInfo& t = TypeRegistry::define(
      {.class_name = "NX_STRUCTURE", .factory = &runtime::create_instance<NX_STRUCTURE>});
  return t;
}

void NX_STRUCTURE::make(std::vector<Ref<NX_STRUCTURE_FIELD>> fields, bool struct_flag) {
  is_union_ = !struct_flag;
  is_struct_ = struct_flag;
  fields_ = std::move(fields);
  field_table_ = {};
  field_table_.reserve(fields_.size());
  has_bitfields_ = false;
  for (const auto& f : fields_) {
    // When two fields share a name, the table holds the later one while fields_ keeps both.
    field_table_.insert_or_assign(f->name, f);
    if (f->is_bitfield) has_bitfields_ = true;
  }
  // Both restart at 0, so set_alignment has to be called after make to last.
  size_ = 0;
  alignment_ = 0;
}

}  // namespace cadenza::interop
