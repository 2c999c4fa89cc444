#include "interop/nx_class.h"

#include <cstring>

#include "interop/nx_array.h"
#include "interop/nx_va_list.h"
#include "interop/real_96.h"
#include "runtime/native_heap.h"

namespace cadenza::interop {

using runtime::Kind;
using runtime::TypeInfo;
using runtime::Value;

namespace {

// A new object of the class with this type id, in its blank state.
Ref<Object> create_by_id(int32_t type_id) {
  const TypeInfo* t = runtime::TypeRegistry::by_id(type_id);
  if (!t) throw runtime::Exception("No type has the id " + std::to_string(type_id) + ".");
  return t->create();
}

// The basic kind that mirrors an integer or real field code.
Kind kind_of_code(int32_t code) {
  switch (code) {
    case field_boolean: return Kind::BOOLEAN;
    case field_integer_8: return Kind::INTEGER_8;
    case field_integer_16: return Kind::INTEGER_16;
    case field_integer_32: return Kind::INTEGER_32;
    case field_integer_64: return Kind::INTEGER_64;
    case field_natural_8: return Kind::NATURAL_8;
    case field_natural_16: return Kind::NATURAL_16;
    case field_natural_32: return Kind::NATURAL_32;
    case field_natural_64: return Kind::NATURAL_64;
    case field_real_32: return Kind::REAL_32;
    case field_real_64: return Kind::REAL_64;
    default: throw runtime::UnmatchedBranchException();
  }
}

// A range test: the codes between these two must stay contiguous, and each needs a case in
// kind_of_code, which throws for the rest.
bool is_basic_code(int32_t code) { return code >= field_boolean && code <= field_real_64; }

// Bitfields exist only for the boolean and integer codes.
Kind bitfield_kind(int32_t code) {
  if (code > field_natural_64) throw runtime::UnmatchedBranchException();
  return kind_of_code(code);
}

// The REAL_96 held by an attribute; another object there is refused by its type name.
REAL_96& real_96_in(Value& v) {
  if (!v.reference) v.reference = REAL_96::from(0.0L);
  auto* r = dynamic_cast<REAL_96*>(v.reference.get());
  if (!r) throw runtime::Exception(v.reference->dynamic_type().name());
  return *r;
}

template <class T>
T& object_in(const Value& v) {
  auto* p = dynamic_cast<T*>(runtime::non_null(v.reference).get());
  if (!p) throw runtime::Exception(v.reference->dynamic_type().name());
  return *p;
}

Ref<Object> array_view(int32_t obj_type, void* at, const std::vector<int32_t>& dimensions) {
  Ref<Object> a = create_by_id(obj_type);
  object_in<NX_ARRAY>(Value::of(a)).make_from_pointer_and_dimensions(at, dimensions);
  return a;
}

}  // namespace

// Registered without a factory, because structure() is pure virtual and a plain NX_CLASS cannot be
// created.
const TypeInfo& NX_CLASS::static_type() {
  static const TypeInfo& t = runtime::TypeRegistry::define({.class_name = "NX_CLASS"});
  return t;
}

int32_t NX_CLASS::size() const { return structure()->size(); }

Value* NX_CLASS::attribute(int32_t) { return nullptr; }

Value& NX_CLASS::attribute_of(const NX_STRUCTURE_FIELD& f) {
  Value* v = attribute(f.internal_index);
  if (!v)
    throw runtime::Exception(dynamic_type().name() + " has no attribute " + std::to_string(f.internal_index) + ".");
  return *v;
}

void NX_CLASS::ensure_allocated() {
  if (internal_c_pointer_) return;
  const auto bytes = static_cast<std::size_t>(size());
  // Adopted before the loop, because field_address adds each offset to internal_c_pointer_, which
  // adopt_block sets.
  adopt_block(runtime::native_calloc(1, bytes), bytes);
  const auto descriptor = structure();
  const auto& fields = descriptor->fields();
  // Last field to first: where the fields of a union overlap, the first described one is written
  // last and its bytes remain.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    const NX_STRUCTURE_FIELD& f = **it;
    if (f.nx_type == field_array) {
      Value& v = attribute_of(f);
      if (v.reference) {
        auto& pointer = object_in<NX_POINTER>(v);
        const auto& array = object_in<NX_ARRAY>(v);
        // The attribute may hold an array filled before the record had a block. Its elements are
        // copied in before the reference is replaced by the view; a null attribute leaves the
        // zeros.
        std::memcpy(field_address(f), pointer.c_pointer(),
                    static_cast<std::size_t>(array.total_count()) * static_cast<std::size_t>(pointer.element_size()));
      }
      v.reference = array_view(f.obj_type, field_address(f), f.dimensions);
    } else {
      write_field(f);
    }
  }
}

void NX_CLASS::make_from_pointer(void* p) {
  view_block(p);
  const auto descriptor = structure();
  const auto& fields = descriptor->fields();
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    const NX_STRUCTURE_FIELD& f = **it;
    if (f.nx_type == field_array) {
      attribute_of(f).reference = array_view(f.obj_type, field_address(f), f.dimensions);
    } else if (f.nx_type == field_nested) {
      // A new record, not the one already in the attribute, so whoever holds the earlier nested
      // record does not see it move to another address.
      Ref<Object> nested = create_by_id(f.obj_type);
      object_in<NX_CLASS>(Value::of(nested)).make_from_pointer(field_address(f));
      attribute_of(f).reference = nested;
    } else {
      read_field(f);
    }
  }
}

void NX_CLASS::read_field(const NX_STRUCTURE_FIELD& f) {
  Value& v = attribute_of(f);
  if (f.is_bitfield) {
    // Bitfields are not transferred: the attribute reads as zero.
    v = Value(bitfield_kind(f.nx_type));
    return;
  }
  void* at = field_address(f);
  if (is_basic_code(f.nx_type)) {
    v = Value(kind_of_code(f.nx_type));
    if (f.nx_type == field_boolean) {
      v.set(*static_cast<unsigned char*>(at) != 0);
    } else {
      std::memcpy(v.storage, at, static_cast<std::size_t>(runtime::kind_width(v.kind)));
    }
    return;
  }
  switch (f.nx_type) {
    case field_real_96: std::memcpy(real_96_in(v).item_address(), at, 12); break;
    case field_va_list: {
      auto list = runtime::make_ref<NX_VA_LIST>();
      list->make_from_pointer(at);
      v = Value::of(list);
      break;
    }
    case field_pointer: {
      void* address;
      std::memcpy(&address, at, sizeof address);
      Ref<Object> p = create_by_id(f.obj_type);
      object_in<NX_POINTER>(Value::of(p)).make_from_pointer(address);
      v = Value::of(p);
      break;
    }
    case field_array: break;  // placed by make_from_pointer and ensure_allocated
    case field_nested: object_in<NX_CLASS>(v).read_fields(); break;
    default: throw runtime::UnmatchedBranchException();
  }
}

void NX_CLASS::write_field(const NX_STRUCTURE_FIELD& f) {
  Value& v = attribute_of(f);
  if (f.is_bitfield) {
    bitfield_kind(f.nx_type);  // memory stays as it is
    return;
  }
  void* at = field_address(f);
  if (is_basic_code(f.nx_type)) {
    if (f.nx_type == field_boolean) {
      *static_cast<unsigned char*>(at) = v.as<bool>() ? 1 : 0;
    } else {
      std::memcpy(at, v.storage, static_cast<std::size_t>(runtime::kind_width(kind_of_code(f.nx_type))));
    }
    return;
  }
  switch (f.nx_type) {
    case field_real_96: std::memcpy(at, real_96_in(v).item_address(), 12); break;
    case field_va_list: {
      void* list = object_in<NX_VA_LIST>(v).current_va_list();
      std::memcpy(at, &list, sizeof list);
      break;
    }
    case field_pointer: {
      void* address = object_in<NX_POINTER>(v).c_pointer();
      std::memcpy(at, &address, sizeof address);
      break;
    }
    case field_array: break;
    case field_nested: {
      auto& nested = object_in<NX_CLASS>(v);
      void* source = nested.c_pointer();
      if (source == at) break;
      std::memcpy(at, source, static_cast<std::size_t>(nested.size()));
      Ref<Object> view = create_by_id(f.obj_type);
      object_in<NX_CLASS>(Value::of(view)).make_from_pointer(at);
      v.reference = view;
      break;
    }
    default: throw runtime::UnmatchedBranchException();
  }
}

void NX_CLASS::read_fields() {
  const auto descriptor = structure();
  const auto& fields = descriptor->fields();
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) read_field(**it);
}

void NX_CLASS::dispose() noexcept { release_block(); }

// Leaves internal_c_pointer_ as it was, possibly pointing into the freed block, so adopt_block and
// view_block set it right afterwards.
void NX_CLASS::release_block() noexcept {
  if (is_allocated_memory_) runtime::native_free(block_);
  block_ = nullptr;
  block_bytes_ = 0;
  is_allocated_memory_ = false;
}

void NX_CLASS::adopt_block(void* block, std::size_t bytes) noexcept {
  // Adopting the block already owned must not free it; only its recorded size changes.
  if (block != block_) release_block();
  block_ = block;
  block_bytes_ = bytes;
  internal_c_pointer_ = block;
  is_allocated_memory_ = true;
}

void NX_CLASS::view_block(void* p) noexcept {
  // Unsigned subtraction lets one comparison cover both ends. With 16 bytes at 1000, p = 1008
  // gives 8 and keeps the block, 1016 gives 16 and frees it, and 992 wraps to a huge offset and
  // frees it too. The separate test for p == block_ matters when block_bytes_ is 0.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(block_);
  if (p != block_ && offset >= block_bytes_) release_block();
  internal_c_pointer_ = p;
}

}  // namespace cadenza::interop
