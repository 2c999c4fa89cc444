#include "gui/idle_queue.h"

#include <gtk/gtk.h>

#include "gui/gtk_native.h"

namespace cadenza::gui {

IdleQueue::~IdleQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    dropped.swap(pending_);
  }
  // `dropped` goes here, outside the lock: its actions may hold objects with destructors of
  // their own.
}

void IdleQueue::add(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(action));
  // One idle source serves every action queued before it runs. g_idle_add is safe from any
  // thread and wakes the GUI thread's loop.
  if (source_ == 0) source_ = g_idle_add(&IdleQueue::run_pending, this);
}

int IdleQueue::run_pending(void* queue) {
  auto* self = static_cast<IdleQueue*>(queue);
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard lock(self->mutex_);
    ready.swap(self->pending_);
    self->source_ = 0;
  }
  // Run outside the lock: an action may queue another one, which then gets a new source.
  for (auto& action : ready) detail::run_guarded(action);
  return G_SOURCE_REMOVE;
}

}  // namespace cadenza::gui
