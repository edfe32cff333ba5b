#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quillfern::server {

// `serve`: runs the service until SIGTERM or SIGINT; with --check only tests the configuration.
int serveCommand(const std::vector<std::string>& arguments);
// `user add NAME`, `user otp NAME [--off]`, `user delete NAME`.
int userCommand(const std::vector<std::string>& arguments, std::istream& input);

}  // namespace quillfern::server
