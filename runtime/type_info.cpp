#include "runtime/type_info.h"

#include <atomic>
#include <unordered_map>

#include "runtime/exceptions.h"

namespace cadenza::runtime {

namespace {

struct Registry {
  std::mutex lock;  // serialises definitions and name lookups
  // Indexed by id, read without the lock: an entry is published once and never changes.
  std::atomic<TypeInfo*> types[TypeRegistry::capacity] = {};
  int32_t count = 0;
  std::unordered_map<std::string, int32_t> by_name;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: types outlive every object
  return *r;
}

}  // namespace

bool TypeInfo::conforms_to(const TypeInfo& other) const {
  if (this == &other || &other == &any_type()) return true;
  if (class_name_ == other.class_name_) {
    const bool is_tuple = class_name_ == "TUPLE";
    if (is_tuple ? generics_.size() >= other.generics_.size() : generics_.size() == other.generics_.size()) {
      bool all = true;
      for (std::size_t i = 0; i < other.generics_.size() && all; ++i)
        all = generics_[i]->conforms_to(*other.generics_[i]);
      if (all) return true;
    }
  }
  for (const TypeInfo* p : parents_) {
    if (p->conforms_to(other)) return true;
  }
  return false;
}

// Searches depth first in parent order: a match anywhere above the first parent is found before
// the second parent is looked at.
const TypeInfo* TypeInfo::ancestor_named(std::string_view class_name) const {
  if (class_name_ == class_name) return this;
  for (const TypeInfo* p : parents_) {
    if (const TypeInfo* a = p->ancestor_named(class_name)) return a;
  }
  return nullptr;
}

Ref<Object> TypeInfo::create() const {
  if (!factory_) throw Exception(name_ + " is deferred: no instance can be made.");
  // The type passes itself in, so one factory can serve many types, as the tuple factory does.
  return factory_(*this);
}

void TypeInfo::ensure_wrappers() const {
  // If the hook throws, the flag stays unset and the next call runs it again. The registry lock is
  // not held here, so the hook may define types.
  if (wrappers_) std::call_once(wrappers_once_, wrappers_);
}

std::string TypeRegistry::full_name(std::string_view class_name, const std::vector<const TypeInfo*>& generics) {
  std::string name(class_name);
  if (!generics.empty()) {
    name += " [";
    for (std::size_t i = 0; i < generics.size(); ++i) {
      if (i) name += ", ";
      name += generics[i]->name();
    }
    name += "]";
  }
  return name;
}

const TypeInfo& TypeRegistry::define(const TypeSpec& spec) {
  std::string name = full_name(spec.class_name, spec.generics);
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  if (auto it = r.by_name.find(name); it != r.by_name.end())
    return *r.types[it->second].load(std::memory_order_relaxed);
  if (r.count >= capacity) fatal("Too many types: the type table holds 10000.");
  auto* t = new TypeInfo();
  t->id_ = r.count++;
  t->name_ = name;
  t->class_name_ = spec.class_name;
  t->kind_ = spec.kind;
  t->generics_ = spec.generics;
  t->parents_ = spec.parents;
  t->factory_ = spec.factory;
  t->wrappers_ = spec.wrappers;
  r.types[t->id_].store(t, std::memory_order_release);
  r.by_name.emplace(std::move(name), t->id_);
  return *t;
}

int32_t TypeRegistry::lookup(std::string_view full_name) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  auto it = r.by_name.find(std::string(full_name));
  return it == r.by_name.end() ? -1 : it->second;
}

const TypeInfo* TypeRegistry::by_id(int32_t id) {
  // An id in range that has not been given out yet also gives null, from the empty slot.
  if (id < 0 || id >= capacity) return nullptr;
  return registry().types[id].load(std::memory_order_acquire);
}

const TypeInfo& Object::static_type() {
  // Made on first use, so it can be asked for during static initialisation. That first call takes
  // the registry lock, which is not recursive, so it must not come from code holding it.
  static const TypeInfo& t = TypeRegistry::define({.class_name = "ANY", .factory = &create_instance<Object>});
  return t;
}

const TypeInfo& Object::dynamic_type() const { return static_type(); }

const TypeInfo& basic_type(Kind kind) {
  // Indexed by the numeric value of Kind, so the entries must keep the enum's order: INTEGER_32 is
  // 6 and sits in slot 6. Slot 0 belongs to REFERENCE, which is answered separately below.
  static const TypeInfo* const types[] = {
      nullptr,
      &TypeRegistry::define({.class_name = "BOOLEAN", .kind = Kind::BOOLEAN}),
      &TypeRegistry::define({.class_name = "CHARACTER_8", .kind = Kind::CHARACTER_8}),
      &TypeRegistry::define({.class_name = "CHARACTER_32", .kind = Kind::CHARACTER_32}),
      &TypeRegistry::define({.class_name = "INTEGER_8", .kind = Kind::INTEGER_8}),
      &TypeRegistry::define({.class_name = "INTEGER_16", .kind = Kind::INTEGER_16}),
      &TypeRegistry::define({.class_name = "INTEGER_32", .kind = Kind::INTEGER_32}),
      &TypeRegistry::define({.class_name = "INTEGER_64", .kind = Kind::INTEGER_64}),
      &TypeRegistry::define({.class_name = "NATURAL_8", .kind = Kind::NATURAL_8}),
      &TypeRegistry::define({.class_name = "NATURAL_16", .kind = Kind::NATURAL_16}),
      &TypeRegistry::define({.class_name = "NATURAL_32", .kind = Kind::NATURAL_32}),
      &TypeRegistry::define({.class_name = "NATURAL_64", .kind = Kind::NATURAL_64}),
      &TypeRegistry::define({.class_name = "REAL_32", .kind = Kind::REAL_32}),
      &TypeRegistry::define({.class_name = "REAL_64", .kind = Kind::REAL_64}),
      &TypeRegistry::define({.class_name = "POINTER", .kind = Kind::POINTER}),
  };
  if (kind == Kind::REFERENCE) return any_type();
  return *types[static_cast<std::size_t>(kind)];
}

}  // namespace cadenza::runtime
