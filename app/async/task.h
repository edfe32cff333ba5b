#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace quillfern {

template <typename T>
class Task;

namespace detail {

// Resumes whoever awaited the finished coroutine, by symmetric transfer so that long chains of
// awaits that finish at once do not grow the stack.
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) noexcept {
        if (auto next = finished.promise().continuation) {
            return next;
        }
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
    void rethrowIfFailed() const {
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;

    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T take() {
        rethrowIfFailed();
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
    void take() const { rethrowIfFailed(); }
};

}  // namespace detail

// A lazy coroutine: nothing runs until it is awaited (or handed to `spawn`). Awaiting it gives
// its result or rethrows the exception it ended with. A Task owns its coroutine frame.
//
// The co_await rule: never build a value inside a co_await expression that a coroutine awaits,
// as in `co_await dialogs.ask(DialogRequest{...})` or `co_await backgroundCall(lambda)`. GCC 12
// destroys such temporaries twice (aggregates and std::function among them). Name the value
// first and move it in: `DialogRequest request{...}; co_await dialogs.ask(std::move(request));`.
template <typename T = void>
class [[nodiscard]] Task {
  public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            _handle = std::exchange(other._handle, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { destroy(); }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        _handle.promise().continuation = awaiting;
        return _handle;
    }
    T await_resume() { return _handle.promise().take(); }

  private:
    friend promise_type;
    explicit Task(Handle handle) : _handle(handle) {}
    void destroy() {
        if (_handle) {
            std::exchange(_handle, nullptr).destroy();
        }
    }

    Handle _handle;
};

namespace detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

}  // namespace detail

}  // namespace quillfern
