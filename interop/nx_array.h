#pragma once
// NX_ARRAY: a typed pointer that knows how many elements it covers and may own its block.
// An owned block (from make, make_from_iterable or copy) is freed when the array goes; a
// view over an existing address never frees.

#include <cstring>
#include <vector>

#include "interop/nx_pointer.h"
#include "runtime/native_heap.h"

namespace cadenza::interop {

// The array state shared by every array class.
class NX_ARRAY {
 public:
  virtual ~NX_ARRAY() = default;
  bool is_allocated_memory() const { return is_allocated_memory_; }
  int32_t total_count() const { return total_count_; }

  // A view of `dimensions[0]` elements at p; chosen by the array's class.
  virtual void make_from_pointer_and_dimensions(void* p, const std::vector<int32_t>& dimensions) = 0;

 protected:
  bool is_allocated_memory_ = false;
  int32_t total_count_ = 0;
};

// The first entry of an array's dimensions; further entries are ignored.
int32_t first_dimension(const std::vector<int32_t>& dimensions);

[[noreturn]] void refuse_for_arrays();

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
    release_block();
    this->byte_count_ = wrapping_mul(n, this->element_size());
    this->c_pointer_ = runtime::native_calloc(static_cast<std::size_t>(n), static_cast<std::size_t>(this->element_size()));
    total_count_ = n;
    is_allocated_memory_ = true;
  }

  void make_from_pointer(void* p) override {
    this->resolve_element();
    release_block();
    this->byte_count_ = NX_POINTER::unknown_extent;
    this->c_pointer_ = p;
    total_count_ = NX_POINTER::unknown_extent;
  }

  void make_from_pointer_and_dimensions(void* p, const std::vector<int32_t>& dimensions) override {
    this->resolve_element();
    const int32_t n = first_dimension(dimensions);
    release_block();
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

  // Replaces this array's block by a new owned copy of other's elements.
  void copy(const NX_ARRAY_OF& other) {
    if (other.total_count_ == NX_POINTER::unknown_extent)
      throw runtime::Exception("Not possible for arrays of unknown extent.");
    make({other.total_count_});
    if (this->c_pointer_ && other.total_count_ > 0)
      std::memcpy(this->c_pointer_, other.c_pointer_, static_cast<std::size_t>(other.total_count_) * this->element_size());
  }

  using NX_POINTER::is_equal;
  // Same address, or an array of the same element type with the same count and bytes.
  bool is_equal(const Object& other) const override { return arrays_equal(*this, *this, other); }

 protected:
  void dispose() noexcept override { release_block(); }

 private:
  // A creation routine that replaces an owned block frees it first, so that the block is
  // neither leaked nor, after a view replaced it, freed at the viewed address.
  void release_block() noexcept {
    if (is_allocated_memory_) runtime::native_free(this->c_pointer_);
    is_allocated_memory_ = false;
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
