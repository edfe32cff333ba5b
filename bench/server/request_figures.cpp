/*
 * Merges the latencies of several client threads and picks a percentile from them.
 */
#include "request_figures.h"

#include <algorithm>

namespace quillfern::bench {

void RequestFigures::add(const RequestFigures& other) {
    signInMs.insert(signInMs.end(), other.signInMs.begin(), other.signInMs.end());
    pullMs.insert(pullMs.end(), other.pullMs.begin(), other.pullMs.end());
    pushMs.insert(pushMs.end(), other.pushMs.begin(), other.pushMs.end());
    failures += other.failures;
    if (firstFailure.empty()) {
        firstFailure = other.firstFailure;
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Picks index floor(p·n), clamped to the last, with no interpolation. With 200 values, p 0.99
    // gives index 198 and p 1 gives 199.
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

}  // namespace quillfern::bench
