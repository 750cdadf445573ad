// The libcurl client's own promises: the final answer's head after
// redirects, trailers left out, stopping, broken bodies, proxies.

#include <gtest/gtest.h>

#include <map>

#include "http_test_server.hpp"
#include "platform/http/curl_http_client.hpp"

namespace vq::platform {
namespace {

using test::HttpTestServer;
using test::ScriptedReply;

// Records what it is handed; stops where told.
struct Recorder final : HttpResponseReader {
  // When set, on_head returns false, which the tests expect to end the transfer before any body
  // arrives.
  bool stop_at_head = false;
  std::optional<HttpResponseHead> head;
  std::string body;
  // Counts body callbacks, so a test can show that none came.
  int chunks = 0;

  bool on_head(const HttpResponseHead& h) override {
    head = h;
    return !stop_at_head;
  }
  bool on_body(std::string_view chunk) override {
    ++chunks;
    body.append(chunk);
    return true;
  }
};

// The client sees only the given map as its environment, so proxy variables of the process running
// the tests do not reach it.
std::unique_ptr<HttpClient> client_with(std::map<std::string, std::string> environment = {}) {
  HttpClientOptions options{.user_agent = "test-agent"};
  options.environment = [environment](const char* name) -> std::optional<std::string> {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  };
  return std::move(*make_http_client(std::move(options)));
}

// Dereferences the parse result, so the address must be a valid URL.
HttpRequest get(const std::string& address) { return HttpRequest{HttpMethod::Get, *url::parse(address), {}}; }

TEST(CurlHttpClient, HandsOverTheFinalAnswerAfterRedirects) {
  HttpTestServer server([](const test::ReceivedRequest& request) {
    if (request.target == "/start") return test::http_reply(301, {{"Location", "/next"}, {"X-Hop", "1"}}, "first body");
    if (request.target == "/next") return test::http_reply(307, {{"Location", "/end"}, {"X-Hop", "2"}}, "second body");
    // Two headers that differ only in case, to show both are kept in order.
    return test::http_reply(201, {{"X-Final", "a"}, {"x-final", "b"}}, "the end");
  });
  Recorder reader;
  auto end = client_with()->send(get(server.root() + "start"), reader);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, HttpBodyEnd::Complete);
  ASSERT_TRUE(reader.head.has_value());
  EXPECT_EQ(reader.head->status, 201);
  EXPECT_EQ(reader.head->content_length, 7u);
  // Only the 201 answer's headers appear, with its Content-Length line last; headers of the two
  // redirects are gone.
  EXPECT_EQ(reader.head->headers,
            (std::vector<HttpHeader>{{"X-Final", "a"}, {"x-final", "b"}, {"Content-Length", "7"}}));
  // The lookup ignores case and gives the first of the matching headers.
  EXPECT_EQ(first_header(reader.head->headers, "X-FINAL"), "a");
  EXPECT_EQ(reader.body, "the end");
}

TEST(CurlHttpClient, LeavesTrailersOutOfTheHead) {
  // Runs once with two chunks and once with no chunks, where only the trailer follows the head.
  for (std::vector<std::string> chunks : {std::vector<std::string>{"ab", "cd"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(chunks.size());
    HttpTestServer server([&](const test::ReceivedRequest&) {
      return test::chunked_reply(200, {{"Trailer", "X-Late"}}, chunks, {{"X-Late", "1"}});
    });
    Recorder reader;
    auto end = client_with()->send(get(server.root()), reader);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, HttpBodyEnd::Complete);
    ASSERT_TRUE(reader.head.has_value());
    // A chunked answer announces no length.
    EXPECT_FALSE(reader.head->content_length.has_value());
    EXPECT_FALSE(first_header(reader.head->headers, "X-Late").has_value());
    EXPECT_EQ(reader.body, chunks.empty() ? "" : "abcd");
  }
}

TEST(CurlHttpClient, StopsBeforeTheBodyWhenTheReaderSaysSo) {
  HttpTestServer server(
      [](const test::ReceivedRequest&) { return test::http_reply(200, {}, std::string(100000, 'x')); });
  Recorder reader;
  reader.stop_at_head = true;
  auto end = client_with()->send(get(server.root()), reader);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, HttpBodyEnd::Stopped);
  // The length comes from the head even though the body was never read.
  EXPECT_EQ(reader.head->content_length, 100000u);
  EXPECT_EQ(reader.chunks, 0);
}

TEST(CurlHttpClient, ReportsABodyThatBreaksOffAfterHandingOverWhatCame) {
  HttpTestServer server([](const test::ReceivedRequest&) {
    // The second member closes the connection after 9 of the 50 announced bytes.
    return ScriptedReply{test::reply_head(200, {{"Content-Length", "50"}}) + "only this", true};
  });
  Recorder reader;
  auto end = client_with()->send(get(server.root()), reader);
  ASSERT_TRUE(end.has_value());
  // The break is reported as a body end, not as a failed send, after the bytes that did come were
  // handed over.
  EXPECT_EQ(*end, HttpBodyEnd::ReadError);
  EXPECT_EQ(reader.body, "only this");
}

TEST(CurlHttpClient, FailsWithoutCallingTheReaderWhenNoAnswerComes) {
  // A port that refuses connections, so no head ever reaches the reader and the send itself fails.
  test::RefusingPort nobody;
  Recorder reader;
  auto end = client_with()->send(get(nobody.root()), reader);
  EXPECT_FALSE(end.has_value());
  EXPECT_FALSE(reader.head.has_value());
}

TEST(CurlHttpClient, SendsHeadWithoutReadingABody) {
  HttpTestServer server([](const test::ReceivedRequest& request) {
    // Anything but HEAD gets 500, so the status shows which method arrived.
    return ScriptedReply{test::reply_head(request.method == "HEAD" ? 204 : 500, {})};
  });
  Recorder reader;
  auto end = client_with()->send(HttpRequest{HttpMethod::Head, *url::parse(server.root()), {{"X-One", "1"}}}, reader);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(reader.head->status, 204);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[0].header("X-One"), "1");
  EXPECT_EQ(requests[0].header("User-Agent"), "test-agent");
}

TEST(CurlHttpClient, GoesThroughTheProxyOfUpperCaseHttpProxy) {
  HttpTestServer proxy([](const test::ReceivedRequest&) { return test::http_reply(200, {}, "via proxy"); });
  Recorder reader;
  auto client = client_with({{"HTTP_PROXY", "http://127.0.0.1:" + std::to_string(proxy.port())}});
  // A .invalid host never resolves, so only the proxy can answer, and the proxy sees the absolute
  // URL as target.
  auto end = client->send(get("http://game.invalid/api/beta"), reader);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(reader.body, "via proxy");
  auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://game.invalid/api/beta");
}

TEST(CurlHttpClient, NoProxyHostsAreReachedDirectly) {
  test::RefusingPort dead_proxy;
  HttpTestServer server([](const test::ReceivedRequest&) { return test::http_reply(200, {}, "direct"); });
  Recorder reader;
  auto client = client_with({{"http_proxy", dead_proxy.root()}, {"NO_PROXY", "127.0.0.1"}});
  auto end = client->send(get(server.root()), reader);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(reader.body, "direct");
}

}  // namespace
}  // namespace vq::platform
