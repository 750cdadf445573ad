// The status probe over real sockets: libcurl against a scripted server on
// 127.0.0.1 that logs every request.

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "app/connection_monitor.hpp"
#include "hang_limit.hpp"
#include "http_test_server.hpp"
#include "platform/http/curl_http_client.hpp"
#include "vq/build_settings.hpp"

namespace vq::app {
namespace {

using test::chunked_reply;
using test::http_reply;
using test::HttpTestServer;
using test::ScriptedReply;

// A document the probe counts as healthy: allowed is false and invites is an array; it is 30
// bytes, and the padded and chunked cases build on it.
const std::string doc = R"({"allowed":false,"invites":[]})";
constexpr const char* json = "application/json; charset=utf-8";

// The monitor's own client, without proxies from the test's environment.
std::unique_ptr<platform::HttpClient> probe_client() {
  // Starts from the monitor's own options, so headers and timeouts are those the monitor uses;
  // only the environment lookup is replaced, returning nothing for every name.
  platform::HttpClientOptions options = monitor_http_options();
  options.environment = [](const char*) { return std::optional<std::string>(); };
  return std::move(*platform::make_http_client(std::move(options)));
}

ScriptedReply get_reply(int status, std::string_view body = doc, test::HeaderList headers = {{"Content-Type", json}}) {
  ScriptedReply reply = http_reply(status, std::move(headers), body);
  reply.close = status < 200;  // an interim status is never followed by the real answer
  return reply;
}

ScriptedReply type_reply(std::string content_type) { return get_reply(200, doc, {{"Content-Type", content_type}}); }
// The second member closes the connection after an interim status, as get_reply does.
ScriptedReply head_reply(int status) { return ScriptedReply{test::reply_head(status, {}), status < 200}; }
// Pads with spaces to exactly size bytes, so size must not be below doc.size(); padded(16384) is
// the 30-byte document plus 16354 spaces.
std::string padded(std::size_t size) { return doc + std::string(size - doc.size(), ' '); }

std::vector<std::string> in_chunks(const std::string& body, std::size_t size) {
  std::vector<std::string> chunks;
  // The last chunk holds the remainder: 16385 bytes in chunks of 5000 give three of 5000 and one
  // of 1385.
  for (std::size_t at = 0; at < body.size(); at += size) chunks.push_back(body.substr(at, size));
  return chunks;
}

// Content-Length promises more than is sent, then the connection closes.
ScriptedReply broken_off(std::string_view sent) {
  // Announces 100 bytes, sends only sent, then closes.
  return ScriptedReply{test::reply_head(200, {{"Content-Type", json}, {"Content-Length", "100"}}) + std::string(sent),
                       true};
}

struct ProbeCase {
  std::string name;
  // By "METHOD target"; anything else is a 404.
  std::map<std::string, ScriptedReply> replies;
  bool healthy;
  // The requests the server must log, in order, each as "METHOD target".
  std::vector<std::string> requests;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> get_only = {"GET /api/beta"};
const std::vector<std::string> get_head = {"GET /api/beta", "HEAD /"};

// HEAD / follows only a healthy GET, so an unhealthy case expects the GET alone.
ProbeCase with_get(std::string name, ScriptedReply get, bool healthy) {
  return {std::move(name),
          {{"GET /api/beta", std::move(get)}, {"HEAD /", head_reply(204)}},
          healthy,
          healthy ? get_head : get_only};
}

ProbeCase with_head(std::string name, int status, bool healthy) {
  // The GET always passes here, so the HEAD status alone decides health, and both requests are
  // expected.
  return {std::move(name), {{"GET /api/beta", get_reply(200)}, {"HEAD /", head_reply(status)}}, healthy, get_head};
}

std::vector<ProbeCase> probe_cases() {
  // By these cases a healthy origin answers the GET with 2xx, a body of at most 16384 bytes
  // whether announced or chunked, a first Content-Type of exactly lower-case application/json with
  // optional parameters and no control or high bytes, and a JSON object whose allowed is false and
  // invites an array, trailing whitespace allowed; it answers HEAD / with 2xx; a body broken off
  // after a whole document still passes.
  return {
      with_get("get_199", get_reply(199), false),
      with_get("get_200", get_reply(200), true),
      with_get("get_299", get_reply(299), true),
      with_get("get_300", get_reply(300), false),
      with_get("get_404", get_reply(404), false),
      with_head("head_199", 199, false),
      with_head("head_200", 200, true),
      with_head("head_204", 204, true),
      with_head("head_299", 299, true),
      with_head("head_300", 300, false),
      with_get("announced_16384", get_reply(200, padded(16384)), true),
      with_get("announced_16385", get_reply(200, padded(16385)), false),
      with_get("chunked_16384", chunked_reply(200, {{"Content-Type", json}}, in_chunks(padded(16384), 5000)), true),
      with_get("chunked_16385", chunked_reply(200, {{"Content-Type", json}}, in_chunks(padded(16385), 5000)), false),
      with_get("type_exact", type_reply("application/json"), true),
      with_get("type_with_tab", type_reply("application/json;\tcharset=utf-8"), true),
      with_get("type_upper_case", type_reply("Application/JSON"), false),
      with_get("type_other", type_reply("text/plain"), false),
      with_get("type_short", type_reply("application/jso"), false),
      with_get("type_missing", get_reply(200, doc, {}), false),
      with_get("type_high_byte", type_reply("application/json; charset=\xC3\xA9"), false),
      with_get("type_control", type_reply("application/json;\x01"), false),
      with_get("type_first_counts",
               get_reply(200, doc, {{"Content-Type", "application/json"}, {"Content-Type", "text/html"}}), true),
      with_get("type_first_wrong",
               get_reply(200, doc, {{"Content-Type", "text/html"}, {"Content-Type", "application/json"}}), false),
      with_get("json_more_members", get_reply(200, R"({"invites":[1,2],"allowed":false,"x":"y"})"), true),
      with_get("json_allowed_true", get_reply(200, R"({"allowed":true,"invites":[]})"), false),
      with_get("json_allowed_string", get_reply(200, R"({"allowed":"false","invites":[]})"), false),
      with_get("json_allowed_missing", get_reply(200, R"({"invites":[]})"), false),
      with_get("json_invites_object", get_reply(200, R"({"allowed":false,"invites":{}})"), false),
      with_get("json_invites_null", get_reply(200, R"({"allowed":false,"invites":null})"), false),
      with_get("json_array", get_reply(200, "[" + doc + "]"), false),
      with_get("json_empty", get_reply(200, ""), false),
      with_get("json_trailing_space", get_reply(200, doc + " \r\n"), true),
      with_get("json_trailing_garbage", get_reply(200, doc + " x"), false),
      with_get("broken_after_document", broken_off(doc), true),
      with_get("broken_inside_document", broken_off(doc.substr(0, 20)), false),
      {"redirect_followed",
       {{"GET /api/beta", http_reply(302, {{"Location", "/api/moved"}}, "not this")},
        {"GET /api/moved", get_reply(200)},
        {"HEAD /", head_reply(204)}},
       true,
       {"GET /api/beta", "GET /api/moved", "HEAD /"}},
  };
}

class StatusProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(StatusProbe, JudgesTheAnswers) {
  const ProbeCase& c = GetParam();
  HttpTestServer server([&](const test::ReceivedRequest& request) {
    // Replies are looked up by method and target; an unscripted request gets an empty 404.
    auto it = c.replies.find(request.method + " " + request.target);
    if (it == c.replies.end()) return http_reply(404, {}, "");
    return it->second;
  });
  auto client = probe_client();
  // Health is judged first, then the logged requests are compared in order.
  EXPECT_EQ(probe_game_origin(*client, *url::parse(server.root())), c.healthy);
  std::vector<std::string> seen;
  for (const auto& request : server.requests()) seen.push_back(request.method + " " + request.target);
  EXPECT_EQ(seen, c.requests);
}

// Case names become test names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, StatusProbe, ::testing::ValuesIn(probe_cases()),
                         [](const ::testing::TestParamInfo<ProbeCase>& param) { return param.param.name; });

// Answers every request as a healthy origin would.
ScriptedReply healthy_reply(const test::ReceivedRequest& request) {
  return request.method == "HEAD" ? head_reply(204) : get_reply(200);
}

TEST(StatusProbeRequests, CarryTheClientsHeadersAndShareOneConnection) {
  HttpTestServer server(healthy_reply);
  auto client = probe_client();
  auto root = *url::parse(server.root());
  ASSERT_TRUE(probe_game_origin(*client, root));
  // A second probe on the same client, so the connection count below can show reuse across probes.
  ASSERT_TRUE(probe_game_origin(*client, root));

  auto requests = server.requests();
  // Each probe sends one GET then one HEAD, so even indices are GETs, which also carry no-store.
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& r = requests[i];
    SCOPED_TRACE(r.method);
    EXPECT_EQ(r.header("User-Agent"), "VornelQuiskDesktop/" + std::string(build::version));
    EXPECT_EQ(r.header("Accept"), "*/*");
    int cache_controls = 0;
    // Names are compared exactly in lower case, so this counts cache-control headers sent in that
    // spelling; exactly one is required.
    for (const auto& [name, value] : r.headers) cache_controls += name == "cache-control";
    EXPECT_EQ(cache_controls, 1);
    EXPECT_EQ(r.header("cache-control"), i % 2 == 0 ? "no-cache, no-store" : "no-cache");
  }
  // Idle connections are kept for the next request and the next probe.
  EXPECT_EQ(server.connections(), 1);
}

TEST(StatusProbeRequests, UntrustedCertificateIsUnhealthy) {
  // A self-signed certificate must make the probe fail.
  HttpTestServer server(healthy_reply, HttpTestServer::Transport::SelfSignedTls);
  auto client = probe_client();
  EXPECT_FALSE(probe_game_origin(*client, *url::parse(server.root())));
  // The handshake fails before any HTTP request is logged.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.connections(), 1);  // it was reached, and refused
}

TEST(StatusProbeRequests, SilentServerIsUnhealthyOnceTheTimeRunsOut) {
  HttpTestServer server([](const test::ReceivedRequest&) {
    // A silent reply never answers, so only the client's timeout can end the request.
    ScriptedReply silent;
    silent.silent = true;
    return silent;
  });
  platform::HttpClientOptions options = monitor_http_options();
  options.environment = [](const char*) { return std::optional<std::string>(); };
  // Short, yet far more than sending the request takes on a loaded machine.
  const std::chrono::milliseconds timeout = std::chrono::seconds(2);
  options.request_timeout = timeout;
  auto client = std::move(*platform::make_http_client(std::move(options)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(probe_game_origin(*client, *url::parse(server.root())));
  // The probe must not give up before the timeout has elapsed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);
  // It was the silence that failed the probe: the request had been sent.
  EXPECT_TRUE(server.wait_for_requests(1, test::hang_limit));
  // Exactly one request: after the timeout no HEAD and no second GET were sent.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace vq::app
