#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "model/entry.h"

namespace quillfern {

// The JSON text of the first `limit` entries of `entries`: an array of objects whose members
// keep their order, written compactly exactly as nlohmann::ordered_json::dump() writes it.
// Written straight from the entries, as a list of ten thousand bookmarks is stored on every
// change and building a JSON tree first costs several times as much. Bytes that are not valid
// UTF-8 are stored as U+FFFD. The text can be written a slice at a time, so that a long list
// need not hold the main loop; `entries` must outlive the writer and stay unchanged.
class EntryListJson {
  public:
    EntryListJson(const EntryList& entries, std::size_t limit);

    // Writes up to `count` more entries; true once the text is complete.
    bool writeMore(std::size_t count);
    // The complete text.
    std::string take() { return std::move(_text); }

  private:
    const EntryList& _entries;
    std::size_t _end;
    std::size_t _next = 0;
    std::string _text;
    bool _closed = false;
};

// The whole text in one go.
std::string entryListJson(const EntryList& entries, std::size_t limit);

}  // namespace quillfern
