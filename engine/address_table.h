#pragma once
// What the engine keeps beside a native record of its own, found by the record's address: a
// record gets its entry when it is made and loses it when it is freed. SDL's thread reads
// entries while the GUI thread may add others, so the table takes a lock, but only while it
// holds any entry: records that need none cost no lock per audio buffer.

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace cadenza::engine {

template <class Entry>
class AddressTable {
 public:
  void add(const void* record, Entry entry) {
    std::lock_guard lock(mutex_);
    entries_[record] = std::move(entry);
    count_.store(static_cast<int32_t>(entries_.size()), std::memory_order_release);
  }

  void remove(const void* record) {
    Entry gone;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    auto found = entries_.find(record);
    if (found == entries_.end()) return;
    gone = std::move(found->second);
    entries_.erase(found);
    count_.store(static_cast<int32_t>(entries_.size()), std::memory_order_release);
  }

  // The record's entry, or null. It stays valid until the record's entry is removed.
  Entry* find(const void* record) {
    if (count_.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard lock(mutex_);
    auto found = entries_.find(record);
    return found == entries_.end() ? nullptr : &found->second;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, Entry> entries_;
  std::atomic<int32_t> count_{0};
};

}  // namespace cadenza::engine
