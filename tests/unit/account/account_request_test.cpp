#include "account/account_request.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "account/account_transport_error.h"
#include "account/browser_account_error.h"
#include "support/account_test_service.h"
#include "support/run_task.h"

namespace quillfern {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using test::AccountTestService;
using test::ScriptedResponse;

const std::string probePath = "/api/account/browser/probe";
const std::string token = "token-of-the-test-session-0001";

// A JSON object of exactly `size` bytes with "ok": true.
std::string okBodyOfSize(std::size_t size) {
    const std::string frame = R"({"ok":true,"pad":""})";
    std::string body = frame;
    body.insert(body.size() - 2, std::string(size - frame.size(), 'a'));
    return body;
}

class AccountRequestTest : public ::testing::Test {
  protected:
    BrowserAccountOptions options() const {
        return {service.origin(), AccountTestService::caFile(), headTimeout, idleTimeout};
    }

    Json send(const std::string& path, const std::string& method = "GET",
              std::optional<Json> body = {}, std::optional<std::string> bearer = token) {
        AccountRequest request(options());
        return test::runTask(request.send(path, method, std::move(body), std::move(bearer)));
    }

    void expectRefusal(const std::string& path, const std::string& code, int status) {
        try {
            send(path);
            ADD_FAILURE() << "expected " << code << " (" << status << ")";
        } catch (const BrowserAccountError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_EQ(error.status(), status);
        }
    }

    AccountTransportError::Kind transportFailureKind(const std::string& path = probePath) {
        try {
            send(path);
        } catch (const AccountTransportError& error) {
            return error.kind();
        }
        throw std::runtime_error("the call did not fail with a transport error");
    }

    AccountTestService service;
    std::chrono::milliseconds headTimeout = 8s;
    std::chrono::milliseconds idleTimeout = 8s;
};

TEST_F(AccountRequestTest, PathsOutsideTheAccountApiAreRefusedWithoutAConnection) {
    for (const std::string path :
         {"/api/other/x", "/api/account/loginx", "/api/account/login/", "/api/account/browser",
          "/api/account/logout/now", "api/account/browser/x", "/API/account/browser/x",
          "/api/account/web-sso/exchange", ""}) {
        SCOPED_TRACE(path);
        expectRefusal(path, "account_route_invalid", 0);
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountRequestTest, AccountRoutesReachTheService) {
    const std::vector<std::string> paths = {"/api/account/login", "/api/account/login/mfa",
                                            "/api/account/logout",
                                            "/api/account/browser/anything/at/all?x=1"};
    for (const auto& path : paths) {
        service.scriptOnce(path.substr(0, path.find('?')),
                           ScriptedResponse::json(200, {{"ok", true}}));
        EXPECT_NO_THROW(send(path, "POST", Json::object())) << path;
    }
    ASSERT_EQ(service.requests().size(), paths.size());
    EXPECT_EQ(service.requests().back().path, "/api/account/browser/anything/at/all?x=1");
}

struct AnswerCase {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> code;  // none: the call succeeds
};

TEST_F(AccountRequestTest, AnswersAreJudgedByStatusEnvelopeAndErrorCode) {
    const std::vector<AnswerCase> cases = {
        {"ok true with 200", 200, R"({"ok":true,"x":1})", {}},
        {"ok true with 201", 201, R"({"ok":true})", {}},
        {"ok true with 299", 299, R"({"ok":true})", {}},
        {"ok false with a code", 200, R"({"ok":false,"error":"rate_limited"})", "rate_limited"},
        {"ok as text", 200, R"({"ok":"true"})", "account_unavailable"},
        {"ok as 1", 200, R"({"ok":1})", "account_unavailable"},
        {"no ok", 200, R"({"error":"whatever"})", "whatever"},
        {"ok true but 403", 403, R"({"ok":true,"error":"forbidden"})", "forbidden"},
        {"upper-case letter", 401, R"({"error":"Token_expired"})", "account_unavailable"},
        {"hyphen", 401, R"({"error":"token-expired"})", "account_unavailable"},
        {"digit", 401, R"({"error":"error_2"})", "account_unavailable"},
        {"empty code", 401, R"({"error":""})", "account_unavailable"},
        {"64 letters", 401, R"({"error":")" + std::string(64, 'a') + R"("})", std::string(64, 'a')},
        {"65 letters", 401, R"({"error":")" + std::string(65, 'a') + R"("})",
         "account_unavailable"},
        {"code not text", 500, R"({"ok":false,"error":7})", "account_unavailable"},
        {"no code", 500, R"({"ok":false})", "account_unavailable"},
        {"array", 200, R"([{"ok":true}])", "account_unavailable"},
        {"empty body", 200, "", "account_unavailable"},
        {"empty body on 404", 404, "", "account_unavailable"},
        {"string", 200, R"("ok")", "account_unavailable"},
        {"truncated JSON", 200, R"({"ok":true)", "account_unavailable"},
        {"invalid UTF-8", 200, "{\"ok\":true,\"x\":\"\xff\"}", "account_unavailable"},
        {"overlong UTF-8", 200, "{\"ok\":true,\"x\":\"\xc0\xaf\"}", "account_unavailable"},
        {"HTML", 200, "<html>ok</html>", "account_unavailable"},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.name);
        service.scriptOnce(probePath, ScriptedResponse::text(answer.status, answer.body));
        if (answer.code) {
            expectRefusal(probePath, *answer.code, answer.status);
        } else {
            EXPECT_NO_THROW(send(probePath));
        }
    }
}

TEST_F(AccountRequestTest, RedirectIsAnAnswerNotFollowed) {
    ScriptedResponse redirect = ScriptedResponse::text(302, "<html><body>Moved</body></html>");
    redirect.contentType = "text/html";
    redirect.headers = {{"Location", service.origin() + "/api/account/browser/elsewhere"}};
    service.scriptOnce(probePath, redirect);
    service.scriptAlways("/api/account/browser/elsewhere",
                         ScriptedResponse::json(200, {{"ok", true}}));

    expectRefusal(probePath, "account_unavailable", 302);
    EXPECT_EQ(service.requestCount("/api/account/browser/elsewhere"), 0u);
}

TEST_F(AccountRequestTest, SuccessfulAnswerIsReturnedWhole) {
    service.scriptOnce(probePath,
                       ScriptedResponse::text(200, R"({"ok":true,"b":[1,2],"a":{"c":null}})"));
    EXPECT_EQ(send(probePath).dump(), R"({"ok":true,"b":[1,2],"a":{"c":null}})");
}

TEST_F(AccountRequestTest, BodyIsCappedAt65536Bytes) {
    service.scriptOnce(probePath, ScriptedResponse::text(200, okBodyOfSize(65536)));
    EXPECT_NO_THROW(send(probePath));

    service.scriptOnce(probePath, ScriptedResponse::text(200, okBodyOfSize(65537)));
    expectRefusal(probePath, "account_response_too_large", 200);

    // Streamed without a length, the cap still holds, and the status is the answer's.
    ScriptedResponse chunked = ScriptedResponse::text(503, "");
    chunked.chunks = {std::string(40000, ' '), std::string(40000, ' ')};
    service.scriptOnce(probePath, chunked);
    expectRefusal(probePath, "account_response_too_large", 503);
}

TEST_F(AccountRequestTest, ChunksAreJoinedBeforeDecoding) {
    const std::string body = R"({"ok":true,"name":"Grüße 🌿"})";
    ScriptedResponse chunked = ScriptedResponse::text(200, "");
    const auto split = body.find("🌿") + 2;  // inside the four bytes of one character
    chunked.chunks = {body.substr(0, split), body.substr(split)};
    service.scriptOnce(probePath, chunked);

    EXPECT_EQ(send(probePath)["name"], "Grüße 🌿");
}

TEST_F(AccountRequestTest, GetCarriesNoBodyAndHeadersInOrder) {
    service.scriptOnce(probePath, ScriptedResponse::json(200, {{"ok", true}}));
    send(probePath);

    const auto& request = service.lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body, "");
    std::vector<test::Header> own;
    for (const auto& header : request.headers) {
        for (const char* name : {"Accept", "Cache-Control", "Authorization", "Content-Type"}) {
            if (g_ascii_strcasecmp(header.first.c_str(), name) == 0) {
                own.push_back(header);
            }
        }
    }
    const std::vector<test::Header> expected = {{"Accept", "application/json"},
                                                {"Cache-Control", "no-store"},
                                                {"Authorization", "Bearer " + token}};
    EXPECT_EQ(own, expected);
}

TEST_F(AccountRequestTest, PostCarriesJsonBodyAndNoTokenWhenNoneIsGiven) {
    service.scriptOnce("/api/account/login", ScriptedResponse::json(200, {{"ok", true}}));
    send("/api/account/login", "POST", Json{{"b", 1}, {"a", "ü"}}, std::nullopt);

    const auto& request = service.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, R"({"b":1,"a":"ü"})");
    const auto header = [&](const char* name) -> std::optional<std::string> {
        for (const auto& [key, value] : request.headers) {
            if (g_ascii_strcasecmp(key.c_str(), name) == 0) {
                return value;
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(header("Authorization"), std::nullopt);
}

TEST_F(AccountRequestTest, SilenceAfterTheHeadIsATimeOut) {
    idleTimeout = 300ms;
    ScriptedResponse silent = ScriptedResponse::text(200, "");
    silent.silentAfterHead = true;
    service.scriptOnce(probePath, silent);

    EXPECT_EQ(transportFailureKind(), AccountTransportError::Kind::timeout);
}

TEST_F(AccountRequestTest, LateHeadIsATimeOut) {
    headTimeout = 300ms;
    ScriptedResponse late = ScriptedResponse::json(200, {{"ok", true}});
    late.delayBeforeHead = 3s;
    service.scriptOnce(probePath, late);

    EXPECT_EQ(transportFailureKind(), AccountTransportError::Kind::timeout);
}

TEST_F(AccountRequestTest, InactivityLimitAppliesBetweenChunksNotToTheWholeBody) {
    idleTimeout = 1000ms;
    ScriptedResponse slow = ScriptedResponse::text(200, "");
    slow.chunks = {R"({"ok":true,)", R"("a":1,)", R"("b":2,)", R"("c":3,)", R"("d":4})"};
    slow.delayBetweenChunks = 300ms;  // 1.2 s in all, never 1 s without data
    service.scriptOnce(probePath, slow);

    EXPECT_EQ(send(probePath)["d"], 4);
}

TEST_F(AccountRequestTest, DroppedConnectionIsAConnectionFailure) {
    ScriptedResponse drop;
    drop.closeConnection = true;
    service.scriptOnce(probePath, drop);

    EXPECT_EQ(transportFailureKind(), AccountTransportError::Kind::connection);
}

TEST_F(AccountRequestTest, NoListenerIsAConnectionFailure) {
    std::string deadOrigin;
    {
        AccountTestService gone;
        deadOrigin = gone.origin();
    }
    AccountRequest request({deadOrigin, AccountTestService::caFile(), 8s, 8s});
    try {
        test::runTask(request.send(probePath, "GET", {}, token));
        ADD_FAILURE() << "the call succeeded";
    } catch (const AccountTransportError& error) {
        EXPECT_EQ(error.kind(), AccountTransportError::Kind::connection);
    }
}

TEST_F(AccountRequestTest, ServerSignedByAnotherAuthorityIsATlsFailure) {
    AccountRequest request({service.origin(), AccountTestService::unrelatedCaFile(), 8s, 8s});
    try {
        test::runTask(request.send(probePath, "GET", {}, token));
        ADD_FAILURE() << "the call succeeded";
    } catch (const AccountTransportError& error) {
        EXPECT_EQ(error.kind(), AccountTransportError::Kind::tls);
    }
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace quillfern
