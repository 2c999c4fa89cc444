#pragma once
// Checks shared by the test suites.

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/exceptions.h"

namespace cadenza::test_support {

// Runs `call` and checks that it raises the general exception with exactly `message`
// (not the null-reference exception, and not nothing).
inline void expect_refused(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "nothing raised; expected \"" << message << "\"";
  } catch (const runtime::NullReferenceException&) {
    ADD_FAILURE() << "null-reference exception raised; expected \"" << message << "\"";
  } catch (const runtime::Exception& e) {
    EXPECT_EQ(e.message(), message);
  }
}

// The address `bytes` after p, in 32-bit address arithmetic.
inline void* offset_address(void* p, int32_t bytes) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(bytes));
}

// The allocator's size of a block: exact under AddressSanitizer, which reports the size
// asked for; at least the size asked for otherwise.
inline void expect_block_size(const void* block, std::size_t size) {
#ifdef __SANITIZE_ADDRESS__
  EXPECT_EQ(malloc_usable_size(const_cast<void*>(block)), size);
#else
  EXPECT_GE(malloc_usable_size(const_cast<void*>(block)), size);
#endif
}

}  // namespace cadenza::test_support
