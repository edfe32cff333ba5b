// The account service's answers, any status and any body in any chunking: the only exception
// is BrowserAccountError carrying the answer's status, a success is an object with "ok" true on
// a 2xx status, the cap holds, and how the body was cut into chunks changes nothing.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_answer.h"
#include "account/browser_account_error.h"
#include "fuzz_check.h"

using quillfern::AccountAnswer;
using quillfern::BrowserAccountError;

namespace {

struct Outcome {
    std::optional<nlohmann::ordered_json> answer;
    std::string code;
    int status = 0;
};

Outcome judge(int status, const std::vector<std::string>& chunks) {
    AccountAnswer answer(status);
    try {
        for (const std::string& chunk : chunks) {
            answer.append(chunk);
        }
        return {answer.result(), "", status};
    } catch (const BrowserAccountError& error) {
        return {std::nullopt, error.code(), error.status()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Four leading bytes: the status (two), how often each piece repeats, so that bodies past
    // the cap are reachable from short inputs, and the seed of the chunk lengths.
    if (size < 4) {
        return 0;
    }
    const int status = (data[0] << 8 | data[1]) % 600;
    const std::size_t repeats = 1 + data[2] % 64;
    const std::size_t seed = data[3];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);

    std::vector<std::string> chunks;
    std::string whole;
    for (std::size_t at = 0, i = 0; at < rest.size(); ++i) {
        const std::size_t length = 1 + (seed * (i + 7) * 31) % 97;
        std::string chunk;
        for (std::size_t r = 0; r < repeats; ++r) {
            chunk.append(rest.substr(at, length));
        }
        at += length;
        whole += chunk;
        chunks.push_back(std::move(chunk));
    }

    const Outcome chunked = judge(status, chunks);
    FUZZ_CHECK(chunked.status == status);
    FUZZ_CHECK((whole.size() > AccountAnswer::maxBytes) ==
               (chunked.code == "account_response_too_large"));
    if (chunked.answer) {
        FUZZ_CHECK(status >= 200 && status <= 299);
        FUZZ_CHECK(chunked.answer->is_object());
        FUZZ_CHECK(chunked.answer->value("ok", false) == true);
    } else {
        FUZZ_CHECK(AccountAnswer::isWellFormedErrorCode(chunked.code));
    }

    const Outcome single = judge(status, {whole});
    FUZZ_CHECK(single.code == chunked.code);
    FUZZ_CHECK(single.answer == chunked.answer);
    return 0;
}
