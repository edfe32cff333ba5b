#pragma once

#include <string>
#include <vector>

namespace quillfern::bench {

// What one client thread saw: each request's latency in milliseconds, by kind.
struct RequestFigures {
    std::vector<double> signInMs;
    std::vector<double> pullMs;
    std::vector<double> pushMs;
    int failures = 0;
    std::string firstFailure;

    void add(const RequestFigures& other);
};

double percentile(std::vector<double> values, double p);

}  // namespace quillfern::bench
