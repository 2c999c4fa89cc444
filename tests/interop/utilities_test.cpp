// The helpers that bindings and engine modules inherit: interned C strings, text from a
// native character pointer, the wrapper class of an element type; and scoped allocation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <latch>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interop/basic_pointers.h"
#include "interop/nx_alloca_factory.h"
#include "interop/nx_pointer_pointer.h"
#include "interop/nx_routine.h"
#include "interop/nx_static.h"
#include "interop/nx_utilities.h"
#include "interop/nx_va_list.h"
#include "interop/nx_void_pointer.h"
#include "interop/real_96.h"
#include "tests/support/failing_new.h"

namespace cadenza::interop {
namespace {

const unsigned char* bytes_of(const Ref<NX_INTEGER_8_ARRAY>& a) {
  return static_cast<const unsigned char*>(a->c_pointer());
}

// ---------------------------------------------------------------------------------------
// c_string_literal

TEST(CStringLiteral, OneZeroTerminatedArrayPerText) {
  const std::string first = "rb";
  std::string second = "r";
  second += 'b';  // another text object with the same characters
  ASSERT_NE(first.data(), second.data());

  Ref<NX_INTEGER_8_ARRAY> a = NX_UTILITIES::c_string_literal(first);
  Ref<NX_INTEGER_8_ARRAY> b = NX_UTILITIES::c_string_literal(second);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a->c_pointer(), b->c_pointer());
  EXPECT_EQ(a->total_count(), 3);
  EXPECT_TRUE(a->is_allocated_memory());
  const unsigned char* p = bytes_of(a);
  EXPECT_EQ(p[0], 0x72);
  EXPECT_EQ(p[1], 0x62);
  EXPECT_EQ(p[2], 0x00);
  EXPECT_STREQ(static_cast<const char*>(a->c_pointer()), "rb");
}

TEST(CStringLiteral, CopiesEveryCharacterAsOneByte) {
  const struct {
    const char* label;
    std::string text;
    std::vector<unsigned char> bytes;  // without the terminating zero
  } cases[] = {
      {"empty", "", {}},
      {"code 0xE9", std::string("caf\xE9"), {'c', 'a', 'f', 0xE9}},
      {"code 0xFF and 0x80", std::string("\xFF\x80"), {0xFF, 0x80}},
      {"embedded code 0", std::string("a\0b", 3), {'a', 0, 'b'}},
      {"leading code 0", std::string("\0", 1), {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Ref<NX_INTEGER_8_ARRAY> a = NX_UTILITIES::c_string_literal(c.text);
    ASSERT_EQ(a->total_count(), static_cast<int32_t>(c.bytes.size()) + 1);
    ASSERT_NE(a->c_pointer(), nullptr);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(bytes_of(a)[i], c.bytes[i]) << "byte " << i;
    EXPECT_EQ(bytes_of(a)[c.bytes.size()], 0);
  }
  // As a signed element, 0xE9 reads as -23.
  EXPECT_EQ(NX_UTILITIES::c_string_literal(std::string("caf\xE9"))->i_th(3), -23);
}

TEST(CStringLiteral, TextsThatDifferAfterACodeZeroAreDifferentKeys) {
  Ref<NX_INTEGER_8_ARRAY> short_text = NX_UTILITIES::c_string_literal("a");
  Ref<NX_INTEGER_8_ARRAY> with_zero = NX_UTILITIES::c_string_literal(std::string("a\0", 2));
  Ref<NX_INTEGER_8_ARRAY> longer = NX_UTILITIES::c_string_literal(std::string("a\0b", 3));
  EXPECT_NE(short_text->c_pointer(), with_zero->c_pointer());
  EXPECT_NE(with_zero->c_pointer(), longer->c_pointer());
  EXPECT_EQ(short_text->total_count(), 2);
  EXPECT_EQ(with_zero->total_count(), 3);
  EXPECT_EQ(longer->total_count(), 4);
  // Native code sees each of them end after "a".
  EXPECT_EQ(NX_UTILITIES::string_from_c_pointer(longer), "a");
}

TEST(CStringLiteral, ThreadsInterningTheSameTextsAtOnceShareOneArrayPerText) {
  constexpr int threads = 8;
  constexpr int texts = 200;
  std::vector<std::string> names;
  for (int i = 0; i < texts; ++i) names.push_back("interned by every thread #" + std::to_string(i));

  std::vector<std::vector<void*>> seen(threads, std::vector<void*>(texts));
  std::latch start(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      // Half the threads walk the texts backwards so that first insertions interleave.
      for (int k = 0; k < texts; ++k) {
        const int i = t % 2 ? texts - 1 - k : k;
        const std::string text = names[i];  // a text object of this thread's own
        seen[t][i] = NX_UTILITIES::c_string_literal(text)->c_pointer();
      }
    });
  }
  for (auto& w : workers) w.join();

  std::set<void*> distinct;
  for (int i = 0; i < texts; ++i) {
    for (int t = 1; t < threads; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << "text " << i << ", thread " << t;
    EXPECT_STREQ(static_cast<const char*>(seen[0][i]), names[i].c_str());
    distinct.insert(seen[0][i]);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(texts));
}

// ---------------------------------------------------------------------------------------
// string_from_c_pointer

TEST(StringFromCPointer, ReadsUpToTheFirstZeroByteWhateverThePointerClass) {
  char abc_def[] = "abc\0def";
  char empty[] = {0};
  unsigned char high[] = {0xE9, 0x41, 0};

  EXPECT_EQ(NX_UTILITIES::string_from_c_pointer(pointer_from<NX_INTEGER_8_POINTER>(abc_def)), "abc");
  EXPECT_EQ(NX_UTILITIES::string_from_c_pointer(pointer_from<NX_VOID_POINTER>(abc_def, 8)), "abc");
  EXPECT_EQ(NX_UTILITIES::string_from_c_pointer(pointer_from<NX_INTEGER_8_POINTER>(empty)), "");
  EXPECT_EQ(NX_UTILITIES::string_from_c_pointer(pointer_from<NX_NATURAL_8_POINTER>(high)), std::string("\xE9"
                                                                                                       "A"));
  // An interned text reads back as itself.
  EXPECT_EQ(NX_UTILITIES::string_from_c_pointer(NX_UTILITIES::c_string_literal("SDL_AUDIODRIVER")), "SDL_AUDIODRIVER");
}

// ---------------------------------------------------------------------------------------
// effective_type_id

std::string name_of(int32_t id) {
  const TypeInfo* t = runtime::TypeRegistry::by_id(id);
  return t ? t->name() : "(no type " + std::to_string(id) + ")";
}

// Runs effective_type_id and answers the name of its result, or the message it raised.
std::string wrapper_of(bool for_pointer, const TypeInfo& element) {
  try {
    return name_of(NX_UTILITIES::effective_type_id(for_pointer, element));
  } catch (const runtime::Exception& e) {
    return "raised: " + e.message();
  }
}

TEST(EffectiveTypeId, FixedWrappersOfTheBasicAndSpecialElementTypes) {
  const struct {
    const TypeInfo& element;
    const char* pointer;
    const char* array;
  } cases[] = {
      {runtime::any_type(), "NX_VOID_POINTER", "raised: effective_type_id: ANY"},
      {runtime::type_of<int8_t>(), "NX_INTEGER_8_POINTER", "NX_INTEGER_8_ARRAY"},
      {runtime::type_of<int16_t>(), "NX_INTEGER_16_POINTER", "NX_INTEGER_16_ARRAY"},
      {runtime::type_of<int32_t>(), "NX_INTEGER_32_POINTER", "NX_INTEGER_32_ARRAY"},
      {runtime::type_of<int64_t>(), "NX_INTEGER_64_POINTER", "NX_INTEGER_64_ARRAY"},
      {runtime::type_of<uint8_t>(), "NX_NATURAL_8_POINTER", "NX_NATURAL_8_ARRAY"},
      {runtime::type_of<uint16_t>(), "NX_NATURAL_16_POINTER", "NX_NATURAL_16_ARRAY"},
      {runtime::type_of<uint32_t>(), "NX_NATURAL_32_POINTER", "NX_NATURAL_32_ARRAY"},
      {runtime::type_of<uint64_t>(), "NX_NATURAL_64_POINTER", "NX_NATURAL_64_ARRAY"},
      {runtime::type_of<float>(), "NX_REAL_32_POINTER", "NX_REAL_32_ARRAY"},
      {runtime::type_of<double>(), "NX_REAL_64_POINTER", "NX_REAL_64_ARRAY"},
      {REAL_96::static_type(), "NX_REAL_96_POINTER", "NX_REAL_96_ARRAY"},
      {NX_ROUTINE::static_type(), "NX_ROUTINE_POINTER", "NX_ROUTINE_ARRAY"},
      {NX_VA_LIST::static_type(), "NX_VA_LIST_POINTER", "NX_VA_LIST_ARRAY"},
      // BOOLEAN has pointer and array classes of its own, but no element maps to them.
      {runtime::type_of<bool>(), "raised: effective_type_id: BOOLEAN", "raised: effective_type_id: BOOLEAN"},
      // Neither a basic type nor a pointer, an array or a record.
      {NX_STATIC<int32_t>::static_type(), "raised: effective_type_id: NX_STATIC [INTEGER_32]",
       "raised: effective_type_id: NX_STATIC [INTEGER_32]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element.name());
    EXPECT_EQ(wrapper_of(true, c.element), c.pointer);
    EXPECT_EQ(wrapper_of(false, c.element), c.array);
  }
  EXPECT_EQ(NX_UTILITIES::effective_type_id(true, runtime::type_of<int8_t>()),
            NX_INTEGER_8_POINTER::static_type().id());
  EXPECT_EQ(NX_UTILITIES::effective_type_id(false, runtime::type_of<int8_t>()), NX_INTEGER_8_ARRAY::static_type().id());
  EXPECT_EQ(NX_UTILITIES::effective_type_id(true, runtime::any_type()), NX_VOID_POINTER::static_type().id());
}

TEST(EffectiveTypeId, PointerAndArrayElementsAreWrappedByTheirGenericParameter) {
  const struct {
    const TypeInfo& element;
    const char* pointer;
    const char* array;
  } cases[] = {
      {NX_INTEGER_8_POINTER::static_type(), "NX_POINTER_POINTER [INTEGER_8]", "NX_POINTER_ARRAY [INTEGER_8]"},
      {NX_REAL_64_POINTER::static_type(), "NX_POINTER_POINTER [REAL_64]", "NX_POINTER_ARRAY [REAL_64]"},
      {NX_VOID_POINTER::static_type(), "NX_POINTER_POINTER [ANY]", "NX_POINTER_ARRAY [ANY]"},
      {NX_VA_LIST_POINTER::static_type(), "NX_POINTER_POINTER [NX_VA_LIST]", "NX_POINTER_ARRAY [NX_VA_LIST]"},
      // Arrays are tested first, although every array is a pointer too.
      {NX_INTEGER_8_ARRAY::static_type(), "NX_ARRAY_POINTER [INTEGER_8]", "NX_ARRAY_ARRAY [INTEGER_8]"},
      {NX_INTEGER_32_ARRAY::static_type(), "NX_ARRAY_POINTER [INTEGER_32]", "NX_ARRAY_ARRAY [INTEGER_32]"},
      {NX_ROUTINE_ARRAY::static_type(), "NX_ARRAY_POINTER [NX_ROUTINE]", "NX_ARRAY_ARRAY [NX_ROUTINE]"},
      // A generic pointer class is named after its own parameter.
      {NX_POINTER_POINTER<int8_t>::static_type(), "NX_POINTER_POINTER [INTEGER_8]", "NX_POINTER_ARRAY [INTEGER_8]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element.name());
    EXPECT_EQ(wrapper_of(true, c.element), c.pointer);
    EXPECT_EQ(wrapper_of(false, c.element), c.array);
    EXPECT_EQ(NX_UTILITIES::effective_type_id(true, c.element), runtime::TypeRegistry::lookup(c.pointer));
  }
}

TEST(EffectiveTypeId, ThePointerToStringsClassHandsOutInteger8Pointers) {
  // The wrapper found by name is a class that can be made and used.
  const int32_t id = NX_UTILITIES::effective_type_id(true, NX_INTEGER_8_POINTER::static_type());
  const TypeInfo* t = runtime::TypeRegistry::by_id(id);
  ASSERT_NE(t, nullptr);
  auto strings = runtime::ref_cast<NX_POINTER_POINTER<int8_t>>(t->create());
  ASSERT_TRUE(strings);
  char text[] = "mp3";
  char* slots[] = {text};
  strings->make_from_pointer(slots);
  EXPECT_TRUE(runtime::ref_cast<NX_INTEGER_8_POINTER>(strings->i_th(0)));
  EXPECT_EQ(NX_UTILITIES::string_from_c_pointer(strings->i_th(0)), "mp3");
}

// ---------------------------------------------------------------------------------------
// NX_ALLOCA_FACTORY

bool all_zero(const Ref<NX_VOID_POINTER>& p, int32_t n) {
  const auto* b = static_cast<const unsigned char*>(p->c_pointer());
  for (int32_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(AllocaFactory, ZeroByteRequestGivesAOneByteZeroedBlockOfExtentZero) {
  NX_ALLOCA_FACTORY factory;
  Ref<NX_VOID_POINTER> p = factory.alloca(0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->byte_count(), 0);
  ASSERT_NE(p->c_pointer(), nullptr);
  EXPECT_EQ(*static_cast<unsigned char*>(p->c_pointer()), 0);  // the sanitizer checks the byte exists
  EXPECT_EQ(factory.block_count(), 1u);

  Ref<NX_VOID_POINTER> negative = factory.alloca(-5);
  EXPECT_EQ(negative->byte_count(), -5);
  EXPECT_EQ(*static_cast<unsigned char*>(negative->c_pointer()), 0);
}

TEST(AllocaFactory, BlocksAreZeroedDistinctAndStayValidUntilTheFactoryGoes) {
  NX_ALLOCA_FACTORY factory;
  Ref<NX_VOID_POINTER> first = factory.alloca(256);
  std::memset(first->c_pointer(), 0xAB, 256);  // dirty the heap for the blocks that follow
  Ref<NX_VOID_POINTER> second = factory.alloca(256);
  EXPECT_EQ(first->byte_count(), 256);
  EXPECT_EQ(second->byte_count(), 256);
  EXPECT_NE(first->c_pointer(), second->c_pointer());
  EXPECT_TRUE(all_zero(second, 256));

  // Many more allocations leave the earlier blocks in place and intact.
  std::vector<Ref<NX_VOID_POINTER>> more;
  for (int32_t n = 1; n <= 64; ++n) {
    more.push_back(factory.alloca(n));
    ASSERT_TRUE(all_zero(more.back(), n)) << n << " bytes";
    std::memset(more.back()->c_pointer(), 0xCD, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(factory.block_count(), 66u);
  EXPECT_EQ(static_cast<unsigned char*>(first->c_pointer())[255], 0xAB);
  EXPECT_TRUE(all_zero(second, 256));
  // Leaving the scope frees every block: the sanitizer build reports any that stays.
}

// Memory refused for the factory's own bookkeeping or for the pointer object raises the
// system's exception with "No more memory", as a refused block does; nothing leaks, and
// the factory goes on working.
TEST(AllocaFactory, RefusedMemoryRaisesNoMoreMemory) {
  for (int skipped = 0; skipped < 2; ++skipped) {
    SCOPED_TRACE(testing::Message() << "operator new failing after " << skipped << " calls");
    NX_ALLOCA_FACTORY fresh;
    test_support::fail_new_after(skipped);
    try {
      fresh.alloca(16);
      ADD_FAILURE() << "nothing raised";
    } catch (const runtime::Exception& e) {
      EXPECT_EQ(e.message(), "No more memory");
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "std::bad_alloc left alloca";
    }
    EXPECT_FALSE(test_support::new_failure_pending());
    Ref<NX_VOID_POINTER> p = fresh.alloca(8);
    EXPECT_EQ(p->byte_count(), 8);
  }
}

TEST(AllocaFactory, EachFactoryOwnsItsOwnBlocks) {
  NX_ALLOCA_FACTORY outer;
  Ref<NX_VOID_POINTER> kept = outer.alloca(16);
  std::memset(kept->c_pointer(), 0x11, 16);
  {
    NX_ALLOCA_FACTORY inner;
    inner.alloca(16);
    inner.alloca(1000);
  }
  // The inner factory's blocks went with it; the outer one's is still usable.
  EXPECT_EQ(outer.block_count(), 1u);
  EXPECT_EQ(static_cast<unsigned char*>(kept->c_pointer())[15], 0x11);
}

}  // namespace
}  // namespace cadenza::interop
