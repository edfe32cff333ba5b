#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "storage/account_store.h"

namespace quillfern::server {

// What one push writes to an account's change log, decided in the push's order: an item is
// taken when the log (or an earlier item of the same push) holds no change of its kind and key
// as new or newer (ties keep the first), and each taken item gets the next position. Where one
// push takes a key twice, the later item is the row that stays, with its own position; the
// earlier one's position is then a gap in the log, as if it had been overwritten at once.
class PushPlan {
  public:
    using Key = std::pair<std::string, std::string>;  // kind, item key

    struct Row {
        const SyncItem* item;
        std::int64_t position;
    };

    // `stored`: the log's updated_at for the keys of `items` it holds; `logEnd`: its last
    // position. `items` must outlive the plan.
    PushPlan(const std::vector<SyncItem>& items, const std::map<Key, std::int64_t>& stored,
             std::int64_t logEnd);

    const std::vector<Row>& rows() const { return _rows; }  // one per key, in position order
    int taken() const { return _taken; }
    std::int64_t logEnd() const { return _logEnd; }

  private:
    std::vector<Row> _rows;
    int _taken = 0;
    std::int64_t _logEnd = 0;
};

}  // namespace quillfern::server
