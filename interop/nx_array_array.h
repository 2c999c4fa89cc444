#pragma once
// NX_ARRAY_ARRAY [G]: a multi-dimensional array of G. Element i is the sub-array i, an
// array object over the sub-array's memory, made on first request and kept.

#include <cstring>
#include <tuple>

#include "interop/element_caches.h"
#include "interop/nx_array.h"
#include "interop/nx_utilities.h"

namespace cadenza::interop {

template <class G>
class NX_ARRAY_ARRAY final : public NX_POINTER, public NX_ARRAY {
 public:
  using value_type = Ref<NX_POINTER>;

  static const TypeInfo& static_type() {
    static const TypeInfo& t = runtime::TypeRegistry::define(
        {.class_name = "NX_ARRAY_ARRAY",
         .generics = {&runtime::type_of<G>()},
         .parents = {&array_type_over(array_type_over(runtime::type_of<G>()))},
         .factory = &runtime::create_instance<NX_ARRAY_ARRAY>});
    return t;
  }
  const TypeInfo& dynamic_type() const override { return static_type(); }

  // A new owned, zero-filled block of every dimension's product of elements.
  void make(const std::vector<int32_t>& dimensions) {
    make_from_pointer_and_dimensions(nullptr, dimensions);
    c_pointer_ = runtime::native_calloc(static_cast<std::size_t>(total_count_),
                                        static_cast<std::size_t>(element_size_));
    adopt_block(c_pointer_, static_cast<std::size_t>(total_count_) * static_cast<std::size_t>(element_size_));
  }

  // The first dimension.
  int32_t count() const override { return static_cast<int32_t>(subarray_cache_.size()); }

  void make_from_pointer_and_dimensions(void* p, const std::vector<int32_t>& dimensions) override {
    resolve_element();
    const int32_t first = first_dimension(dimensions);
    release_block_unless_inside(p);
    subarray_dimensions_.assign(dimensions.begin() + 1, dimensions.end());
    total_count_ = 1;
    for (int32_t d : dimensions) total_count_ = wrapping_mul(total_count_, d);
    byte_count_ = wrapping_mul(first, element_size_);
    c_pointer_ = p;
    subarray_cache_.assign(static_cast<std::size_t>(first > 0 ? first : 0), nullptr);
  }

  // `values` are arrays of equal shape; their contents are copied in order.
  void make_from_iterable(const std::vector<Ref<NX_POINTER>>& values) {
    std::vector<int32_t> dimensions{static_cast<int32_t>(values.size())};
    if (!values.empty()) {
      dimensions.push_back(values[0]->count());
      if (auto* nested = dynamic_cast<const NX_ARRAY_ARRAY*>(values[0].get()))
        dimensions.insert(dimensions.end(), nested->subarray_dimensions_.begin(), nested->subarray_dimensions_.end());
    }
    make(dimensions);
    for (std::size_t k = 0; k < values.size(); ++k) {
      const auto& array = dynamic_cast<const NX_ARRAY&>(*values[k]);
      std::memcpy(i_th(static_cast<int32_t>(k))->c_pointer(), values[k]->c_pointer(),
                  static_cast<std::size_t>(array.total_count()) * static_cast<std::size_t>(values[k]->element_size()));
    }
  }

  void make_from_pointer(void*) override { refuse_for_multi_dimension_arrays(); }
  void make_from_pointer_and_count(void*, int32_t) override { refuse_for_arrays(); }
  void make_from_other(const Ref<NX_POINTER>&) override { refuse_for_arrays(); }

  int32_t element_type_id() const { return element_type_id_; }
  // The size of one innermost element.
  int32_t element_size() const override { return element_size_; }
  const std::vector<int32_t>& subarray_dimensions() const { return subarray_dimensions_; }

  // The sub-array i: a view, made on first request and the same object afterwards.
  Ref<NX_POINTER> i_th(int32_t i) const {
    Ref<NX_POINTER>& cached = subarray_cache_.at(static_cast<std::size_t>(i));
    if (cached) return cached;
    auto sub = runtime::ref_cast<NX_POINTER>(element_class_->create());
    const int32_t per_subarray = total_count_ / count();
    dynamic_cast<NX_ARRAY&>(*sub).make_from_pointer_and_dimensions(
        element_address(i, wrapping_mul(element_size_, per_subarray)), subarray_dimensions_);
    cached = sub;
    return sub;
  }
  Ref<NX_POINTER> item() const { return i_th(0); }
  [[noreturn]] void set_i_th(const Ref<NX_POINTER>&, int32_t) const { refuse_for_multi_dimension_arrays(); }
  [[noreturn]] void set_item(const Ref<NX_POINTER>&) const { refuse_for_multi_dimension_arrays(); }

  // Replaces the dimensions and contents by a copy of other's.
  void copy(const NX_ARRAY_ARRAY& other) {
    std::vector<int32_t> dimensions{other.count()};
    dimensions.insert(dimensions.end(), other.subarray_dimensions_.begin(), other.subarray_dimensions_.end());
    // Keep this array's old block until other's contents (perhaps in it) are copied.
    void* const source = other.c_pointer_;
    void* const old_block = detach_block();
    make(dimensions);
    if (c_pointer_ && total_count_ > 0)
      std::memcpy(c_pointer_, source, static_cast<std::size_t>(total_count_) * static_cast<std::size_t>(element_size_));
    runtime::native_free(old_block);
  }

  using NX_POINTER::is_equal;
  bool is_equal(const Object& other) const override { return arrays_equal(*this, *this, other); }

 protected:
  void dispose() noexcept override { release_block(); }

  // The sub-array class and its element size, resolved once per element type.
  void resolve_element() override {
    const int32_t t = runtime::type_of<G>().id();
    if (2 * t + 1 >= ElementCache::entries) runtime::fatal("NX_ARRAY_ARRAY: element type ids must stay below 5000.");
    std::tie(element_type_id_, element_size_) = element_type_pairs().get_pair(2 * t);
    if (element_type_id_ == -1) {
      element_type_id_ = NX_UTILITIES::effective_type_id(false, runtime::type_of<G>());
      const TypeInfo* sub = runtime::TypeRegistry::by_id(element_type_id_);
      if (!sub) throw runtime::Exception("No array class wraps " + runtime::type_of<G>().name() + ".");
      auto sample = runtime::ref_cast<NX_POINTER>(sub->create());
      element_size_ = sample->element_size();
      if (element_size_ == 0) {
        // An array whose element size is an attribute resolves its own element first.
        dynamic_cast<NX_ARRAY&>(*sample).make_from_pointer_and_dimensions(reinterpret_cast<void*>(1), {0});
        element_size_ = sample->element_size();
      }
      element_type_pairs().put_pair(2 * t, element_type_id_, element_size_);
    }
    element_class_ = runtime::TypeRegistry::by_id(element_type_id_);
  }

 private:
  std::vector<int32_t> subarray_dimensions_;
  mutable std::vector<Ref<NX_POINTER>> subarray_cache_;
  int32_t element_type_id_ = -1;
  int32_t element_size_ = 0;
  const TypeInfo* element_class_ = nullptr;
};

}  // namespace cadenza::interop
