#pragma once
// A view kept by one thread from one call to the next and moved to each call's address,
// instead of a new view object per call: for the audio thread, which makes the same views
// for every buffer. The kept object is moved only while the keeper is its sole holder; one
// that something else still holds is left as it is and a new view takes its place, so no
// holder ever sees its view move.

#include <atomic>

#include "runtime/object.h"

namespace cadenza::interop {

// True when `ref` is the only reference to its object. The acquire fence orders this
// thread's next writes after the last use by a thread that has let go of it.
template <class T>
bool held_only_by(const runtime::Ref<T>& ref) noexcept {
  if (!ref || ref->reference_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

template <class V>
class KeptView {
 public:
  // A view of `address` made by make_from_pointer: the kept one when no one else holds it.
  const runtime::Ref<V>& at(void* address) {
    if (!held_only_by(view_)) view_ = runtime::make_ref<V>();
    view_->make_from_pointer(address);
    return view_;
  }

 private:
  runtime::Ref<V> view_;
};

}  // namespace cadenza::interop
