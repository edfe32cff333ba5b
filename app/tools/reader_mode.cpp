#include "tools/reader_mode.h"

#include <nlohmann/json.hpp>

#include "model/utf16_text.h"

namespace quillfern {

namespace {

// Fewer UTF-16 code units than this after trimming: the page has no main text to read.
constexpr std::size_t kMinimumLength = 80;

// White space as the script engine's trim() knows it, in its ASCII and common Unicode forms. Not
// the address field's Unicode set (core/address_resolver.cpp): the reader's minimum length is
// measured on the text as the page's own script would trim it.
std::string trimmed(std::string_view text) {
    constexpr std::string_view kAsciiSpace = " \t\n\r\f\v";
    static const std::string_view kWideSpaces[] = {
        "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
        "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
        "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff"};
    auto cutFront = [&] {
        if (!text.empty() && kAsciiSpace.find(text.front()) != std::string_view::npos) {
            text.remove_prefix(1);
            return true;
        }
        for (auto space : kWideSpaces) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                return true;
            }
        }
        return false;
    };
    auto cutBack = [&] {
        if (!text.empty() && kAsciiSpace.find(text.back()) != std::string_view::npos) {
            text.remove_suffix(1);
            return true;
        }
        for (auto space : kWideSpaces) {
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                return true;
            }
        }
        return false;
    };
    while (cutFront()) {
    }
    while (cutBack()) {
    }
    return std::string(text);
}

}  // namespace

const std::string_view kReaderScript = R"js((() => {
  const root = document.querySelector('article,main') || document.body;
  return JSON.stringify({title: document.title, text: root ? root.innerText : ''});
})())js";

std::optional<std::string> readerTextFrom(const std::optional<std::string>& scriptValue) {
    // The script gives a JSON text as a string value; no value at all reads as "null".
    auto value = nlohmann::json::parse(scriptValue.value_or("null"), nullptr, false);
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    auto result = nlohmann::json::parse(text, nullptr, false);
    if (!result.is_object()) {
        return std::nullopt;
    }
    auto member = result.find("text");
    if (member != result.end() && !member->is_string()) {
        return std::nullopt;
    }
    std::string readable = trimmed(member == result.end() ? "" : member->get<std::string>());
    if (utf16Length(readable) < kMinimumLength) {
        return std::nullopt;
    }
    return readable;
}

Task<void> reader(BrowserHomeState& state, Notices& notices) {
    std::optional<std::string> value;
    if (std::shared_ptr<WebController> controller = state.webController) {
        try {
            std::string script(kReaderScript);
            value = co_await controller->runScript(std::move(script));
        } catch (const std::exception&) {
            // A page that failed the script has nothing to read: the same notice as below.
        }
    }
    auto text = readerTextFrom(value);
    if (!text) {
        notices.notice(state.t("ui_reader_mode_unavailable"));
        co_return;
    }
    state.update([&] { state.readerText = std::move(*text); });
}

}  // namespace quillfern
