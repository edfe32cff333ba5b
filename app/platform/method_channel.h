#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "async/task.h"

namespace quillfern {

// The other end answered a call with an error.
class MethodCallError : public std::runtime_error {
  public:
    MethodCallError(std::string code, const std::string& message)
        : std::runtime_error(code + ": " + message), _code(std::move(code)) {}
    const std::string& code() const { return _code; }

  private:
    std::string _code;
};

// Nobody listens on the other end of the channel.
class MissingMethodHandler : public std::runtime_error {
  public:
    explicit MissingMethodHandler(const std::string& channel)
        : std::runtime_error("no handler on channel " + channel) {}
};

struct MethodCall {
    std::string method;
    nlohmann::json arguments;
};

// Answers one call with a result, or throws MethodCallError.
using MethodCallHandler = std::function<Task<nlohmann::json>(MethodCall)>;

enum class ChannelSide { browser, host };

// Connects the browser's and the host's ends of named method channels within the process.
// Calls are delivered on a later turn of the main loop, never inside the caller's own step,
// and arguments and results are copied, as they would be across a process boundary.
class MethodMessenger {
  public:
    MethodMessenger() = default;
    MethodMessenger(const MethodMessenger&) = delete;
    MethodMessenger& operator=(const MethodMessenger&) = delete;

    void setHandler(const std::string& channel, ChannelSide side, MethodCallHandler handler);
    Task<nlohmann::json> send(std::string channel, ChannelSide from, MethodCall call);

  private:
    std::map<std::pair<std::string, ChannelSide>, MethodCallHandler> _handlers;
};

// One end of a named channel.
class MethodChannel {
  public:
    MethodChannel(MethodMessenger& messenger, std::string name, ChannelSide side)
        : _messenger(messenger), _name(std::move(name)), _side(side) {}
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;
    // Stops answering calls: a handler must not outlive the object it calls into.
    ~MethodChannel() { _messenger.setHandler(_name, _side, nullptr); }

    const std::string& name() const { return _name; }
    // Handles calls from the other end; an empty handler stops listening.
    void setMethodCallHandler(MethodCallHandler handler) {
        _messenger.setHandler(_name, _side, std::move(handler));
    }
    // Throws MissingMethodHandler when the other end does not listen, MethodCallError when it
    // answers with an error.
    Task<nlohmann::json> invokeMethod(std::string method, nlohmann::json arguments = nullptr) {
        return _messenger.send(_name, _side, MethodCall{std::move(method), std::move(arguments)});
    }

  private:
    MethodMessenger& _messenger;
    std::string _name;
    ChannelSide _side;
};

}  // namespace quillfern
