#pragma once
// Thread bookkeeping: native threads that call into the system are registered on their
// first call, and threads mark the stretches they spend blocked in native code.

#include <cstdint>

namespace cadenza::runtime {

// Registers the calling thread on its first call; later calls do nothing. Answers whether
// this call registered it.
bool attach_current_thread() noexcept;
// The same for a thread that enters the system from native code: registered on its first
// call, it is in native mode from then on outside its calls into the system.
bool attach_native_thread() noexcept;
bool is_current_thread_attached() noexcept;
// Threads registered since the process started; the main thread counts as registered.
int32_t attached_thread_count() noexcept;

bool is_in_native_mode() noexcept;

// Marks the calling thread as running native code for the scope's lifetime.
class NativeModeScope {
 public:
  NativeModeScope() noexcept;
  ~NativeModeScope();
  NativeModeScope(const NativeModeScope&) = delete;
  NativeModeScope& operator=(const NativeModeScope&) = delete;

 private:
  bool was_native_;
};

// Marks the calling thread as running the system's code for the scope's lifetime (the
// inverse, used by native callbacks that enter the system).
class ManagedModeScope {
 public:
  ManagedModeScope() noexcept;
  ~ManagedModeScope();
  ManagedModeScope(const ManagedModeScope&) = delete;
  ManagedModeScope& operator=(const ManagedModeScope&) = delete;

 private:
  bool was_native_;
};

}  // namespace cadenza::runtime
