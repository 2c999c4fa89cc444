#pragma once
// NX_CLASS: the base of every record class. A record stands for one C structure or union
// in native memory: a block it allocated and owns, or foreign memory it only views. The
// first `c_pointer` gives a record without a block a zeroed block of its size that the
// record then owns.

#include "interop/nx_structure.h"
#include "runtime/value.h"

namespace cadenza::interop {

class NX_CLASS : public Object {
 public:
  CADENZA_OBJECT

  NX_CLASS() = default;
  // A field-by-field duplicate views its source's block: only `copy` makes it an owner, so
  // the block is never freed twice.
  NX_CLASS(const NX_CLASS& other) noexcept : Object(other), internal_c_pointer_(other.internal_c_pointer_) {}
  NX_CLASS& operator=(const NX_CLASS&) = delete;

  void* internal_c_pointer() const { return internal_c_pointer_; }
  bool is_allocated_memory() const { return is_allocated_memory_; }

  // The structure's address, after giving a record without a block its own zeroed block.
  void* c_pointer() const {
    if (!internal_c_pointer_) const_cast<NX_CLASS*>(this)->ensure_allocated();
    return internal_c_pointer_;
  }
  void ensure_allocated();

  // Views the structure at p; the record never frees it.
  virtual void make_from_pointer(void* p);
  // C size in bytes; the base answers the size of the descriptor.
  virtual int32_t size() const;
  // A new descriptor of the structure.
  virtual Ref<NX_STRUCTURE> structure() const = 0;

  // The described field transfer between native memory and the mirroring attributes.
  void read_field(const NX_STRUCTURE_FIELD& f);
  void write_field(const NX_STRUCTURE_FIELD& f);
  void read_fields();

 protected:
  void dispose() noexcept override;
  // The attribute that mirrors a described field (from 1); classes that describe fields
  // answer their own storage, the base none.
  virtual runtime::Value* attribute(int32_t internal_index);

  // Takes ownership of `block` of `bytes` bytes, freeing an owned block it replaces.
  void adopt_block(void* block, std::size_t bytes) noexcept;
  // Views `p`. An owned block that p lies inside stays owned until the record goes or views
  // elsewhere; any other owned block is freed, so that a view is never freed.
  void view_block(void* p) noexcept;

  void* field_address(const NX_STRUCTURE_FIELD& f) const {
    return static_cast<unsigned char*>(internal_c_pointer_) + f.c_offset;
  }

  bool is_allocated_memory_ = false;
  void* internal_c_pointer_ = nullptr;

 private:
  runtime::Value& attribute_of(const NX_STRUCTURE_FIELD& f);
  // Frees the owned block; the record owns nothing afterwards.
  void release_block() noexcept;

  // The owned block, which internal_c_pointer_ lies inside while is_allocated_memory_.
  void* block_ = nullptr;
  std::size_t block_bytes_ = 0;
};

}  // namespace cadenza::interop
