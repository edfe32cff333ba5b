#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/account_store.h"

namespace quillfern::server {

// Connections for the worker threads: each request borrows one and gives it back, so no two
// threads share a connection and none is opened per request. A connection that failed is
// dropped instead of returned.
class StorePool {
  public:
    using Opener = std::function<std::unique_ptr<AccountStore>()>;

    class Lease {
      public:
        Lease(StorePool& pool, std::unique_ptr<AccountStore> store)
            : _pool(pool), _store(std::move(store)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (_store && !_broken) {
                _pool.giveBack(std::move(_store));
            }
        }
        AccountStore& operator*() const { return *_store; }
        void markBroken() { _broken = true; }

      private:
        StorePool& _pool;
        std::unique_ptr<AccountStore> _store;
        bool _broken = false;
    };

    explicit StorePool(Opener opener) : _opener(std::move(opener)) {}
    Lease borrow();

  private:
    void giveBack(std::unique_ptr<AccountStore> store);

    Opener _opener;
    std::mutex _mutex;
    std::vector<std::unique_ptr<AccountStore>> _idle;
};

}  // namespace quillfern::server
