// The type registry: ids, full names, lookup, conformance, ancestors and factories.

#include "runtime/type_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "runtime/exceptions.h"
#include "runtime/tuple.h"

namespace cadenza::runtime {
namespace {

// A small hierarchy: an abstract T_SHAPE, a creatable T_CIRCLE below it, and T_HOLDER [G],
// a generic class whose instances know their own derivation.
class Shape : public Object {
  CADENZA_OBJECT
};
class Circle final : public Shape {
  CADENZA_OBJECT
};

const TypeInfo& Shape::static_type() {
  // Defined without a factory, which makes the type abstract; the test of create on abstract types
  // relies on it.
  static const TypeInfo& t = TypeRegistry::define({.class_name = "T_SHAPE"});
  return t;
}
const TypeInfo& Circle::static_type() {
  // Calling Shape::static_type() inside the definition makes sure the parent is defined before its
  // child.
  static const TypeInfo& t = TypeRegistry::define(
      {.class_name = "T_CIRCLE", .parents = {&Shape::static_type()}, .factory = &create_instance<Circle>});
  return t;
}

// One C++ class serves every T_HOLDER derivation: the type passed in at construction is the one
// that dynamic_type reports.
class Holder final : public Object {
 public:
  explicit Holder(const TypeInfo& type) : type_(type) {}
  const TypeInfo& dynamic_type() const override { return type_; }

 private:
  // Only a reference is kept, so the type has to outlive the holder.
  const TypeInfo& type_;
};

// Hands on the type it was called for, since the C++ class alone does not tell which derivation is
// wanted.
Ref<Object> create_holder(const TypeInfo& type) { return make_ref<Holder>(type); }

const TypeInfo& holder(const TypeInfo& g) {
  // There is no local static here because the result depends on g. Repeated calls rely on define
  // returning the existing type for a name it already knows.
  return TypeRegistry::define({.class_name = "T_HOLDER", .generics = {&g}, .factory = &create_holder});
}
// T_SPECIAL_HOLDER [G] inherits T_HOLDER [G]; T_LABELLED inherits T_SPECIAL_HOLDER [T_CIRCLE]
// after an unrelated first parent, so that ancestors are searched along every parent.
const TypeInfo& special_holder(const TypeInfo& g) {
  // The parent takes the same g, so special_holder(circle) has holder(circle) above it. No factory
  // is given, although the parent has one.
  return TypeRegistry::define({.class_name = "T_SPECIAL_HOLDER", .generics = {&g}, .parents = {&holder(g)}});
}
const TypeInfo& labelled() {
  return TypeRegistry::define(
      {.class_name = "T_LABELLED", .parents = {&Shape::static_type(), &special_holder(Circle::static_type())}});
}
const TypeInfo& pair(const TypeInfo& a, const TypeInfo& b) {
  return TypeRegistry::define({.class_name = "T_PAIR", .generics = {&a, &b}});
}

const TypeInfo& i8() { return type_of<int8_t>(); }
const TypeInfo& i16() { return type_of<int16_t>(); }
const TypeInfo& i32() { return type_of<int32_t>(); }
const TypeInfo& r64() { return type_of<double>(); }

TEST(TypeRegistry, BasicTypesHaveTheirNamesAndKinds) {
  struct Row {
    const TypeInfo& type;
    const char* name;
    Kind kind;
  };
  const Row rows[] = {
      {type_of<bool>(), "BOOLEAN", Kind::BOOLEAN},
      {type_of<char>(), "CHARACTER_8", Kind::CHARACTER_8},
      {type_of<char32_t>(), "CHARACTER_32", Kind::CHARACTER_32},
      {type_of<int8_t>(), "INTEGER_8", Kind::INTEGER_8},
      {type_of<int16_t>(), "INTEGER_16", Kind::INTEGER_16},
      {type_of<int32_t>(), "INTEGER_32", Kind::INTEGER_32},
      {type_of<int64_t>(), "INTEGER_64", Kind::INTEGER_64},
      {type_of<uint8_t>(), "NATURAL_8", Kind::NATURAL_8},
      {type_of<uint16_t>(), "NATURAL_16", Kind::NATURAL_16},
      {type_of<uint32_t>(), "NATURAL_32", Kind::NATURAL_32},
      {type_of<uint64_t>(), "NATURAL_64", Kind::NATURAL_64},
      {type_of<float>(), "REAL_32", Kind::REAL_32},
      {type_of<double>(), "REAL_64", Kind::REAL_64},
      {type_of<void*>(), "POINTER", Kind::POINTER},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.type.name(), row.name);
    EXPECT_EQ(row.type.kind(), row.kind) << row.name;
    EXPECT_TRUE(row.type.is_basic()) << row.name;
    // Comparing addresses shows that the lookup by kind and the lookup by C++ type end at one
    // object.
    EXPECT_EQ(&basic_type(row.kind), &row.type) << row.name;
    EXPECT_EQ(TypeRegistry::lookup(row.name), row.type.id()) << row.name;
  }
  EXPECT_EQ(any_type().name(), "ANY");
  EXPECT_FALSE(any_type().is_basic());
  // REFERENCE has no basic type of its own and maps to the root type.
  EXPECT_EQ(&basic_type(Kind::REFERENCE), &any_type());
}

TEST(TypeRegistry, IdsAreUniqueBelowTheCapacityAndFoundById) {
  // The list mixes plain classes, nested derivations and two pairs that differ only in the order
  // of their parameters; each needs its own id.
  const std::vector<const TypeInfo*> types = {
      &any_type(),
      &i8(),
      &i32(),
      &r64(),
      &Shape::static_type(),
      &Circle::static_type(),
      &holder(i8()),
      &holder(i32()),
      &holder(holder(i8())),
      &special_holder(i8()),
      &labelled(),
      &pair(i32(), r64()),
      &pair(r64(), i32()),
      &tuple_type({&i32(), &r64()}),
  };
  std::set<int32_t> ids;
  for (const TypeInfo* t : types) {
    EXPECT_GE(t->id(), 0) << t->name();
    EXPECT_LT(t->id(), TypeRegistry::capacity) << t->name();
    EXPECT_EQ(TypeRegistry::by_id(t->id()), t) << t->name();
    ids.insert(t->id());
  }
  // The set drops duplicates, so all 14 ids are different only if the sizes agree.
  EXPECT_EQ(ids.size(), types.size());

  // Valid ids run from 0 to capacity - 1, and the numbers just outside that range give null.
  EXPECT_EQ(TypeRegistry::by_id(-1), nullptr);
  EXPECT_EQ(TypeRegistry::by_id(TypeRegistry::capacity), nullptr);
  EXPECT_EQ(TypeRegistry::by_id(TypeRegistry::capacity - 1), nullptr);  // not (yet) given out
}

TEST(TypeRegistry, FullNamesListTheGenericParameters) {
  struct Row {
    const TypeInfo& type;
    const char* name;
  };
  const Row rows[] = {
      {Circle::static_type(), "T_CIRCLE"},
      {holder(i8()), "T_HOLDER [INTEGER_8]"},
      {holder(Circle::static_type()), "T_HOLDER [T_CIRCLE]"},
      {holder(holder(i8())), "T_HOLDER [T_HOLDER [INTEGER_8]]"},
      {pair(i32(), r64()), "T_PAIR [INTEGER_32, REAL_64]"},
      {pair(holder(i8()), any_type()), "T_PAIR [T_HOLDER [INTEGER_8], ANY]"},
      {tuple_type({&i32(), &type_of<void*>()}), "TUPLE [INTEGER_32, POINTER]"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.type.name(), row.name);
    EXPECT_EQ(TypeRegistry::lookup(row.name), row.type.id()) << row.name;
  }
  // The class name leaves out the parameters, so all derivations of a class share it.
  EXPECT_EQ(holder(i8()).class_name(), "T_HOLDER");
  EXPECT_EQ(pair(i32(), r64()).generic(0), &i32());
  EXPECT_EQ(pair(i32(), r64()).generic(1), &r64());
  // An index past the last parameter gives null, as does any index on a class without parameters.
  EXPECT_EQ(pair(i32(), r64()).generic(2), nullptr);
  EXPECT_EQ(Circle::static_type().generic(0), nullptr);
}

TEST(TypeRegistry, LookupOfAnUnknownNameIsMinusOne) {
  // Makes sure that T_HOLDER [INTEGER_8] exists, so that the misspelled names below fail because
  // of their spelling and not because the type is missing.
  holder(i8());
  const char* unknown[] = {
      "",
      "T_NO_SUCH_CLASS",
      "T_HOLDER",               // only derivations of it exist
      "T_HOLDER [INTEGER_64]",  // a derivation nobody made
      "T_HOLDER[INTEGER_8]",    // the name must be written exactly
      "T_HOLDER [INTEGER_8] ",
      "t_holder [INTEGER_8]",
  };
  // The types stay defined for later tests, so a test in this file that made holder of int64_t
  // would turn the T_HOLDER [INTEGER_64] row into a failure.
  for (const char* name : unknown) EXPECT_EQ(TypeRegistry::lookup(name), -1) << '"' << name << '"';
}

TEST(TypeRegistry, DefiningAnExistingNameReturnsTheSameType) {
  const TypeInfo& first = holder(i16());
  // A second definition under the same name, whatever else it says, is the first type.
  const TypeInfo& again = TypeRegistry::define({.class_name = "T_HOLDER", .generics = {&i16()}});
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.id(), first.id());
  // The second definition gave no factory, so being creatable shows that the first definition was
  // kept unchanged.
  EXPECT_TRUE(again.is_creatable());

  // Defined at once from many threads, a new name still makes one type.
  constexpr int threads = 8;
  // Holds each thread until all eight have arrived, so that their definitions overlap as much as
  // possible.
  std::latch start(threads);
  // Sized up front, with one slot per thread, so the threads write without a lock and the vector
  // never reallocates under them.
  std::vector<const TypeInfo*> got(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      start.arrive_and_wait();
      // On a first run both the inner T_HOLDER [T_HOLDER [INTEGER_16]] and the pair are new, so
      // the threads race on nested definitions as well as on the outer one.
      got[t] = &pair(holder(i16()), holder(holder(i16())));
    });
  }
  // After the joins every slot is written and can be read from this thread.
  for (auto& th : pool) th.join();
  for (int t = 1; t < threads; ++t) EXPECT_EQ(got[t], got[0]);
  EXPECT_EQ(TypeRegistry::lookup("T_PAIR [T_HOLDER [INTEGER_16], T_HOLDER [T_HOLDER [INTEGER_16]]]"), got[0]->id());
}

TEST(TypeInfo, Conformance) {
  const TypeInfo& shape = Shape::static_type();
  const TypeInfo& circle = Circle::static_type();
  const TypeInfo& any = any_type();
  struct Row {
    const TypeInfo& from;
    const TypeInfo& to;
    bool conforms;
  };
  // Rows have a direction, from the first type to the second. For special_holder(circle) to
  // holder(shape), the parent holder(circle) has the wanted class, and then circle conforms to
  // shape. For pair(circle, i32) to pair(shape, r64) the first parameter fits but the second does
  // not, so the whole fails.
  const Row rows[] = {
      // Every type conforms to the root type and to itself; the root to nothing else.
      {circle, any, true},
      {i32(), any, true},
      {holder(i8()), any, true},
      {any, any, true},
      {circle, circle, true},
      {any, circle, false},
      // Through parents, upwards only.
      {circle, shape, true},
      {shape, circle, false},
      {i8(), i32(), false},
      // Derivations of one class conform by their parameters.
      {holder(circle), holder(shape), true},
      {holder(circle), holder(any), true},
      {holder(shape), holder(circle), false},
      {holder(i8()), holder(i16()), false},
      {holder(holder(circle)), holder(holder(shape)), true},
      {pair(circle, i32()), pair(shape, i32()), true},
      {pair(circle, i32()), pair(shape, r64()), false},
      {holder(circle), special_holder(circle), false},
      // A parent's derivation, then the parameters.
      {special_holder(circle), holder(circle), true},
      {special_holder(circle), holder(shape), true},
      {special_holder(shape), holder(circle), false},
      {labelled(), holder(shape), true},  // along the second parent
      {labelled(), shape, true},
      {labelled(), holder(i8()), false},
      // A tuple conforms to a tuple type with fewer items whose items it conforms to.
      {tuple_type({&circle, &i32()}), tuple_type({&shape, &i32()}), true},
      {tuple_type({&circle, &i32()}), tuple_type({&shape}), true},
      {tuple_type({&circle, &i32()}), tuple_type({}), true},
      {tuple_type({&shape}), tuple_type({&shape, &i32()}), false},
      {tuple_type({&shape, &i32()}), tuple_type({&circle}), false},
      {tuple_type({&i32(), &r64()}), tuple_type({&r64()}), false},  // items match by position
      // Only tuples may drop parameters.
      {pair(circle, i32()), holder(circle), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.from.conforms_to(row.to), row.conforms) << row.from.name() << " -> " << row.to.name();
  }
}

TEST(TypeInfo, AncestorNamedFindsTheNearestDerivation) {
  EXPECT_EQ(special_holder(i8()).ancestor_named("T_HOLDER"), &holder(i8()));
  // A type counts as its own nearest ancestor when its class name matches.
  EXPECT_EQ(special_holder(i8()).ancestor_named("T_SPECIAL_HOLDER"), &special_holder(i8()));
  // The first parent, T_SHAPE, leads nowhere, so the search has to go on to T_SPECIAL_HOLDER
  // [T_CIRCLE] and from there to its parent.
  EXPECT_EQ(labelled().ancestor_named("T_HOLDER"), &holder(Circle::static_type()));
  EXPECT_EQ(labelled().ancestor_named("T_SHAPE"), &Shape::static_type());
  // T_CIRCLE occurs only as a generic parameter on the way up, and parameters are not ancestors.
  EXPECT_EQ(labelled().ancestor_named("T_CIRCLE"), nullptr);
  // The search goes upwards only and does not find descendants.
  EXPECT_EQ(holder(i8()).ancestor_named("T_SPECIAL_HOLDER"), nullptr);
  // The name is a class name, not a full name.
  EXPECT_EQ(special_holder(i8()).ancestor_named("T_HOLDER [INTEGER_8]"), nullptr);
}

TEST(TypeInfo, CreateMakesAnInstanceOfTheType) {
  Ref<Object> c = Circle::static_type().create();
  ASSERT_TRUE(c);
  EXPECT_TRUE(ref_cast<Circle>(c));
  EXPECT_EQ(&c->dynamic_type(), &Circle::static_type());

  // The factory is told which derivation to make.
  for (const TypeInfo* t : {&holder(i8()), &holder(holder(Circle::static_type()))}) {
    Ref<Object> h = t->create();
    // The cast gives null for any other class, so this checks the C++ class, and the next line the
    // derivation.
    ASSERT_TRUE(ref_cast<Holder>(h));
    EXPECT_EQ(&h->dynamic_type(), t);
  }

  // The root type is creatable too, and its instance reports the root type itself.
  EXPECT_EQ(&any_type().create()->dynamic_type(), &any_type());
}

TEST(TypeInfo, CreateRaisesForAnAbstractType) {
  // Three types without a factory: a plain abstract class, a derivation whose parent T_HOLDER
  // [INTEGER_8] does have one, which shows that factories are not inherited, and a basic type.
  for (const TypeInfo* t : {&Shape::static_type(), &special_holder(i8()), &type_of<int32_t>()}) {
    EXPECT_FALSE(t->is_creatable()) << t->name();
    try {
      t->create();
      ADD_FAILURE() << t->name() << " made an instance";
    } catch (const Exception& e) {
      // The message has to contain the full name, parameters included, so that the failing
      // derivation can be told from its siblings.
      EXPECT_THAT(e.what(), ::testing::HasSubstr(t->name())) << t->name();
    }
  }
}

// Lives at namespace scope because the hook is a plain function without captures, and is atomic so
// that overlapping runs would all be counted.
std::atomic<int> wrapper_runs{0};
void make_wrappers() { wrapper_runs.fetch_add(1); }

TEST(TypeInfo, WrapperHookRunsOnce) {
  const TypeInfo& t = TypeRegistry::define({.class_name = "T_WRAPPED", .wrappers = &make_wrappers});
  EXPECT_LE(wrapper_runs.load(), 1);  // not at definition (1 when the test is repeated)
  constexpr int threads = 8;
  // Releases the eight calls together, to catch a hook guarded by a check that two threads could
  // pass at once.
  std::latch start(threads);
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) {
    pool.emplace_back([&] {
      start.arrive_and_wait();
      t.ensure_wrappers();
    });
  }
  for (auto& th : pool) th.join();
  // One more call after the race has ended must not run the hook again either.
  t.ensure_wrappers();
  EXPECT_EQ(wrapper_runs.load(), 1);

  Circle::static_type().ensure_wrappers();  // a type without a hook: nothing to do
}

}  // namespace
}  // namespace cadenza::runtime
