// The status probe's judgement, with a fake HTTP client: what is asked, and
// where it stops reading.

#include <gtest/gtest.h>

#include "app/connection_monitor.hpp"
#include "fake_http_client.hpp"

namespace vq::app {
namespace {

using platform::HttpMethod;
using test::FakeAnswer;
using test::FakeHttpClient;

url::Url game_root() { return *url::parse("https://play.vornelquisk.com/"); }

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(StatusDocument, AcceptsOnlyAnObjectWithAllowedFalseAndAnInvitesArray) {
  struct Case {
    std::string body;
    bool expected;
  } cases[] = {
      {R"({"allowed":false,"invites":[]})", true},
      {R"({"invites":[1,2],"allowed":false,"more":{"x":null}})", true},
      {" \n{\"allowed\" : false, \"invites\" : [{}]}\r\n\t ", true},
      {R"({"allowed":true,"invites":[]})", false},
      {R"({"allowed":"false","invites":[]})", false},
      {R"({"allowed":0,"invites":[]})", false},
      {R"({"allowed":null,"invites":[]})", false},
      {R"({"invites":[]})", false},
      {R"({"allowed":false})", false},
      {R"({"allowed":false,"invites":{}})", false},
      {R"({"allowed":false,"invites":null})", false},
      {R"([{"allowed":false,"invites":[]}])", false},
      {R"({"x":{"allowed":false,"invites":[]}})", false},  // members of the top object only
      {"", false},
      {"   ", false},
      {R"({"allowed":false,"invites":[]}x)", false},
      {R"({"allowed":false,"invites":[]}{})", false},
      {R"({"allowed":false,"invites":[])", false},
      // The later of two equal members counts.
      {R"({"allowed":true,"allowed":false,"invites":[]})", true},
      {R"({"allowed":false,"invites":[],"invites":1})", false},
      // Strings must be UTF-8.
      {"{\"allowed\":false,\"invites\":[\"\xff\"]}", false},
      // Nesting: 128 levels pass, 129 do not (the object is the first).
      {R"({"allowed":false,"invites":)" + nested(127) + "}", true},
      {R"({"allowed":false,"invites":)" + nested(128) + "}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.size() > 80 ? c.body.substr(0, 80) : c.body);
    EXPECT_EQ(is_expected_status_document(c.body), c.expected);
  }
}

TEST(StatusProbe, AsksForTheStatusDocumentThenTheRootWithoutCaching) {
  FakeHttpClient http;
  EXPECT_TRUE(probe_game_origin(http, game_root()));
  auto requests = http.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, HttpMethod::Get);
  EXPECT_EQ(requests[0].url.href(), "https://play.vornelquisk.com/api/beta");
  EXPECT_EQ(requests[0].headers, (std::vector<platform::HttpHeader>{{"cache-control", "no-cache, no-store"}}));
  EXPECT_EQ(requests[1].method, HttpMethod::Head);
  EXPECT_EQ(requests[1].url.href(), "https://play.vornelquisk.com/");
  EXPECT_EQ(requests[1].headers, (std::vector<platform::HttpHeader>{{"cache-control", "no-cache"}}));
}

TEST(StatusProbe, CacheControlGoesAfterAnyValueAlreadyThere) {
  platform::HttpRequest request{HttpMethod::Get, game_root(), {{"cache-control", "max-age=0"}}};
  request = add_cache_control_header(std::move(request), "no-cache");
  EXPECT_EQ(request.headers,
            (std::vector<platform::HttpHeader>{{"cache-control", "max-age=0"}, {"cache-control", "no-cache"}}));
}

TEST(StatusProbe, StopsReadingWhereTheAnswerIsAlreadyWrong) {
  const std::string doc = R"({"allowed":false,"invites":[]})";
  const std::string pad(16384 - doc.size(), ' ');
  auto answer = [](long status, std::optional<std::uint64_t> length, std::vector<std::string> chunks) {
    FakeAnswer a = test::fake_answer(status, {{"content-type", "application/json"}}, std::move(chunks));
    a.head->content_length = length;
    return a;
  };
  struct Case {
    const char* name;
    FakeAnswer get;
    bool healthy;
    int chunks_taken;  // of the GET body
  } cases[] = {
      {"status", answer(404, std::nullopt, {doc}), false, 0},
      {"announced length", answer(200, 16385, {doc}), false, 0},
      {"announced limit", answer(200, 16384, {doc + pad}), true, 1},
      // The limit is checked before a chunk is taken in.
      {"grows past the limit", answer(200, std::nullopt, {doc, pad, "x", "never read"}), false, 3},
      {"broken off after the document",
       [&] {
         FakeAnswer a = answer(200, 100, {doc});
         a.read_error = true;
         return a;
       }(),
       true, 1},
      {"broken off inside the document",
       [&] {
         FakeAnswer a = answer(200, 100, {doc.substr(0, 20)});
         a.read_error = true;
         return a;
       }(),
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient http([&](const platform::HttpRequest& request) {
      return request.method == HttpMethod::Get ? c.get : test::fake_answer(200);
    });
    EXPECT_EQ(probe_game_origin(http, game_root()), c.healthy);
    EXPECT_EQ(http.chunks_taken().at(0), c.chunks_taken);
    EXPECT_EQ(http.requests().size(), c.healthy ? 2u : 1u);
  }
}

TEST(StatusProbe, UnansweredRequestsAreUnhealthy) {
  FakeHttpClient no_get([](const platform::HttpRequest&) { return FakeAnswer{}; });
  EXPECT_FALSE(probe_game_origin(no_get, game_root()));
  EXPECT_EQ(no_get.requests().size(), 1u);

  FakeHttpClient no_head([](const platform::HttpRequest& request) {
    return request.method == HttpMethod::Get ? test::healthy_answer(request) : FakeAnswer{};
  });
  EXPECT_FALSE(probe_game_origin(no_head, game_root()));
}

}  // namespace
}  // namespace vq::app
