#pragma once
// The storage of a nested record member: the view of the member is made by the first call
// on a record object and kept, a failure to make it is kept and raised again without a
// second attempt. Both belong to the block they were made for: when the record's block
// changes (make, copy, make_from_pointer, the first c_pointer), the next call makes a view
// of the new block, so a kept view never points into a block the record has let go. A
// member-wise duplicate of a record starts without a view of its own.

#include <exception>

#include "runtime/object.h"

namespace cadenza::bindings {

template <class R>
class NestedView {
 public:
  NestedView() = default;
  NestedView(const NestedView&) noexcept {}
  NestedView& operator=(const NestedView&) = delete;

  // The view kept for `block`, made by `make` when there is none for it yet.
  template <class Make>
  const runtime::Ref<R>& get(void* block, Make&& make) {
    if (!made_ || block != block_) {
      view_ = nullptr;
      failure_ = nullptr;
      block_ = block;
      made_ = true;
      try {
        view_ = make();
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
    if (failure_) std::rethrow_exception(failure_);
    return view_;
  }

 private:
  bool made_ = false;
  void* block_ = nullptr;
  runtime::Ref<R> view_;
  std::exception_ptr failure_;
};

}  // namespace cadenza::bindings
