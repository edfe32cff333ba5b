#pragma once

#include <map>
#include <string>
#include <vector>

namespace quillfern::server {

// The account pages' words in one of the browser's eleven languages (web/page_texts.json, built
// into the program). Words that the browser's own screens show too are under the browser's
// catalogue keys ("ui_…") and read the same, so a link named "Manage account" in the browser
// opens a page that says "Manage account".
class PageTexts {
  public:
    // en, de, es, fr, it, ja, ko, pt-BR, ru, zh-CN, zh-TW.
    static const std::vector<std::string>& languages();

    explicit PageTexts(const std::string& language);

    const std::string& language() const { return _language; }
    // The text of `key`; English where the language lacks it.
    const std::string& operator()(const std::string& key) const;
    // The text of `key` with each "{name}" replaced by its value (given as it is: escape first).
    std::string operator()(const std::string& key,
                           const std::map<std::string, std::string>& values) const;

  private:
    std::string _language;
};

}  // namespace quillfern::server
