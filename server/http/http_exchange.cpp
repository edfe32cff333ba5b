/*
 * Turns urlencoded text into a std::map through libsoup's soup_form_decode, copying every key and
 * value out as std::string so the map outlives the unreffed table.
 */
#include "http/http_exchange.h"

#include <libsoup/soup.h>

namespace quillfern::server {

std::map<std::string, std::string> decodeForm(const std::string& encoded) {
    std::map<std::string, std::string> fields;
    GHashTable* form = soup_form_decode(encoded.c_str());
    GHashTableIter iter;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iter, form);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
        fields.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
    }
    g_hash_table_unref(form);
    return fields;
}

}  // namespace quillfern::server
