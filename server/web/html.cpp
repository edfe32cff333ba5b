/*
 * Builds the HTML text of the server's pages. It holds an escaper that turns the five characters
 * with markup meaning into entities, and a page shell that wraps a finished body in a fixed head
 * with inline styles.
 */
#include "web/html.h"

namespace quillfern::server {

// Each of & < > " ' becomes an entity and every other byte is copied as is, so UTF-8 passes
// through unchanged. For example, a<b becomes a&lt;b. The reserve covers text that needs no
// escaping.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Language, title and site name are escaped here, but body goes in as it is, so callers must
// escape what they build into it. The title appears twice: in <title> followed by " - " and the
// site name, and as the h1.
std::string htmlPage(std::string_view language, std::string_view title, std::string_view siteName,
                     std::string_view body) {
    return "<!DOCTYPE html>\n<html lang=\"" + escapeHtml(language) +
           "\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           escapeHtml(title) + " - " + escapeHtml(siteName) +
           "</title><style>"
           "body{font-family:system-ui,sans-serif;max-width:40rem;margin:2rem auto;padding:0 1rem;"
           "line-height:1.5}label{display:block;margin:.6rem 0 .2rem}input{font:inherit;"
           "padding:.3rem;width:100%;box-sizing:border-box}button{font:inherit;margin-top:.8rem;"
           "padding:.3rem 1rem}section{border-top:1px solid #8884;margin-top:1.5rem}"
           ".error{color:#b00020}.notice{color:#1b5e20}table{border-collapse:collapse}"
           "td,th{padding:.2rem .6rem;text-align:left}code{word-break:break-all}"
           "</style></head><body><main>\n<h1>" +
           escapeHtml(title) + "</h1>\n" + std::string(body) + "\n</main></body></html>\n";
}

}  // namespace quillfern::server
