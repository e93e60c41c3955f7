#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace lyrnox::app {

// Objects the application keeps for its whole life, found by their type (one per type).
class ManagedObjects {
  public:
    // Keeps the object; a second object of the same type is refused (returns false).
    template <class T>
    bool manage(std::shared_ptr<T> object) {
        return objects_.emplace(std::type_index(typeid(T)), std::move(object)).second;
    }

    // The object of type T, or null when none is managed.
    template <class T>
    T* try_get() const {
        auto found = objects_.find(std::type_index(typeid(T)));
        return found == objects_.end() ? nullptr : static_cast<T*>(found->second.get());
    }

  private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace lyrnox::app
