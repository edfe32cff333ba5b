/*
 * Looks up the account pages' words in a JSON catalogue compiled into the program, keyed first by
 * language and then by text key. The catalogue is parsed once on first use and kept for the rest
 * of the program. Because of that, the references returned by the lookup stay valid, and each
 * PageTexts only records which language it reads.
 */
#include "web/page_texts.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quillfern::server {

extern const char* const pageTextsJson;  // generated from web/page_texts.json

namespace {

using Catalogue = std::map<std::string, std::map<std::string, std::string>>;

const Catalogue& catalogue() {
    // The function-local static is initialised once even with concurrent callers. Parsing throws
    // if the text is not an object of objects of strings.
    static const Catalogue texts = nlohmann::json::parse(pageTextsJson).get<Catalogue>();
    return texts;
}

}  // namespace

const std::vector<std::string>& PageTexts::languages() {
    static const std::vector<std::string> codes{"en", "de",    "es", "fr",    "it",   "ja",
                                                "ko", "pt-BR", "ru", "zh-CN", "zh-TW"};
    return codes;
}

PageTexts::PageTexts(const std::string& language)
    : _language(catalogue().contains(language) ? language : "en") {}

const std::string& PageTexts::operator()(const std::string& key) const {
    const auto& own = catalogue().at(_language);
    if (const auto found = own.find(key); found != own.end()) {
        return found->second;
    }
    const auto& english = catalogue().at("en");
    if (const auto found = english.find(key); found != english.end()) {
        return found->second;
    }
    // A key missing from English too is a programming error, not a visitor's.
    throw std::logic_error("no page text " + key);
}

std::string PageTexts::operator()(const std::string& key,
                                  const std::map<std::string, std::string>& values) const {
    std::string text = (*this)(key);
    // Names are taken in the map's alphabetical order, and only the first occurrence of each
    // placeholder is replaced. Placeholders that have no value stay as written.
    for (const auto& [name, value] : values) {
        const std::string placeholder = "{" + name + "}";
        if (const auto at = text.find(placeholder); at != std::string::npos) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

}  // namespace quillfern::server
