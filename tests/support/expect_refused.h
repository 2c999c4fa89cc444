#pragma once
// Checks shared by the test suites.

#include <gtest/gtest.h>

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

}  // namespace cadenza::test_support
