/*
 * Implements variadic lists that come from either of two sources. A list over a native address
 * copies the `va_list` value out of the slot at once. A list over a tuple computes offsets and
 * then a filled block, each at the first request, and current_va_list hides the difference from
 * its callers. VaListElement uses the same two paths to read and write slots.
 */
#include "interop/nx_va_list.h"

#include "interop/class_types.h"
#include "interop/real_96.h"
#include "runtime/native_heap.h"

namespace cadenza::interop {

const TypeInfo& NX_VA_LIST::static_type() {
  static const TypeInfo& t = runtime::TypeRegistry::define(
      {.class_name = "NX_VA_LIST", .factory = &runtime::create_instance<NX_VA_LIST>});
  return t;
}

CADENZA_DEFINE_POINTER_CLASS(NX_VA_LIST_POINTER, NX_VA_LIST)
CADENZA_DEFINE_ARRAY_CLASS(NX_VA_LIST_ARRAY, NX_VA_LIST, NX_VA_LIST_POINTER)

void NX_VA_LIST::make_from_pointer(void* p) {
  indirect_c_pointer_ = p;
  // The value is copied now, so a later change of the slot shows only through indirect_c_pointer_.
  std::memcpy(&direct_c_pointer_, p, sizeof direct_c_pointer_);
}

void NX_VA_LIST::make_from_values(Ref<runtime::Tuple> args, int32_t va_start_index) {
  args_ = std::move(runtime::non_null(args));
  va_start_index_ = va_start_index;
  index_ = va_start_index;
}

void* NX_VA_LIST::current_va_list() {
  // Without a tuple the list wraps an address, and no block is ever laid out.
  if (!args_) return direct_c_pointer_;
  auto* block = static_cast<unsigned char*>(va_list());
  // index_ starts equal to va_start_index_, which selects entry 0. With no variadic arguments the
  // block is null and the offset 0, so the result is null.
  return block + byte_offset()[static_cast<std::size_t>(index_ - va_start_index_)];
}

const std::vector<int32_t>& NX_VA_LIST::byte_offset() {
  return byte_offset_.get([this] { return compute_byte_offset(); });
}

void* NX_VA_LIST::va_list() {
  return va_list_.get([this] { return compute_va_list(); });
}

namespace {

using runtime::Kind;

// Width of one variadic argument in the block: integers and reals keep their own width (no
// promotion), a pointer object is its 4-byte address, a REAL_96 its 12 bytes.
int32_t argument_width(const runtime::Value& v, const char* refusal) {
  // An address passes only as an NX_POINTER object; a bare POINTER value is refused. A null
  // reference fails both casts and ends in the refusal as well.
  switch (v.kind) {
    case Kind::REFERENCE:
      if (dynamic_cast<const NX_POINTER*>(v.reference.get())) return 4;
      if (dynamic_cast<const REAL_96*>(v.reference.get())) return 12;
      throw runtime::Exception(refusal);
    case Kind::BOOLEAN:
    case Kind::CHARACTER_8:
    case Kind::CHARACTER_32:
    case Kind::POINTER: throw runtime::UnmatchedBranchException();
    default: return runtime::kind_width(v.kind);
  }
}

}  // namespace

// Running sum of the widths. With va_start_index_ 2 and items 2 to 4 being a 32-bit integer, a
// 64-bit real and a pointer object, the result is {0, 4, 12, 16}. A start index beyond the last
// item gives {0}.
std::vector<int32_t> NX_VA_LIST::compute_byte_offset() const {
  std::vector<int32_t> offsets{0};
  for (int32_t i = va_start_index_; i <= args_->count(); ++i)
    offsets.push_back(offsets.back() + argument_width(args_->item(i), "NX_VA_LIST.byte_offset"));
  return offsets;
}

void* NX_VA_LIST::compute_va_list() {
  const std::vector<int32_t>& offsets = byte_offset();
  const int32_t total = offsets.back();
  if (total < 1) return nullptr;
  auto* block = static_cast<unsigned char*>(runtime::native_malloc(static_cast<std::size_t>(total)));
  runtime::keep_for_run(block);
  for (int32_t i = va_start_index_; i <= args_->count(); ++i) {
    const runtime::Value& v = args_->item(i);
    unsigned char* at = block + offsets[static_cast<std::size_t>(i - va_start_index_)];
    const int32_t width = argument_width(v, "NX_VA_LIST.va_list");
    if (v.kind != Kind::REFERENCE) {
      std::memcpy(at, v.storage, static_cast<std::size_t>(width));
    } else if (auto* p = dynamic_cast<const NX_POINTER*>(v.reference.get())) {
      void* address = p->c_pointer();
      std::memcpy(at, &address, sizeof address);
    } else {
      // argument_width has thrown for any object that is neither a pointer nor a REAL_96, so the
      // static cast holds.
      std::memcpy(at, static_cast<const REAL_96&>(*v.reference).item_address(), 12);
    }
  }
  return block;
}

Ref<NX_VA_LIST> VaListElement::load(const void* at) {
  auto list = runtime::make_ref<NX_VA_LIST>();
  list->make_from_pointer(const_cast<void*>(at));
  return list;
}

void VaListElement::store(void* at, const Ref<NX_VA_LIST>& v) {
  // For a list made from values, storing it is what may lay out its block.
  void* value = runtime::non_null(v)->current_va_list();
  std::memcpy(at, &value, sizeof value);
}

}  // namespace cadenza::interop
