/*
 * Turns a POSIX locale name into a lower-case language and an upper-case region, and maps
 * deprecated codes to preferred ones through two fixed lookup tables. current() applies this to
 * GLib's first language name. Codes missing from the tables pass through unchanged.
 */
#include "platform/system_locale.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace quillfern {
namespace {

// Deprecated language subtags and their preferred values, from the IANA language subtag
// registry (the two-letter and the macrolanguage-encompassed three-letter ones a locale name
// can carry).
const std::map<std::string, std::string, std::less<>> kPreferredLanguages = {
    {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
    {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
    {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"},
    {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"},
    {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
    {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
    {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"},
    {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"},
    {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"},
    {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
    {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"},
    {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"},
    {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
};

// Deprecated region subtags with a single preferred value in the same registry.
const std::map<std::string, std::string, std::less<>> kPreferredRegions = {
    {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
};

// Each byte goes through unsigned char because passing a negative char to tolower is undefined;
// raised does the same with toupper.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string raised(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Returns the table's value, or the code unchanged when the table has no entry: "ZR" gives "CD",
// while "FR" stays "FR" and an empty region stays empty.
std::string preferred(const std::map<std::string, std::string, std::less<>>& table,
                      std::string code) {
    const auto found = table.find(code);
    return found != table.end() ? found->second : code;
}

}  // namespace

// Trace: "sr_RS.UTF-8@latin" is cut to "sr_RS", giving language "sr" and region "RS". "de" has no
// '_', so the whole name is the language and the region is empty. "in_ID" gives "id" and "ID".
SystemLocale SystemLocale::fromPosix(std::string_view name) {
    // The codeset and the modifier (a script such as "@latin") do not take part.
    name = name.substr(0, name.find_first_of(".@"));
    const auto separator = name.find('_');
    const auto language = lowered(name.substr(0, separator));
    // "C.UTF-8" is cut to "C" and lowered to "c"; an empty name or one such as "_US" leaves the
    // language empty; each of these becomes English.
    if (language.empty() || language == "c" || language == "posix") {
        return {"en", ""};
    }
    // A name ending in '_', such as "en_", also gives an empty region.
    const auto region =
        separator == std::string_view::npos ? std::string() : raised(name.substr(separator + 1));
    return {preferred(kPreferredLanguages, language), preferred(kPreferredRegions, region)};
}

// GLib puts the most preferred name first in this list.
SystemLocale SystemLocale::current() {
    return fromPosix(g_get_language_names()[0]);
}

}  // namespace quillfern
