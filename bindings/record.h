#pragma once
// What every record class adds to NX_CLASS: creation with an owned block or as a view, the
// constant C size and alignment, an empty descriptor, and byte-wise equality and copy.

#include <cstring>

#include "interop/nx_class.h"
#include "interop/nx_utilities.h"
#include "interop/wrappers.h"
#include "runtime/native_heap.h"

namespace cadenza::bindings {

using interop::NX_CLASS;
using interop::NX_STRUCTURE;
using interop::NX_UTILITIES;
using runtime::Object;
using runtime::Ref;
using runtime::TypeInfo;

enum class RecordKind { structure, union_ };

template <class Self, int32_t Size, int32_t Alignment, RecordKind Kind = RecordKind::structure>
class NX_RECORD : public NX_CLASS, public NX_UTILITIES {
 public:
  static constexpr int32_t c_size = Size;
  static constexpr int32_t c_alignment = Alignment;

  const TypeInfo& dynamic_type() const override { return Self::static_type(); }

  // A new block of the record's size that the record owns. Its contents are whatever
  // malloc gives; callers write or clear the fields they use.
  void make() { adopt_block(runtime::native_malloc(Size)); }
  // Views the structure at p and never frees it.
  void make_from_pointer(void* p) override { view_block(p); }

  int32_t size() const final { return Size; }
  int32_t alignment() const { return Alignment; }

  Ref<NX_STRUCTURE> structure() const override {
    auto s = runtime::make_ref<NX_STRUCTURE>();
    if (Kind == RecordKind::union_) {
      s->make_union({});
    } else {
      s->make_struct({});
    }
    s->set_alignment(Alignment);
    return s;
  }

  // The record's bytes equal those of `other`, a record of the same class (a record
  // without a block passed as other gets its zeroed block first).
  bool is_equal(const Object& other) const override {
    const auto* r = dynamic_cast<const Self*>(&other);
    if (!r) return false;
    const void* theirs = r->c_pointer();  // first: `other` may be this record itself
    return std::memcmp(internal_c_pointer_, theirs, Size) == 0;
  }
  bool is_equal(const Ref<Self>& other) const { return is_equal(*runtime::non_null(other)); }

  // Replaces the record's block by a new owned copy of other's bytes.
  void copy(const Self& other) {
    void* block = runtime::native_malloc(Size);
    std::memcpy(block, other.c_pointer(), Size);
    adopt_block(block);
  }

  // The type of a record class: a descendant of NX_CLASS, with pointers to and arrays of it.
  static const TypeInfo& define_type(const char* name) {
    return runtime::TypeRegistry::define({.class_name = name,
                                          .parents = {&NX_CLASS::static_type()},
                                          .factory = &runtime::create_instance<Self>,
                                          .wrappers = &interop::register_record_wrappers<Self>});
  }
};

}  // namespace cadenza::bindings

// Declares a record class over the base above.
#define CADENZA_RECORD(NAME, SIZE, ALIGNMENT, ...)                                                   \
  class NAME : public ::cadenza::bindings::NX_RECORD<NAME, SIZE, ALIGNMENT __VA_OPT__(, ) __VA_ARGS__> { \
   public:                                                                                           \
    static const ::cadenza::runtime::TypeInfo& static_type() {                                       \
      static const ::cadenza::runtime::TypeInfo& t = define_type(#NAME);                             \
      return t;                                                                                      \
    }
