#pragma once
// NX_ARRAY: a typed pointer that knows how many elements it covers and may own its block.
// An owned block (from make, make_from_iterable or copy) is freed when the array goes; a
// view over an existing address never frees. A view of an address inside the own block
// keeps the block (c_pointer then lies inside it) until the array goes or views elsewhere.

#include <cstring>
#include <vector>

#include "interop/nx_pointer.h"
#include "interop/refusals.h"
#include "runtime/native_heap.h"

namespace cadenza::interop {

// The array state shared by every array class.
class NX_ARRAY {
 public:
  NX_ARRAY() = default;
  // A field-by-field duplicate views its source's block: only `copy` makes it an owner, so
  // the block is never freed twice.
  NX_ARRAY(const NX_ARRAY& other) noexcept : total_count_(other.total_count_) {}
  NX_ARRAY& operator=(const NX_ARRAY&) = delete;
  virtual ~NX_ARRAY() = default;
  bool is_allocated_memory() const { return is_allocated_memory_; }
  int32_t total_count() const { return total_count_; }

  // A view of `dimensions[0]` elements at p; chosen by the array's class.
  virtual void make_from_pointer_and_dimensions(void* p, const std::vector<int32_t>& dimensions) = 0;

 protected:
  // Takes `block` of `bytes` bytes as the own block, freeing the one it replaces.
  void adopt_block(void* block, std::size_t bytes) noexcept {
    release_block();
    block_ = block;
    block_bytes_ = bytes;
    is_allocated_memory_ = true;
  }
  // Frees the own block; the array owns nothing afterwards.
  void release_block() noexcept { runtime::native_free(detach_block()); }
  // Before a view of p: the own block stays when p lies inside it and goes otherwise.
  void release_block_unless_inside(const void* p) noexcept {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(block_);
    if (!is_allocated_memory_ || (p != block_ && offset >= block_bytes_)) release_block();
  }
  // The own block, handed to the caller to free; the array owns nothing afterwards.
  void* detach_block() noexcept {
    void* block = is_allocated_memory_ ? block_ : nullptr;
    block_ = nullptr;
    block_bytes_ = 0;
    is_allocated_memory_ = false;
    return block;
  }

  int32_t total_count_ = 0;

 private:
  bool is_allocated_memory_ = false;
  void* block_ = nullptr;
  std::size_t block_bytes_ = 0;
};

// The first entry of an array's dimensions; further entries are ignored.
int32_t first_dimension(const std::vector<int32_t>& dimensions);

// Array equality: the same address, or an array of the same element type with the same
// count and the same bytes. Arrays of unknown extent at different addresses are unequal.
bool arrays_equal(const NX_POINTER& self, const NX_ARRAY& self_array, const Object& other);

// An array class over the typed pointer class `Pointer`, from which it takes the element
// size, the element access and `plus` (which therefore answers a pointer, not an array).
template <class Pointer>
class NX_ARRAY_OF : public Pointer, public NX_ARRAY {
 public:
  using value_type = typename Pointer::value_type;
  using param_type = typename Pointer::param_type;

  // A new owned, zero-filled block of `dimensions[0]` elements. The allocation is not
  // checked: a failed one leaves a null address.
  void make(const std::vector<int32_t>& dimensions) {
    this->resolve_element();
    const int32_t n = first_dimension(dimensions);
    own_block(new_block(n), n);
  }

  // Views of p. A creation routine that replaces an owned block frees it first (unless the
  // new view lies inside it), so that the block is neither leaked nor freed at a viewed address.
  void make_from_pointer(void* p) override {
    this->resolve_element();
    release_block_unless_inside(p);
    this->byte_count_ = NX_POINTER::unknown_extent;
    this->c_pointer_ = p;
    total_count_ = NX_POINTER::unknown_extent;
  }

  void make_from_pointer_and_dimensions(void* p, const std::vector<int32_t>& dimensions) override {
    this->resolve_element();
    const int32_t n = first_dimension(dimensions);
    release_block_unless_inside(p);
    this->byte_count_ = wrapping_mul(n, this->element_size());
    this->c_pointer_ = p;
    total_count_ = n;
  }

  void make_from_iterable(const std::vector<value_type>& values) {
    make({static_cast<int32_t>(values.size())});
    for (std::size_t k = 0; k < values.size(); ++k) this->set_i_th(values[k], static_cast<int32_t>(k));
  }

  void make_from_pointer_and_count(void*, int32_t) override { refuse_for_arrays(); }
  void make_from_other(const Ref<NX_POINTER>&) override { refuse_for_arrays(); }

  // Replaces this array's block by a new owned copy of other's elements. The copy is made
  // before the old block goes, so that copying an array onto itself keeps its elements.
  void copy(const NX_ARRAY_OF& other) {
    if (other.total_count_ == NX_POINTER::unknown_extent)
      throw runtime::Exception("Not possible for arrays of unknown extent.");
    this->resolve_element();
    const int32_t n = other.total_count_;
    void* block = new_block(n);
    if (block && n > 0) std::memcpy(block, other.c_pointer_, static_cast<std::size_t>(n) * this->element_size());
    own_block(block, n);
  }

  using NX_POINTER::is_equal;
  // Same address, or an array of the same element type with the same count and bytes.
  bool is_equal(const Object& other) const override { return arrays_equal(*this, *this, other); }

 protected:
  void dispose() noexcept override { release_block(); }

 private:
  void* new_block(int32_t n) const {
    return runtime::native_calloc(static_cast<std::size_t>(n), static_cast<std::size_t>(this->element_size()));
  }
  void own_block(void* block, int32_t n) noexcept {
    this->byte_count_ = wrapping_mul(n, this->element_size());
    adopt_block(block, static_cast<uint32_t>(this->byte_count_));
    this->c_pointer_ = block;
    total_count_ = n;
  }
};

// A new array of class T made by its make.
template <class T>
Ref<T> array_of_size(int32_t n) {
  auto r = runtime::make_ref<T>();
  r->make({n});
  return r;
}

// A new array of class T holding `values` in order.
template <class T>
Ref<T> array_of(const std::vector<typename T::value_type>& values) {
  auto r = runtime::make_ref<T>();
  r->make_from_iterable(values);
  return r;
}

}  // namespace cadenza::interop
