/*
 * Hands out idle stores most recently returned first, and opens a new one when none is idle.
 */
#include "storage/store_pool.h"

namespace quillfern::server {

StorePool::Lease StorePool::borrow() {
    {
        std::lock_guard lock(_mutex);
        if (!_idle.empty()) {
            auto store = std::move(_idle.back());
            _idle.pop_back();
            return Lease(*this, std::move(store));
        }
    }
    // Opens outside the mutex, so a slow open does not hold up other borrowers. The pool grows to
    // the peak number of concurrent borrows and never shrinks.
    return Lease(*this, _opener());
}

void StorePool::giveBack(std::unique_ptr<AccountStore> store) {
    std::lock_guard lock(_mutex);
    _idle.push_back(std::move(store));
}

}  // namespace quillfern::server
