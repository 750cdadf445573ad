#include "platform/gtk/main_thread.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <glib.h>

namespace vq::platform::gtk {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool open = false;
  bool scheduled = false;
};

// Lives for the whole process: sources already attached may still fire.
Queue& queue() {
  static Queue* instance = new Queue;
  return *instance;
}

std::atomic<std::thread::id> main_thread_id{};

gboolean drain(gpointer) {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue().mutex);
    queue().scheduled = false;
    batch.swap(queue().tasks);
  }
  for (auto& task : batch) task();
  return G_SOURCE_REMOVE;
}

}  // namespace

void start_main_thread_queue() {
  main_thread_id.store(std::this_thread::get_id());
  std::lock_guard lock(queue().mutex);
  queue().open = true;
}

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

bool post_to_main_thread(std::function<void()> task) {
  {
    std::lock_guard lock(queue().mutex);
    if (!queue().open) return false;
    queue().tasks.push_back(std::move(task));
    if (queue().scheduled) return true;
    queue().scheduled = true;
  }
  // An idle source rather than g_main_context_invoke: that one would run
  // the task at once when called on the main thread, ahead of its turn.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &drain, nullptr, nullptr);
  g_source_attach(source, nullptr);
  g_source_unref(source);
  return true;
}

void close_main_thread_queue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue().mutex);
    queue().open = false;
    dropped.swap(queue().tasks);
  }
  // Destroyed outside the lock: a dropped task's destructor may post.
}

}  // namespace vq::platform::gtk
