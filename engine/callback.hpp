/*
 * Erases a callable's type without the heap: the converting constructor builds it in storage_ and
 * points ops_ at a static table of functions for that type, which calls, moves and destruction go
 * through. ops_ is null exactly when storage_ holds no live object; takeFrom and reset keep the
 * two in step.
 */
#pragma once
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

// A move-only callable stored inside the object itself, so making, moving and calling one
// never touches the heap. A callable larger than `Capacity` bytes does not compile: capture
// handles and references, not containers.
template <typename Signature, std::size_t Capacity = 64>
class Callback;

template <typename R, typename... Args, std::size_t Capacity>
class Callback<R(Args...), Capacity> {
public:
    Callback() noexcept = default;
    Callback(std::nullptr_t) noexcept {}

    // Without the first condition, a non-const Callback lvalue would choose this template over the
    // deleted copy constructor.
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, Callback> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    Callback(F&& f) {
        using T = std::decay_t<F>;
        // At the default 64 bytes, a lambda holding eight 8-byte pointers fits and one holding
        // nine (72) is refused.
        static_assert(sizeof(T) <= Capacity, "the callable's captures do not fit in a Callback");
        static_assert(alignof(T) <= alignof(std::max_align_t));
        static_assert(std::is_nothrow_move_constructible_v<T>);
        ::new (static_cast<void*>(storage_)) T(std::forward<F>(f));
        ops_ = &kOps<T>;
    }

    Callback(Callback&& other) noexcept { takeFrom(other); }
    Callback& operator=(Callback&& other) noexcept {
        if (this != &other) {
            // The old callable must end before takeFrom builds the new one in the same bytes.
            reset();
            takeFrom(other);
        }
        return *this;
    }
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;
    ~Callback() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }

    // Calling an empty callback is a programming error, as with std::function.
    R operator()(Args... args) { return ops_->invoke(storage_, std::forward<Args>(args)...); }

private:
    struct Ops {
        R (*invoke)(void* self, Args&&... args);
        void (*moveTo)(void* from, void* to) noexcept;
        void (*destroy)(void* self) noexcept;
    };
    template <typename T>
    static constexpr Ops kOps{
        [](void* self, Args&&... args) -> R { return std::invoke(*static_cast<T*>(self), std::forward<Args>(args)...); },
        [](void* from, void* to) noexcept {
            ::new (to) T(std::move(*static_cast<T*>(from)));
            static_cast<T*>(from)->~T();
        },
        [](void* self) noexcept { static_cast<T*>(self)->~T(); }};

    void takeFrom(Callback& other) noexcept {
        if (!other.ops_) return;
        other.ops_->moveTo(other.storage_, storage_);
        // moveTo has already destroyed the source's object, so clearing its ops_ keeps its
        // destructor from doing so again.
        ops_ = std::exchange(other.ops_, nullptr);
    }
    void reset() noexcept {
        // ops_ is cleared first, so a callable whose destructor reaches back here finds the
        // Callback empty.
        if (ops_) std::exchange(ops_, nullptr)->destroy(storage_);
    }

    alignas(std::max_align_t) std::byte storage_[Capacity];
    const Ops* ops_ = nullptr;
};

}  // namespace engine
