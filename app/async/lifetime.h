#pragma once

#include <memory>

namespace quillfern {

// Lets a continuation ask whether the object that started it still exists, without keeping
// that object alive: capture `watch()` instead of a bare `this`.
class LifetimeWatch {
public:
    explicit LifetimeWatch(std::weak_ptr<const void> token) : _token(std::move(token)) {}
    bool alive() const { return !_token.expired(); }

private:
    std::weak_ptr<const void> _token;
};

class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    LifetimeWatch watch() const { return LifetimeWatch(_token); }

private:
    std::shared_ptr<const void> _token = std::make_shared<int>(0);
};

}  // namespace quillfern
