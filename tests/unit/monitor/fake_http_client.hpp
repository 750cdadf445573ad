#pragma once
// An HTTP client for tests: answers from a script, logs every request and
// how much of each body the reader took.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http_client.hpp"

namespace vq::test {

struct FakeAnswer {
  std::optional<platform::HttpResponseHead> head;  // none: the request fails
  std::vector<std::string> chunks;
  bool read_error = false;  // the body breaks off after the chunks
};

inline FakeAnswer fake_answer(long status, std::vector<platform::HttpHeader> headers = {},
                              std::vector<std::string> chunks = {}) {
  return FakeAnswer{platform::HttpResponseHead{status, std::nullopt, std::move(headers)}, std::move(chunks), false};
}

// GET: a healthy status document; HEAD: 204.
inline FakeAnswer healthy_answer(const platform::HttpRequest& request) {
  if (request.method == platform::HttpMethod::Head) return fake_answer(204);
  return fake_answer(200, {{"Content-Type", "application/json"}}, {R"({"allowed":false,"invites":[]})"});
}

class FakeHttpClient final : public platform::HttpClient {
 public:
  using Script = std::function<FakeAnswer(const platform::HttpRequest&)>;

  explicit FakeHttpClient(Script script = healthy_answer) : script_(std::move(script)) {}

  void set_script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }

  platform::Result<platform::HttpBodyEnd> send(const platform::HttpRequest& request,
                                               platform::HttpResponseReader& reader) override {
    Script script;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      chunks_taken_.push_back(0);
      script = script_;
    }
    FakeAnswer answer = script(request);
    if (!answer.head) return platform::fail("no answer");
    if (!reader.on_head(*answer.head)) return platform::HttpBodyEnd::Stopped;
    for (const std::string& chunk : answer.chunks) {
      bool more = reader.on_body(chunk);
      {
        std::lock_guard lock(mutex_);
        ++chunks_taken_.back();
      }
      if (!more) return platform::HttpBodyEnd::Stopped;
    }
    return answer.read_error ? platform::HttpBodyEnd::ReadError : platform::HttpBodyEnd::Complete;
  }

  std::vector<platform::HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Per request, how many chunks were handed to the reader.
  std::vector<int> chunks_taken() const {
    std::lock_guard lock(mutex_);
    return chunks_taken_;
  }

 private:
  mutable std::mutex mutex_;
  Script script_;
  std::vector<platform::HttpRequest> requests_;
  std::vector<int> chunks_taken_;
};

}  // namespace vq::test
