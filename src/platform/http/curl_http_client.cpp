/*
 * Implements HttpClient on one libcurl easy handle that configure sets up once and send reuses for
 * every request. send builds the header list, points the header and write callbacks at an Exchange
 * on its own stack, performs the transfer, and then detaches those pointers. Exchange gathers the
 * header lines of the current answer and hands the head to the reader just before the first body
 * chunk, or after the transfer when no body came. A refusal from the reader aborts the transfer
 * through the write callback. Error texts join libcurl's description of the code with the detail
 * left in the error buffer.
 */
#include "platform/http/curl_http_client.hpp"

#include <curl/curl.h>

#include <utility>

namespace vq::platform {
namespace {

// Only spaces and tabs are trimmed, as in header values: "  a b\t" becomes "a b".
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One request's progress, as the libcurl callbacks see it.
struct Exchange {
  CURL* handle = nullptr;
  HttpResponseReader* reader = nullptr;
  // Headers of the answer being received; restarted at each status line, so
  // after redirects and interim answers only the final answer's remain.
  std::vector<HttpHeader> headers;
  // The blank line after the headers has arrived; header lines after it,
  // without a new status line, are trailers.
  bool headers_complete = false;
  // Ensures on_head is called at most once per exchange.
  bool head_delivered = false;
  // Tells a refusal by the reader apart from a transfer failure; once it is set, send returns
  // Stopped whatever code libcurl reports.
  bool stopped = false;

  // False when the reader turned the answer down.
  bool deliver_head() {
    head_delivered = true;
    HttpResponseHead head;
    long status = 0;
    // Status and length are read from the handle at delivery time, so after redirects they belong
    // to the last answer.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    head.status = status;
    curl_off_t length = -1;
    // libcurl gives -1 when no length is known, and content_length then stays empty.
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    head.headers = std::move(headers);
    // Puts the moved-from vector back into a known empty state.
    headers.clear();
    if (!reader->on_head(head)) stopped = true;
    return !stopped;
  }

  void header_line(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (head_delivered) return;
    // A status line starts a new answer and drops the headers of a redirect or an interim 1xx
    // answer.
    if (line.starts_with("HTTP/")) {
      headers.clear();
      headers_complete = false;
      return;
    }
    if (line.empty()) {
      headers_complete = true;
      return;
    }
    if (headers_complete) return;  // a trailer
    // "X: a" followed by " b" gives X the value "a b". A folded line that comes before any header
    // is dropped.
    if (line.front() == ' ' || line.front() == '\t') {
      // An obsolete folded line continues the header before it.
      if (!headers.empty()) {
        std::string_view more = trim_blanks(line);
        if (!more.empty()) {
          if (!headers.back().value.empty()) headers.back().value.push_back(' ');
          headers.back().value.append(more);
        }
      }
      return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    // The name is kept as received, and the value has its surrounding blanks trimmed.
    headers.push_back(HttpHeader{std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
  }

  bool body(std::string_view chunk) {
    // A false return reaches on_write, which returns CURL_WRITEFUNC_ERROR so that libcurl aborts
    // the transfer.
    if (!head_delivered && !deliver_head()) return false;
    // An empty chunk only triggers delivery of the head.
    if (chunk.empty()) return true;
    if (!reader->on_body(chunk)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Exchange*>(user)->header_line(std::string_view(data, size * count));
  // Every header line counts as consumed; returning less than its length would abort the transfer.
  return size * count;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  if (!static_cast<Exchange*>(user)->body(std::string_view(data, size * count))) return CURL_WRITEFUNC_ERROR;
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient(std::unique_ptr<CURL, CurlDeleter> handle, HttpClientOptions options)
      : handle_(std::move(handle)), options_(std::move(options)) {}

  Result<void> configure() {
    error_[0] = '\0';
    // Timeouts without signals: this client runs on a thread of its own.
    if (auto r = set(CURLOPT_NOSIGNAL, 1L); !r) return r;
    // libcurl writes its detailed message into error_, and describe appends it.
    if (auto r = set(CURLOPT_ERRORBUFFER, static_cast<char*>(error_)); !r) return r;
    if (auto r = set(CURLOPT_USERAGENT, options_.user_agent.c_str()); !r) return r;
    // Only http and https are allowed, for the first request and for every redirect target.
    if (auto r = set(CURLOPT_PROTOCOLS_STR, "http,https"); !r) return r;
    if (auto r = set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https"); !r) return r;
    if (auto r = set(CURLOPT_FOLLOWLOCATION, 1L); !r) return r;
    if (auto r = set(CURLOPT_MAXREDIRS, options_.max_redirects); !r) return r;
    if (auto r = set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count())); !r) return r;
    if (auto r = set(CURLOPT_TIMEOUT_MS, static_cast<long>(options_.request_timeout.count())); !r) return r;
    if (auto r = set(CURLOPT_HEADERFUNCTION, &on_header); !r) return r;
    if (auto r = set(CURLOPT_WRITEFUNCTION, &on_write); !r) return r;
    return {};
  }

  Result<HttpBodyEnd> send(const HttpRequest& request, HttpResponseReader& reader) override {
    CURL* h = handle_.get();
    // The fragment is never sent to a server.
    std::string address = request.url.href(/*exclude_fragment=*/true);
    ProxySettings proxy = proxy_from_environment(request.url.scheme(), options_.environment);

    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const HttpHeader& header : request.headers) {
      // "Name;" is libcurl's way of sending a header with an empty value.
      std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      // The returned pointer is the list head; on failure the old list stays owned by header_list
      // and is freed on return.
      curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
      if (grown == nullptr) return fail("out of memory for request headers");
      (void)header_list.release();
      // Ownership is released first so that reset does not free the list that `grown` still heads.
      header_list.reset(grown);
    }

    Exchange exchange;
    exchange.handle = h;
    exchange.reader = &reader;
    error_[0] = '\0';

    // Setup errors are collected here rather than returned, so the pointers below are still
    // cleared from the handle.
    Result<void> prepared = [&]() -> Result<void> {
      if (auto r = set(CURLOPT_URL, address.c_str()); !r) return r;
      if (request.method == HttpMethod::Head) {
        if (auto r = set(CURLOPT_NOBODY, 1L); !r) return r;
      } else {
        // HTTPGET also undoes a NOBODY left on the reused handle by an earlier HEAD.
        if (auto r = set(CURLOPT_HTTPGET, 1L); !r) return r;
      }
      // An empty proxy keeps libcurl from reading the environment again.
      if (auto r = set(CURLOPT_PROXY, proxy.proxy.c_str()); !r) return r;
      if (auto r = set(CURLOPT_NOPROXY, proxy.no_proxy.c_str()); !r) return r;
      if (auto r = set(CURLOPT_HTTPHEADER, header_list.get()); !r) return r;
      if (auto r = set(CURLOPT_HEADERDATA, static_cast<void*>(&exchange)); !r) return r;
      if (auto r = set(CURLOPT_WRITEDATA, static_cast<void*>(&exchange)); !r) return r;
      return {};
    }();

    // When preparation failed, no transfer is attempted.
    CURLcode code = prepared ? curl_easy_perform(h) : CURLE_OK;

    // The handle outlives this call; leave it pointing at nothing of it.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    if (!prepared) return std::unexpected(prepared.error());

    if (exchange.stopped) return HttpBodyEnd::Stopped;
    if (code == CURLE_OK) {
      // No body arrived (HEAD, or an empty body): the head comes now.
      if (!exchange.head_delivered && !exchange.deliver_head()) return HttpBodyEnd::Stopped;
      return HttpBodyEnd::Complete;
    }
    // A failure after the head means the body broke off partway; a failure before it is returned
    // as an error, and the reader is never called.
    if (exchange.head_delivered) return HttpBodyEnd::ReadError;
    return fail(describe(code));
  }

 private:
  template <class Value>
  Result<void> set(CURLoption option, Value value) {
    CURLcode code = curl_easy_setopt(handle_.get(), option, value);
    if (code != CURLE_OK) return fail(describe(code));
    return {};
  }

  std::string describe(CURLcode code) const {
    std::string message = curl_easy_strerror(code);
    // The buffer is cleared before each request, so no detail from an earlier request gets
    // appended.
    if (error_[0] != '\0') message += std::string(": ") + error_;
    return message;
  }

  std::unique_ptr<CURL, CurlDeleter> handle_;
  HttpClientOptions options_;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

Result<std::unique_ptr<HttpClient>> make_http_client(HttpClientOptions options) {
  // libcurl's global set-up, once per process.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail(std::string("libcurl set-up failed: ") + curl_easy_strerror(global));
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return fail("libcurl could not create a handle");
  auto client = std::make_unique<CurlHttpClient>(std::move(handle), std::move(options));
  // When configure fails, the client and its handle are destroyed here.
  if (auto configured = client->configure(); !configured) return std::unexpected(configured.error());
  return std::unique_ptr<HttpClient>(std::move(client));
}

}  // namespace vq::platform
