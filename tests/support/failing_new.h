#pragma once
// Failures of the global operator new on demand. A test binary that links the
// cadenza_failing_new library has its operator new replaced: an armed failure makes one
// later call raise std::bad_alloc.

namespace cadenza::test_support {

// The operator new call after the next `skipped` ones raises std::bad_alloc.
void fail_new_after(int skipped);
// Whether an armed failure has not happened yet.
bool new_failure_pending();

}  // namespace cadenza::test_support
