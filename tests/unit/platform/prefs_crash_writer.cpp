// Writes preference groups in an endless loop for the crash-safety test, which kills it at a
// random moment. Each group gives every generation key the same number; after each group is
// on disk the number is printed, so the test knows which groups were acknowledged.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sqlite_preference_store.h"
#include "support/run_task.h"

using namespace quillfern;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PREFERENCE-FILE\n", argv[0]);
        return 2;
    }
    auto store = SqlitePreferenceStore::open(argv[1]);
    for (std::int64_t generation = 1;; ++generation) {
        std::vector<PreferenceWrite> group;
        for (int index = 0; index < 8; ++index) {
            group.push_back({"generation_" + std::to_string(index), generation});
        }
        group.push_back({"payload", std::string(64 * 1024, 'a') + std::to_string(generation)});
        test::runTask(store->setAll(std::move(group)));
        std::printf("%lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
    }
}
