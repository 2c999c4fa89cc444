/*
 * Keeps two flags per thread, attached and native, and a process-wide count of attached threads.
 * Attaching sets the first flag once and nothing here clears it, so the count only grows. The
 * scopes save the native flag on entry and put it back on exit, so they can nest.
 */
#include "runtime/threads.h"

#include <atomic>

namespace cadenza::runtime {

namespace {
std::atomic<int32_t> attached_count{0};

struct ThreadState {
  bool attached = false;
  bool native = false;
};
thread_local ThreadState state;

// The thread that starts the process is the runtime's own from the beginning.
const bool main_attached = [] {
  attach_current_thread();
  return true;
}();
}  // namespace

bool attach_current_thread() noexcept {
  if (state.attached) return false;
  state.attached = true;
  attached_count.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool attach_native_thread() noexcept {
  // A thread that is attached already keeps its mode: on the main thread this answers false and
  // leaves the native flag off.
  if (!attach_current_thread()) return false;
  state.native = true;
  return true;
}

bool is_current_thread_attached() noexcept { return state.attached; }
int32_t attached_thread_count() noexcept { return attached_count.load(std::memory_order_relaxed); }
bool is_in_native_mode() noexcept { return state.native; }

NativeModeScope::NativeModeScope() noexcept : was_native_(state.native) { state.native = true; }
NativeModeScope::~NativeModeScope() { state.native = was_native_; }
ManagedModeScope::ManagedModeScope() noexcept : was_native_(state.native) { state.native = false; }
ManagedModeScope::~ManagedModeScope() { state.native = was_native_; }

}  // namespace cadenza::runtime
