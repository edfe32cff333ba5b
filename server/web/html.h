#pragma once

#include <string>
#include <string_view>

namespace quillfern::server {

std::string escapeHtml(std::string_view text);
// A whole page in `language` (a BCP 47 tag): the common head (no script, inline style only)
// around `body`.
std::string htmlPage(std::string_view language, std::string_view title, std::string_view siteName,
                     std::string_view body);

}  // namespace quillfern::server
