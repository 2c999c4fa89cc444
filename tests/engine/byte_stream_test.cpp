// Calls through a byte stream's entries with the routine objects and argument tuples that
// each thread keeps for the stream it used last: entries that are the system's own
// closures and keep what they are given, entries that change, and entries that run back
// into the byte-stream calls.

#include "engine/byte_stream.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "interop/nx_routine.h"
#include "interop/nx_void_pointer.h"
#include "tests/support/failing_new.h"
#include "tests/support/memory_stream.h"

namespace cadenza::engine {
namespace {

using interop::NX_POINTER;
using interop::NX_ROUTINE;
using runtime::Routine;
using runtime::RoutineKind;
using runtime::Tuple;
using runtime::Value;

// An SDL_RWops record of SDL's own allocation, with no entries until a test sets them.
struct Stream {
  std::unique_ptr<SDL_RWops, decltype(&SDL_FreeRW)> rw{SDL_AllocRW(), &SDL_FreeRW};
  Ref<RwopsPtr> pointer() const { return interop::pointer_from<RwopsPtr>(rw.get()); }
};

// A closure that takes the argument tuple of its byte-stream call itself: its operand types
// are those of that tuple.
Ref<NX_ROUTINE> entry_over(const std::vector<const runtime::TypeInfo*>& operands, Routine::Body body) {
  auto p = runtime::make_ref<NX_ROUTINE>();
  p->make(runtime::make_ref<Routine>(RoutineKind::function, runtime::tuple_type(operands), &runtime::type_of<int32_t>(),
                                     std::move(body)));
  return p;
}

Ref<NX_ROUTINE> seek_entry(Routine::Body body) {
  const auto& integer = runtime::type_of<int32_t>();
  return entry_over({&NX_POINTER::static_type(), &integer, &integer}, std::move(body));
}

Ref<NX_ROUTINE> read_entry(Routine::Body body) {
  const auto& integer = runtime::type_of<int32_t>();
  return entry_over({&NX_POINTER::static_type(), &NX_POINTER::static_type(), &integer, &integer}, std::move(body));
}

template <class Entry>
Entry entry_address(const Ref<NX_ROUTINE>& closure) {
  return reinterpret_cast<Entry>(closure->c_pointer());
}

void set_seek(Stream& s, const Ref<NX_ROUTINE>& closure) { s.rw->seek = entry_address<decltype(s.rw->seek)>(closure); }

void set_read(Stream& s, const Ref<NX_ROUTINE>& closure) { s.rw->read = entry_address<decltype(s.rw->read)>(closure); }

// Runs `call` with the next operator new failing: true when it made no object on the heap.
bool makes_no_object(const std::function<void()>& call) {
  test_support::fail_new_after(0);
  try {
    call();
  } catch (const std::bad_alloc&) {
  }
  if (!test_support::new_failure_pending()) return false;
  try {
    (void)std::string(64, 'x');  // uses up the failure that the call left armed
  } catch (const std::bad_alloc&) {
  }
  return true;
}

// An entry that keeps the tuple of its call keeps what that call passed: the next call
// fills a new tuple, and the read leaves the kept one its buffer.
TEST(ByteStream, AnEntryKeepsTheArgumentsOfItsOwnCall) {
  Stream s;
  std::vector<Ref<Tuple>> seeks, reads;
  set_seek(s, seek_entry([&seeks](Tuple& t) {
             seeks.push_back(runtime::ref_from_this(&t));
             return Value::of(t.item(2).as<int32_t>());
           }));
  set_read(s, read_entry([&reads](Tuple& t) {
             reads.push_back(runtime::ref_from_this(&t));
             return Value::of(t.item(4).as<int32_t>());
           }));
  const auto rw = s.pointer();
  EXPECT_EQ(stream_seek(rw, 10, seek_from_start), 10);
  EXPECT_EQ(stream_seek(rw, 20, seek_from_current), 20);
  unsigned char first[4], second[8];
  EXPECT_EQ(stream_read(rw, interop::pointer_from<interop::NX_VOID_POINTER>(first), 1, 4), 4);
  EXPECT_EQ(stream_read(rw, interop::pointer_from<interop::NX_VOID_POINTER>(second), 1, 8), 8);

  ASSERT_EQ(seeks.size(), 2u);
  EXPECT_EQ(seeks[0]->item(2).as<int32_t>(), 10);
  EXPECT_EQ(seeks[0]->item(3).as<int32_t>(), seek_from_start);
  EXPECT_EQ(seeks[1]->item(2).as<int32_t>(), 20);
  ASSERT_EQ(reads.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto stream = runtime::ref_cast<NX_POINTER>(reads[i]->item(1).reference);
    auto buffer = runtime::ref_cast<NX_POINTER>(reads[i]->item(2).reference);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(stream->c_pointer(), s.rw.get());
    EXPECT_EQ(buffer->c_pointer(), i == 0 ? static_cast<void*>(first) : static_cast<void*>(second));
    EXPECT_EQ(reads[i]->item(4).as<int32_t>(), i == 0 ? 4 : 8);
  }
}

// A stream record at the same address whose seek or read entry alone has changed is called
// through the new entry.
TEST(ByteStream, AChangedEntryOfTheSameStreamIsTheOneCalled) {
  const auto answering = [](int32_t answer) { return [answer](Tuple&) { return Value::of(answer); }; };
  const auto seek_a = seek_entry(answering(100)), seek_b = seek_entry(answering(200));
  const auto read_a = read_entry(answering(1)), read_b = read_entry(answering(2));
  Stream s;
  const auto rw = s.pointer();
  unsigned char buffer[4];
  const auto into = interop::pointer_from<interop::NX_VOID_POINTER>(buffer);
  const struct {
    const char* what;
    const Ref<NX_ROUTINE>& seek;
    const Ref<NX_ROUTINE>& read;
    int32_t position, objects;
  } steps[] = {
      {"first entries", seek_a, read_a, 100, 1},
      {"seek changed", seek_b, read_a, 200, 1},
      {"read changed", seek_b, read_b, 200, 2},
      {"both back", seek_a, read_a, 100, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    set_seek(s, step.seek);
    set_read(s, step.read);
    EXPECT_EQ(stream_seek(rw, 0, seek_from_start), step.position);
    EXPECT_EQ(stream_read(rw, into, 1, 4), step.objects);
  }
}

// An entry that seeks another stream, a memory stream, while its own call is under way:
// the other stream moves, and the first stream's kept calls stay in place, so its next
// seek makes no new object.
TEST(ByteStream, AnEntryThatCallsIntoAnotherStreamLeavesTheKeptCallsInPlace) {
  test_support::MemoryStream other(std::string(16, 'm'));
  const auto other_rw = other.pointer();
  int runs = 0;
  int32_t nested = -1;
  Stream s;
  set_seek(s, seek_entry([&](Tuple& t) {
             if (++runs == 1) nested = stream_seek(other_rw, 5, seek_from_start);
             return Value::of(t.item(2).as<int32_t>());
           }));
  const auto rw = s.pointer();
  EXPECT_EQ(stream_seek(rw, 3, seek_from_start), 3);
  EXPECT_EQ(nested, 5);
  EXPECT_EQ(other.position(), 5);

  int32_t position = -1;
  EXPECT_TRUE(makes_no_object([&] { position = stream_seek(rw, 7, seek_from_start); }));
  EXPECT_EQ(position, 7);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace cadenza::engine
