#pragma once
// Reference-counted heap objects and the smart reference that owns them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace cadenza::runtime {

class TypeInfo;

// Base of every object of the system. An object lives as long as a Ref holds it: when the
// last reference goes, `dispose` runs once and the object is deleted. Objects are made
// with make_ref (or a type's factory) and are never placed on the stack.
class Object {
 public:
  Object() = default;
  Object(const Object&) noexcept {}
  Object& operator=(const Object&) noexcept { return *this; }
  virtual ~Object() = default;

  // The object's run-time type: the root type for a plain Object.
  virtual const TypeInfo& dynamic_type() const;
  static const TypeInfo& static_type();

  // Object equality; identity unless a class redefines it.
  virtual bool is_equal(const Object& other) const { return this == &other; }

  void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Object* self = const_cast<Object*>(this);
      self->dispose();
      delete self;
    }
  }
  int32_t reference_count() const noexcept { return refs_.load(std::memory_order_relaxed); }

 protected:
  // Releases what the object owns. Runs exactly once, when the last reference goes.
  virtual void dispose() noexcept {}

 private:
  mutable std::atomic<int32_t> refs_{0};
};

// Owning reference to an Object (or a descendant). Null is a valid value.
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // clang-format 14 would join each requires clause to the constructor after it.
  // clang-format off
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& o) noexcept : Ref(o.get()) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
  // clang-format on
  ~Ref() {
    if (p_) p_->release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Gives up ownership without releasing.
  T* detach() noexcept { return std::exchange(p_, nullptr); }

  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }
  template <class U>
  friend bool operator==(const Ref& a, const Ref<U>& b) noexcept {
    return static_cast<const Object*>(a.get()) == static_cast<const Object*>(b.get());
  }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> make_ref(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

// The object as T, or null when it is not one.
template <class T, class U>
Ref<T> ref_cast(const Ref<U>& u) noexcept {
  return Ref<T>(dynamic_cast<T*>(u.get()));
}

// The object as T, which its type is known to conform to.
template <class T, class U>
Ref<T> ref_static_cast(const Ref<U>& u) noexcept {
  return Ref<T>(static_cast<T*>(u.get()));
}

// A new reference to an object that is already held by a Ref.
template <class T>
Ref<T> ref_from_this(T* self) noexcept {
  return Ref<T>(self);
}

}  // namespace cadenza::runtime
