#include "tools/translate_page.h"

#include <array>
#include <cstdio>

namespace quillfern {

namespace {

// Only the first two letters of the language code matter ("zh-TW" counts as Chinese).
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Percent-encodes all but the characters a URI component may carry as they are, so that "&",
// "#" and "?" in the page's address stay inside the "u" value.
std::string encodeUriComponent(std::string_view text) {
    constexpr std::string_view kKept = "-_.!~*'()";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bool alphanumeric = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9');
        if (alphanumeric || kKept.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            std::array<char, 4> hex{};
            std::snprintf(hex.data(), hex.size(), "%%%02X", byte);
            encoded += hex.data();
        }
    }
    return encoded;
}

}  // namespace

std::string translationTarget(std::string_view language) {
    if (startsWith(language, "zh")) {
        return "zh-CN";
    }
    if (startsWith(language, "ja")) {
        return "ja";
    }
    return "en";
}

std::string translationConfirmation(std::string_view language) {
    if (startsWith(language, "zh")) {
        return "将通过 Google 翻译打开此网页，网页地址会发送给 Google。此功能需要联网。";
    }
    if (startsWith(language, "ja")) {
        return "Google 翻訳でこのページを開きます。ページの URL は Google に送信されます。"
               "インターネット接続が必要です。";
    }
    return "This opens Google Translate and shares this page URL with Google. Translation "
           "requires an internet connection.";
}

std::string translationAddress(std::string_view target, std::string_view pageUrl) {
    return std::string("https://") + QUILLFERN_TRANSLATE_HOST +
           "/translate?sl=auto&tl=" + std::string(target) + "&u=" + encodeUriComponent(pageUrl);
}

Task<void> translate(BrowserHomeState& state, Dialogs& dialogs) {
    if (state.tab().url.empty() || state.tab().isPrivate) {
        co_return;
    }
    // Named first: see the co_await rule in async/task.h.
    DialogRequest request{.title = state.t("ui_translate_page"),
                          .body = translationConfirmation(state.environment().language),
                          .plainButton = state.t("ui_cancel"),
                          .filledButton = state.t("ui_open")};
    auto answer = co_await dialogs.ask(std::move(request));
    if (!answer || answer->button != DialogButton::filled) {
        co_return;
    }
    // Language and tab as they are now: either may have changed while the dialog was open.
    std::string target = translationTarget(state.environment().language);
    std::string address = translationAddress(target, state.tab().url);
    co_await state.navigate(std::move(address));
}

}  // namespace quillfern
