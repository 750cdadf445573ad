// The page interface without a toolkit: key, wire format, dispatch.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.hpp"
#include "platform/ipc/bounded_json.hpp"
#include "platform/ipc/bridge_script.hpp"
#include "platform/ipc/page_call.hpp"
#include "platform/ipc/page_key.hpp"
#include "platform/ipc/page_message.hpp"

namespace vq::platform {
namespace {

using nlohmann::json;

constexpr PageKey test_key{0x00, 0x01, 0x7f, 0x80, 0xff, 0x10, 0x32, 0x54,
                           0x76, 0x98, 0xba, 0xdc, 0xfe, 0xab, 0xcd, 0xef};
// Every message the tests build starts with this text form of test_key.
const std::string key = page_key_text(test_key);

// Wire form of a page message: key, a colon, then the body, e.g. message("{}") is key + ":{}".
std::string message(std::string_view body) { return key + ":" + std::string(body); }

TEST(PageKey, IsLowerCaseHexOfEveryByte) {
  EXPECT_EQ(key, "00017f80ff1032547698badcfeabcdef");
  EXPECT_TRUE(page_key_matches(key, key));
  // Changing only the last character, or dropping the first one, must both fail, so the whole key
  // is compared, length included.
  std::string last_differs = key;
  last_differs.back() = 'e';
  EXPECT_FALSE(page_key_matches(last_differs, key));
  EXPECT_FALSE(page_key_matches(key.substr(1), key));
  EXPECT_FALSE(page_key_matches("", key));
}

TEST(PageMessage, KeyIsCheckedBeforeTheBodyIsRead) {
  std::string wrong = key;
  wrong[0] = '1';
  struct Case {
    std::string text;
    bool accepted;
  };
  // check_page_key judges only what comes before the first colon; the body is not parsed here,
  // which is why invalid JSON and an empty body are accepted. The last case is one key character
  // short and has a second colon, so its prefix differs from the key.
  const std::vector<Case> cases = {
      {message(R"({"command":"x"})"), true},
      {message("not json at all"), true},  // the key is right; the body is judged later
      {wrong + R"(:{"command":"x"})", false},
      {key + R"({"command":"x"})", false},  // no separator
      {key, false},
      {key + ":", true},  // an empty body is judged later too
      {R"({"command":"x"})", false},
      {"", false},
      {key.substr(0, 31) + R"(::{"command":"x"})", false},
  };
  for (const Case& c : cases) {
    auto checked = check_page_key(c.text, key);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.text;
    if (!checked) {
      // Every refusal carries the same message, whichever way the key failed.
      EXPECT_EQ(checked.error().message, page_key_refused_message);
    }
  }
}

TEST(PageMessage, ParsesCommandWithJsonOrBytes) {
  auto object = parse_page_message(message(R"({"command":"open","args":{"a":[1,"b"]}})"), key);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->command, "open");
  // "args" comes back as the json alternative; when it is absent the value is null, and "bytes"
  // yields the byte-vector alternative instead.
  EXPECT_EQ(std::get<json>(object->arguments), json::parse(R"({"a":[1,"b"]})"));

  auto absent = parse_page_message(message(R"({"command":"open"})"), key);
  ASSERT_TRUE(absent);
  EXPECT_TRUE(std::get<json>(absent->arguments).is_null());

  auto bytes = parse_page_message(message(R"({"command":"put","bytes":[0,127,255]})"), key);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes->arguments), (std::vector<std::uint8_t>{0, 127, 255}));
}

TEST(PageMessage, RefusesMalformedBodies) {
  // Refused: non-objects, a missing or non-string command, bytes that are out of 0..255,
  // fractional or not an array, args and bytes together, and text after the object.
  const std::vector<std::string> bodies = {
      "not json",
      "[]",
      R"({"args":{}})",
      R"({"command":7})",
      R"({"command":"x","bytes":[256]})",
      R"({"command":"x","bytes":[-1]})",
      R"({"command":"x","bytes":[1.5]})",
      R"({"command":"x","bytes":"AAE="})",
      R"({"command":"x","args":1,"bytes":[1]})",
      R"({"command":"x"} trailing)",
  };
  for (const std::string& body : bodies) {
    auto parsed = parse_page_message(message(body), key);
    ASSERT_FALSE(parsed) << body;
    EXPECT_EQ(parsed.error().message, malformed_message_message);
  }
}

TEST(PageMessage, ArgumentsNestUpToTheLimit) {
  // The message object itself is one level.
  auto nested = [](std::size_t depth) {
    // nested(2) gives "[[]]" as args; with the message object as one level, depth
    // json_nesting_limit - 1 reaches the limit exactly and json_nesting_limit passes it.
    return R"({"command":"x","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(parse_page_message(message(nested(json_nesting_limit - 1)), key));
  EXPECT_FALSE(parse_page_message(message(nested(json_nesting_limit)), key));
  EXPECT_FALSE(parse_bounded_json(std::string(100000, '[')));
}

TEST(PageMessage, AnswersCarryValueOrMessage) {
  // An answer is an object with ok plus either value or error.
  EXPECT_EQ(json::parse(encode_page_answer(json{{"port", 5}})), json::parse(R"({"ok":true,"value":{"port":5}})"));
  EXPECT_EQ(json::parse(encode_page_answer(std::unexpected(std::string("no")))),
            json::parse(R"({"ok":false,"error":"no"})"));
  // Text that is not UTF-8 is replaced, not thrown on.
  auto bad = json::parse(encode_page_answer(json(std::string("a\xff"))));
  // The lone 0xff byte is not UTF-8 and comes back as U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(bad["value"], "a\xef\xbf\xbd");
}

TEST(BridgeScript, CarriesTheKeyOnceAndNamesChannelAndGlobal) {
  const std::string script = bridge_script(test_key);
  auto first = script.find(key);
  ASSERT_NE(first, std::string::npos);
  // Searching again past the first match must fail, so the key occurs exactly once.
  EXPECT_EQ(script.find(key, first + 1), std::string::npos);
  EXPECT_NE(script.find(std::string(page_message_channel)), std::string::npos);
  EXPECT_NE(script.find(std::string(page_interface_global)), std::string::npos);
}

// Dispatch, with the fake platform standing in for the application.
class PageCallTest : public ::testing::Test {
 protected:
  // The webview address is what caller() reports as the current address to the access check.
  PageCallTest() : window_(app_.add_window("main")) {
    window_->fake_webview()->set_url("vornel://localhost/index.html");
  }

  PageCaller caller() const {
    return PageCaller{window_, window_->fake_webview(), "main", "main", window_->fake_webview()->url()};
  }

  // Sends `text` and returns every answer it got.
  std::vector<json> send(const std::string& text, const CommandHandler& handler, bool admit = true) {
    // The answer callback holds its own shared_ptr copies of the answer list and mutex, so they do
    // not depend on this frame staying alive.
    auto answers = std::make_shared<std::vector<json>>();
    auto mutex = std::make_shared<std::mutex>();
    receive_page_message(
        text, key, caller(),
        [this, admit](std::string_view command, const PageCaller& from) {
          ++access_checks_;
          last_checked_ = std::string(command);
          last_address_ = from.current_address ? from.current_address->href() : "";
          return admit;
        },
        handler, app_, [answers, mutex](std::string encoded) {
          std::lock_guard lock(*mutex);
          answers->push_back(json::parse(encoded));
        });
    // Pairs with the callback's lock in case an answer came from another thread.
    std::lock_guard lock(*mutex);
    return *answers;
  }

  test::FakeApp app_;
  std::shared_ptr<test::FakeWindow> window_;
  int access_checks_ = 0;
  std::string last_checked_;
  std::string last_address_;
  int handler_calls_ = 0;
};

// The answer JSON expected for any refusal.
json rejected(std::string message) { return json{{"ok", false}, {"error", std::move(message)}}; }

TEST_F(PageCallTest, WrongKeyIsRefusedBeforeAccessOrHandler) {
  std::string forged = std::string(32, '0') + R"(:{"command":"retry_connection"})";
  // The comma operator counts the call and still returns true.
  auto answers = send(forged, [this](CommandCall) { return ++handler_calls_, true; });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], rejected(std::string(page_key_refused_message)));
  // Both counts at zero show that a wrong key is refused before the access check and before the
  // handler.
  EXPECT_EQ(access_checks_, 0);
  EXPECT_EQ(handler_calls_, 0);
}

TEST_F(PageCallTest, RefusedAccessNeverReachesTheHandler) {
  auto answers = send(message(R"({"command":"prepare_discord"})"),
                      [this](CommandCall) { return ++handler_calls_, true; }, /*admit=*/false);
  ASSERT_EQ(answers.size(), 1u);
  // The access check saw the command and the page address, and its refusal names the command.
  EXPECT_EQ(answers[0], rejected(command_not_allowed_message("prepare_discord")));
  EXPECT_EQ(access_checks_, 1);
  EXPECT_EQ(last_checked_, "prepare_discord");
  EXPECT_EQ(last_address_, "vornel://localhost/index.html");
  EXPECT_EQ(handler_calls_, 0);
}

TEST_F(PageCallTest, EveryCallIsAnsweredExactlyOnce) {
  struct Case {
    const char* name;
    CommandHandler handler;
    json expected;
  };
  // A handler that returns false without answering gives "not found"; one that rejects and then
  // returns false keeps its own answer; one that returns true without answering gets "ended
  // without an answer". Each case yields exactly one answer.
  const std::vector<Case> cases = {
      {"unknown", [](CommandCall) { return false; }, rejected(command_not_found_message("cmd"))},
      {"answered", [](CommandCall call) { return call.resolve(json{{"v", 1}}), true; },
       json{{"ok", true}, {"value", {{"v", 1}}}}},
      {"answered then false", [](CommandCall call) { return call.reject("own"), false; }, rejected("own")},
      {"dropped", [](CommandCall) { return true; }, rejected("command cmd ended without an answer")},
  };
  for (const Case& c : cases) {
    auto answers = send(message(R"({"command":"cmd","args":{"k":"v"}})"), c.handler);
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0], c.expected) << c.name;
  }
}

TEST_F(PageCallTest, HandlerSeesCallerAndArgumentsAndMayAnswerFromAnotherThread) {
  std::thread worker;
  auto answers = std::make_shared<std::vector<std::string>>();
  std::mutex mutex;
  receive_page_message(
      message(R"({"command":"open_discord","args":{"authorizationUrl":"https://x/"}})"), key, caller(),
      [](std::string_view, const PageCaller&) { return true; },
      [&worker](CommandCall call) {
        EXPECT_EQ(call.command(), "open_discord");
        auto from = call.window();
        EXPECT_TRUE(from && from->window->label() == "main");
        auto url = call.optional_string("authorizationUrl");
        EXPECT_TRUE(url && *url == "https://x/");
        // The call is moved to a worker and resolved there after the handler has returned, so the
        // answer arrives after receive_page_message is done.
        worker = std::thread([call = std::move(call)] { call.resolve(nullptr); });
        return true;
      },
      app_, [&](std::string encoded) {
        std::lock_guard lock(mutex);
        answers->push_back(std::move(encoded));
      });
  // Joining first guarantees the worker's answer has been recorded before the list is read.
  worker.join();
  std::lock_guard lock(mutex);
  ASSERT_EQ(answers->size(), 1u);
  EXPECT_EQ(json::parse((*answers)[0]), json::parse(R"({"ok":true,"value":null})"));
}

TEST_F(PageCallTest, MalformedBodyWithTheRightKeyIsRefusedWithoutAccessCheck) {
  auto answers = send(message("{"), [this](CommandCall) { return ++handler_calls_, true; });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], rejected(std::string(malformed_message_message)));
  // A malformed body passes the key check but is refused before any access check.
  EXPECT_EQ(access_checks_, 0);
  EXPECT_EQ(handler_calls_, 0);
}

}  // namespace
}  // namespace vq::platform
