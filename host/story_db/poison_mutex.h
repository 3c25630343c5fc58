// A mutex that owns the value it guards and becomes "poisoned" for good when an exception
// leaves a scope that held it (the holder failed abnormally, so the value may be half-changed).
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace wold_db {

inline constexpr const char* kPoisonedLockError = "poisoned lock: another task failed inside";

template <class T>
class PoisonMutex {
 public:
  template <class... Args>
  explicit PoisonMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Holds the lock. Destroyed while an exception unwinds past it, it poisons its mutex.
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;

    ~Guard() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) {
        owner_->poisoned_.store(true, std::memory_order_release);
      }
    }

    T& operator*() const noexcept { return owner_->value_; }
    T* operator->() const noexcept { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    Guard(PoisonMutex& owner, std::unique_lock<std::mutex> lock)
        : owner_(&owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the lock. nullopt (and the lock let go again) when the mutex is poisoned.
  std::optional<Guard> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (poisoned_.load(std::memory_order_acquire)) return std::nullopt;
    return Guard(*this, std::move(lock));
  }

  bool is_poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace wold_db
