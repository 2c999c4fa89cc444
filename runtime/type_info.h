#pragma once
// Run-time type information: every class and generic derivation of the system has a type
// with an id below 10000, a full name ("NX_CLASS_POINTER [PD_CAD_MUSIC]"), its generic
// parameters, its parents (for conformance) and, unless abstract, a factory that makes an
// instance without running a creation routine.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/object.h"

namespace cadenza::runtime {

// The kind of a value: one of the basic kinds, or a reference to an object.
enum class Kind : uint8_t {
  REFERENCE,
  BOOLEAN,
  CHARACTER_8,
  CHARACTER_32,
  INTEGER_8,
  INTEGER_16,
  INTEGER_32,
  INTEGER_64,
  NATURAL_8,
  NATURAL_16,
  NATURAL_32,
  NATURAL_64,
  REAL_32,
  REAL_64,
  POINTER,
};

class TypeInfo {
 public:
  using Factory = Ref<Object> (*)(const TypeInfo&);
  using Hook = void (*)();

  int32_t id() const { return id_; }
  // Full name: the class name, then for a generic derivation " [" parameters "]".
  const std::string& name() const { return name_; }
  const std::string& class_name() const { return class_name_; }
  Kind kind() const { return kind_; }
  bool is_basic() const { return kind_ != Kind::REFERENCE; }
  const std::vector<const TypeInfo*>& generics() const { return generics_; }
  // Generic parameter i (from 0), or null.
  const TypeInfo* generic(std::size_t i) const { return i < generics_.size() ? generics_[i] : nullptr; }
  const std::vector<const TypeInfo*>& parents() const { return parents_; }

  // Whether a value of this type may be used where `other` is expected. Every type conforms
  // to the root type; generic derivations of one class conform by their parameters; a tuple
  // type conforms to a tuple type with fewer items when the common items conform.
  bool conforms_to(const TypeInfo& other) const;
  // This type or its nearest ancestor whose class is `class_name`, or null.
  const TypeInfo* ancestor_named(std::string_view class_name) const;

  bool is_creatable() const { return factory_ != nullptr; }
  // A new instance in its blank state, no creation routine run; raises for abstract types.
  Ref<Object> create() const;

  // Registers the types that wrap this one (pointers and arrays over it), once.
  void ensure_wrappers() const;

 private:
  friend class TypeRegistry;
  TypeInfo() = default;

  int32_t id_ = -1;
  std::string name_;
  std::string class_name_;
  Kind kind_ = Kind::REFERENCE;
  std::vector<const TypeInfo*> generics_;
  std::vector<const TypeInfo*> parents_;
  Factory factory_ = nullptr;
  Hook wrappers_ = nullptr;
  mutable std::once_flag wrappers_once_;
};

struct TypeSpec {
  std::string class_name = {};
  std::vector<const TypeInfo*> generics = {};
  std::vector<const TypeInfo*> parents = {};
  TypeInfo::Factory factory = nullptr;  // null: abstract
  TypeInfo::Hook wrappers = nullptr;
  Kind kind = Kind::REFERENCE;
};

// The process-wide table of types. Thread-safe; never destroyed.
class TypeRegistry {
 public:
  static constexpr int32_t capacity = 10000;

  // The type with the full name that `spec` gives, registered now if it is new.
  static const TypeInfo& define(const TypeSpec& spec);
  // Type id of the type with this full name, or -1.
  static int32_t lookup(std::string_view full_name);
  // The type with this id, or null.
  static const TypeInfo* by_id(int32_t id);
  static std::string full_name(std::string_view class_name, const std::vector<const TypeInfo*>& generics);
};

template <class T>
Ref<Object> create_instance(const TypeInfo&) {
  return Ref<Object>(new T());
}

// Type of a C++ type: basic kinds map to their value types, classes to their static_type().
template <class T>
struct TypeOf {
  static const TypeInfo& get() { return T::static_type(); }
};

const TypeInfo& basic_type(Kind kind);

#define CADENZA_BASIC_TYPE(cpp, kind)                               \
  template <>                                                       \
  struct TypeOf<cpp> {                                              \
    static const TypeInfo& get() { return basic_type(Kind::kind); } \
  };
CADENZA_BASIC_TYPE(bool, BOOLEAN)
CADENZA_BASIC_TYPE(char, CHARACTER_8)
CADENZA_BASIC_TYPE(char32_t, CHARACTER_32)
CADENZA_BASIC_TYPE(int8_t, INTEGER_8)
CADENZA_BASIC_TYPE(int16_t, INTEGER_16)
CADENZA_BASIC_TYPE(int32_t, INTEGER_32)
CADENZA_BASIC_TYPE(int64_t, INTEGER_64)
CADENZA_BASIC_TYPE(uint8_t, NATURAL_8)
CADENZA_BASIC_TYPE(uint16_t, NATURAL_16)
CADENZA_BASIC_TYPE(uint32_t, NATURAL_32)
CADENZA_BASIC_TYPE(uint64_t, NATURAL_64)
CADENZA_BASIC_TYPE(float, REAL_32)
CADENZA_BASIC_TYPE(double, REAL_64)
CADENZA_BASIC_TYPE(void*, POINTER)
#undef CADENZA_BASIC_TYPE

template <class T>
const TypeInfo& type_of() {
  return TypeOf<T>::get();
}

// The root type, to which every type conforms.
inline const TypeInfo& any_type() { return Object::static_type(); }

}  // namespace cadenza::runtime

// Declares a class's static and dynamic type; the class defines static_type() itself.
#define CADENZA_OBJECT                                      \
 public:                                                    \
  static const ::cadenza::runtime::TypeInfo& static_type(); \
  const ::cadenza::runtime::TypeInfo& dynamic_type() const override { return static_type(); }
