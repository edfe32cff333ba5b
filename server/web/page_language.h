#pragma once

#include <string>
#include <string_view>

namespace quillfern::server {

// The language of an account page. The browser links to "/en/", "/ja/" or "/zh/" only: every
// interface language but Japanese and Chinese goes to "/en/", and both Chinese scripts to
// "/zh/". So the path names the family, and the visitor's Accept-Language (which the browser's
// engine writes from the same desktop language) picks the language in it: German under "/en/",
// Traditional Chinese under "/zh/". Gives one of PageTexts::languages().
std::string pageLanguage(std::string_view pathLanguage, const std::string* acceptLanguage);

}  // namespace quillfern::server
