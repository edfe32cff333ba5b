#pragma once

#include <string>
#include <string_view>

namespace quillfern {

// Turns whatever was typed into the address field into one web address: a typed http(s)
// address in normal form, a bare domain made into an https address, or a web search with the
// engine named by `searchEngine` ("Bing" exactly selects Bing, anything else Google). Gives
// "" when there is nothing to open. Never throws, whatever the bytes.
std::string resolveAddress(std::string_view text, std::string_view searchEngine);

// What `resolveAddress` gives, and whether that is a web search rather than an address.
struct ResolvedAddress {
    std::string address;
    bool isSearch = false;
};
ResolvedAddress resolveTypedText(std::string_view text, std::string_view searchEngine);

// A search query's text as sent after "q=": unreserved ASCII kept, spaces as "+", every other
// UTF-8 byte as "%XX" in upper-case hexadecimal.
std::string encodeSearchQuery(std::string_view text);

}  // namespace quillfern
