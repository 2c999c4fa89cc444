#include "engine/wave_resamplers.h"

namespace cadenza::engine {

WaveResamplers& WaveResamplers::instance() {
  static WaveResamplers* table = new WaveResamplers;  // kept for the run, as the module cells are
  return *table;
}

void WaveResamplers::add(const void* stream, WaveResampling resampling) {
  std::lock_guard lock(mutex_);
  outputs_[stream] = std::move(resampling);
  count_.store(static_cast<int32_t>(outputs_.size()), std::memory_order_release);
}

void WaveResamplers::remove(const void* stream) {
  WaveResampling gone;  // freed after the lock
  std::lock_guard lock(mutex_);
  auto found = outputs_.find(stream);
  if (found == outputs_.end()) return;
  gone = std::move(found->second);
  outputs_.erase(found);
  count_.store(static_cast<int32_t>(outputs_.size()), std::memory_order_release);
}

WaveResampling* WaveResamplers::find(const void* stream) {
  if (count_.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard lock(mutex_);
  auto found = outputs_.find(stream);
  return found == outputs_.end() ? nullptr : &found->second;
}

}  // namespace cadenza::engine
