#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillfern::server {

// A queue with one line per client address, served in turn: whatever one address has queued,
// another address's item is at most one turn away. Thread-safe.
template <typename T>
class RoundRobinQueue {
  public:
    void push(const std::string& address, T item) {
        const std::lock_guard lock(_mutex);
        auto& line = _lines[address];
        if (line.empty()) {
            _turns.push_back(address);
        }
        line.push_back(std::move(item));
    }

    // The first item of the address whose turn it is; none when nothing waits.
    std::optional<T> pop() {
        const std::lock_guard lock(_mutex);
        if (_turns.empty()) {
            return std::nullopt;
        }
        const std::string address = std::move(_turns.front());
        _turns.pop_front();
        auto line = _lines.find(address);
        T item = std::move(line->second.front());
        line->second.pop_front();
        if (line->second.empty()) {
            _lines.erase(line);
        } else {
            _turns.push_back(address);
        }
        return item;
    }

  private:
    std::mutex _mutex;
    std::map<std::string, std::deque<T>> _lines;
    std::deque<std::string> _turns;  // the addresses with items waiting, next first
};

}  // namespace quillfern::server
