#pragma once
// Process-wide states, one value per type, alive until the process ends.
// A second registration of a type keeps the first value.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace velmar {

class StateRegistry {
 public:
  // Registers `value` unless a state of type T exists; returns the live one.
  template <class T>
  std::shared_ptr<T> manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = states_.try_emplace(std::type_index(typeid(T)), value);
    return std::static_pointer_cast<T>(it->second);
  }

  // The registered state of type T, or null.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace velmar
