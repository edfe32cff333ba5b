#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillfern::server {

// Thrown for a command line that cannot work; the message says what to change.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "--name value" options, "--flag" switches and the words before them.
class CommandLine {
  public:
    // `flags`: the options that take no value.
    CommandLine(const std::vector<std::string>& arguments, const std::vector<std::string>& flags);

    const std::vector<std::string>& words() const { return _words; }
    std::string value(const std::string& name) const;  // empty when absent
    bool has(const std::string& name) const;
    // Refuses every option not in `known`.
    void allowOnly(const std::vector<std::string>& known) const;

  private:
    std::vector<std::string> _words;
    std::map<std::string, std::string> _options;
};

struct ListenAddress {
    std::string host;
    int port = 0;
};

ListenAddress parseListenAddress(const std::string& text);
// An https origin: scheme, host and optional port, nothing else; written back in normal form.
std::string parseOrigin(const std::string& text);

}  // namespace quillfern::server
