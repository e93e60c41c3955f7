#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace lyrnox::terminal {

// A mutex guarding a value, marked broken when a holder leaves its scope by an exception:
// what it guards may then be half-changed, and it is not handed out again.
template <class T>
class BreakableLock {
  public:
    BreakableLock() = default;
    explicit BreakableLock(T value) : value_(std::move(value)) {}

    class Guard {
      public:
        explicit Guard(BreakableLock& owner)
            : owner_(&owner), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ == nullptr)
                return;
            if (std::uncaught_exceptions() > exceptions_)
                owner_->broken_ = true;
            owner_->mutex_.unlock();
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

      private:
        BreakableLock* owner_;
        int exceptions_;
    };

    // Takes the lock: the guard, or nothing (the lock released again) when it is broken.
    std::optional<Guard> lock() {
        mutex_.lock();
        if (broken_) {
            mutex_.unlock();
            return std::nullopt;
        }
        return std::optional<Guard>(std::in_place, *this);
    }

  private:
    std::mutex mutex_;
    bool broken_ = false;  // guarded by mutex_
    T value_;
};

}  // namespace lyrnox::terminal
