/*
 * Checks assets/localizations.json against the interface code. The English texts must hold exactly
 * a fixed set of keys. Every language must have those same keys with non-empty string texts and a
 * code shaped like a system tag. Every key literal in the app sources must also be in the
 * catalogue. Each test rereads and reparses the file from the source tree through catalogue(), so
 * the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// QUILLFERN_SOURCE_DIR comes from the build as a compile definition, so the tests read the
// checked-in files, not copies beside the test binary.
const std::filesystem::path kSourceDir = QUILLFERN_SOURCE_DIR;

// Reads the whole file as raw bytes. A missing file gives an empty string, which the JSON parse
// then rejects with an exception, failing the test that asked for it.
std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

nlohmann::json catalogue() {
    return nlohmann::json::parse(readText(kSourceDir / "assets" / "localizations.json"));
}

// A sorted set makes key comparisons independent of the order the keys have in the file.
std::set<std::string> keysOf(const nlohmann::json& texts) {
    std::set<std::string> keys;
    for (const auto& [key, value] : texts.items()) {
        keys.insert(key);
    }
    return keys;
}

// Every text key the interface asks for.
const std::set<std::string> kInterfaceKeys = {
    "app_name",
    "ui_about",
    "ui_account_login",
    "ui_account_logout",
    "ui_account_management",
    "ui_account_name",
    "ui_account_service",
    "ui_ad_block_unavailable",
    "ui_add_bookmark",
    "ui_allow",
    "ui_appearance",
    "ui_back",
    "ui_block_ads_and_trackers",
    "ui_bookmark",
    "ui_bookmarks",
    "ui_bookmarks_sync",
    "ui_cancel",
    "ui_close",
    "ui_complete",
    "ui_core_without_account",
    "ui_current_device",
    "ui_dark",
    "ui_deny",
    "ui_desktop_site",
    "ui_devices",
    "ui_disk_full",
    "ui_download_blocked_in_private_tab",
    "ui_downloads",
    "ui_failed",
    "ui_find_in_page",
    "ui_forward",
    "ui_history",
    "ui_keyring_unavailable",
    "ui_language",
    "ui_last_sync",
    "ui_light",
    "ui_menu",
    "ui_mobile_site",
    "ui_new_private_tab",
    "ui_new_tab_2",
    "ui_not_enabled",
    "ui_ok",
    "ui_open",
    "ui_open_address",
    "ui_open_link_in_new_tab",
    "ui_page_failed",
    "ui_page_failed_connect",
    "ui_page_failed_host_lookup",
    "ui_page_failed_offline",
    "ui_page_failed_other",
    "ui_page_failed_restricted_port",
    "ui_page_failed_secure_connection",
    "ui_page_failed_timeout",
    "ui_password",
    "ui_personal_center",
    "ui_preferences_sync",
    "ui_private",
    "ui_profile_unavailable",
    "ui_quick_register",
    "ui_reader_mode",
    "ui_reader_mode_unavailable",
    "ui_reload",
    "ui_reset_zoom",
    "ui_save_download",
    "ui_save_pdf",
    "ui_search_engine",
    "ui_search_or_enter_url",
    "ui_search_with_bing",
    "ui_search_with_google",
    "ui_security_code_optional",
    "ui_settings",
    "ui_share",
    "ui_share_copy",
    "ui_share_open",
    "ui_share_open_with",
    "ui_share_send_by_email",
    "ui_share_show_in_folder",
    "ui_size_unknown",
    "ui_stored_data_damaged",
    "ui_suggestions",
    "ui_switch_to_tab",
    "ui_sync_exclusion",
    "ui_sync_now",
    "ui_system",
    "ui_tabs",
    "ui_translate_page",
    "ui_try_again",
    "ui_website_permission",
};

}  // namespace

// Two-way check: a key added to the interface must be added both to kInterfaceKeys and to the
// English texts, and an English text that nothing asks for fails too.
TEST(Catalogue, EnglishHoldsEveryInterfaceKeyAndNothingElse) {
    EXPECT_EQ(keysOf(catalogue().at("en")), kInterfaceKeys);
}

TEST(Catalogue, EveryLanguageHasExactlyTheEnglishKeysWithTextsThatAreNotEmpty) {
    const auto all = catalogue();
    const auto english = keysOf(all.at("en"));
    ASSERT_GE(all.size(), 11u);
    for (const auto& [language, texts] : all.items()) {
        // SCOPED_TRACE tags every failure below with the language. A failed ASSERT ends the whole
        // test, so the languages after the first one that is not an object go unchecked.
        SCOPED_TRACE(language);
        ASSERT_TRUE(texts.is_object());
        EXPECT_EQ(keysOf(texts), english);
        for (const auto& [key, text] : texts.items()) {
            EXPECT_TRUE(text.is_string() && !text.get<std::string>().empty()) << key;
        }
    }
}

TEST(Catalogue, LanguageCodesHaveTheFormOfASystemTag) {
    // Two or three lowercase letters, optionally a hyphen and two capitals: "pt-BR" and "zh-TW"
    // match, while "zh-Hant" or "EN" would fail.
    const std::regex tag("[a-z]{2,3}(-[A-Z]{2})?");
    const auto all = catalogue();
    for (const auto& [language, texts] : all.items()) {
        EXPECT_TRUE(std::regex_match(language, tag)) << language;
    }
}

// The sources name keys as literals: in calls of t("...") and in tables of keys. Any literal
// with the shape of a key, or passed to t, must be in the catalogue, or the interface would
// show the bare key.
TEST(Catalogue, EveryKeyTheSourcesNameIsInTheCatalogue) {
    const auto english = keysOf(catalogue().at("en"));
    // lookUp captures the quoted text right after t( when it holds no quote or backslash.
    // keyLiteral captures any quoted ui_ name or app_name anywhere. A key matched by both patterns
    // is checked and counted twice, which changes only the count.
    const std::regex lookUp(R"(\bt\(\s*"([^"\\]*)\")");
    const std::regex keyLiteral(R"x("(ui_[a-z0-9_]+|app_name)")x");
    int named = 0;
    // Walks every subdirectory of app recursively but reads only .cpp and .h files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceDir / "app")) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        const auto text = readText(entry.path());
        for (const auto* pattern : {&lookUp, &keyLiteral}) {
            for (std::sregex_iterator match(text.begin(), text.end(), *pattern), end; match != end;
                 ++match) {
                ++named;
                EXPECT_TRUE(english.contains((*match)[1].str()))
                    << (*match)[1] << " in " << entry.path().lexically_relative(kSourceDir);
            }
        }
    }
    // Guards against a vacuous pass: if the patterns stopped matching, every EXPECT above would be
    // skipped and the test would pass silently.
    EXPECT_GT(named, 0) << "the scan found no key at all: is the pattern still right?";
}
