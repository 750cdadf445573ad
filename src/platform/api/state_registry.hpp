#pragma once
// Application state registered by type, shared with handlers and commands.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vq::platform {

class StateRegistry {
 public:
  // Adds `value` under its type unless a value of that type is registered
  // already; then the registered one stays, `value` is dropped and the answer
  // is false.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vq::platform
