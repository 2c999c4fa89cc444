#pragma once
// What every record class adds to NX_CLASS: creation with an owned block or as a view, the
// constant C size and alignment, an empty descriptor, byte-wise equality, copy and
// duplication, and the typed field access that the accessors of each record are made of.

#include <cstring>

#include "bindings/nested_view.h"
#include "interop/nx_class.h"
#include "interop/nx_routine.h"
#include "interop/nx_utilities.h"
#include "interop/nx_void_pointer.h"
#include "interop/wrappers.h"
#include "runtime/native_heap.h"

namespace cadenza::bindings {

using interop::NX_CLASS;
using interop::NX_CLASS_POINTER;
using interop::NX_NATURAL_8_POINTER;
using interop::NX_POINTER;
using interop::NX_ROUTINE;
using interop::NX_STRUCTURE;
using interop::NX_UTILITIES;
using interop::NX_VOID_POINTER;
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
  void make() { adopt_block(runtime::native_malloc(Size), Size); }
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

  // The record's bytes equal those of `other`, a record of the same class. Both sides are
  // reached through c_pointer, so a record without a block, on either side, gets its
  // zeroed block first and compares as zeros.
  bool is_equal(const Object& other) const override {
    const auto* r = dynamic_cast<const Self*>(&other);
    if (!r) return false;
    const void* theirs = r->c_pointer();  // first: `other` may be this record itself
    return std::memcmp(c_pointer(), theirs, Size) == 0;
  }
  bool is_equal(const Ref<Self>& other) const { return is_equal(*runtime::non_null(other)); }

  // Replaces the record's block by a new owned copy of other's bytes.
  void copy(const Self& other) {
    void* block = runtime::native_malloc(Size);
    std::memcpy(block, other.c_pointer(), Size);
    adopt_block(block, Size);
  }

  // A new record that owns a copy of this record's bytes: a member-wise duplicate, which
  // views this block and keeps no nested view, made an owner by `copy`.
  Ref<Self> duplicate() const {
    const Self& self = static_cast<const Self&>(*this);
    auto twin = runtime::make_ref<Self>(self);
    twin->copy(self);
    return twin;
  }

  // The type of a record class: a descendant of NX_CLASS, with pointers to and arrays of it.
  static const TypeInfo& define_type(const char* name) {
    return runtime::TypeRegistry::define({.class_name = name,
                                          .parents = {&NX_CLASS::static_type()},
                                          .factory = &runtime::create_instance<Self>,
                                          .wrappers = &interop::register_record_wrappers<Self>});
  }

 protected:
  // Field access at a byte offset of the block, as plain loads and stores of the field's
  // width. Accessors never allocate: the block is the one that creation stored.
  unsigned char* field_at(int32_t offset) const { return static_cast<unsigned char*>(internal_c_pointer_) + offset; }

  template <class Field>
  Field scalar(int32_t offset) const {
    Field v;
    std::memcpy(&v, field_at(offset), sizeof v);
    return v;
  }
  // Stores the value cut to the field's width.
  template <class Field, class Arg>
  void set_scalar(int32_t offset, Arg value) {
    const auto v = static_cast<Field>(value);
    std::memcpy(field_at(offset), &v, sizeof v);
  }

  // Stores the address of a pointer object, which must exist; its address may be null.
  void set_address(int32_t offset, const Ref<NX_POINTER>& p) {
    set_scalar<void*>(offset, runtime::non_null(p)->c_pointer());
  }
  // A new pointer object of class P over the address in the field, also when it is null.
  template <class P>
  Ref<P> address_object(int32_t offset) const {
    return interop::pointer_from<P>(scalar<void*>(offset));
  }
  template <class R>
  Ref<NX_CLASS_POINTER<R>> record_address(int32_t offset) const {
    return address_object<NX_CLASS_POINTER<R>>(offset);
  }

  // The nested record at `offset`, kept in `view` for this block.
  template <class R>
  const Ref<R>& nested(NestedView<R>& view, int32_t offset) const {
    return view.get(internal_c_pointer_, [&] { return view_record<R>(field_at(offset)); });
  }
  template <class R>
  static Ref<R> view_record(void* at) {
    auto r = runtime::make_ref<R>();
    r->make_from_pointer(at);
    return r;
  }
};

}  // namespace cadenza::bindings

// Declares a record class over the base above.
#define CADENZA_RECORD(NAME, SIZE, ALIGNMENT, ...)                                                       \
  class NAME : public ::cadenza::bindings::NX_RECORD<NAME, SIZE, ALIGNMENT __VA_OPT__(, ) __VA_ARGS__> { \
   public:                                                                                               \
    static const ::cadenza::runtime::TypeInfo& static_type() {                                           \
      static const ::cadenza::runtime::TypeInfo& t = define_type(#NAME);                                 \
      return t;                                                                                          \
    }
