#pragma once
// A plain blocking TCP client for talking to a return listener the way a
// browser would, and for the ways a browser would not.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hang_limit.hpp"

namespace vq::oauth::testing_support {

class LoopbackClient {
 public:
  // Connects to 127.0.0.1:port; connected() is false when refused.
  explicit LoopbackClient(std::uint16_t port);
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends everything, in pieces of `piece` bytes with a pause after each.
  void send(std::string_view bytes, std::size_t piece = 0,
            std::chrono::milliseconds pause = std::chrono::milliseconds(0));
  void shutdown_sending();
  void close();
  // Everything until the listener closes (or `limit` passes).
  std::string receive_all(std::chrono::milliseconds limit = test::hang_limit);

 private:
  int fd_ = -1;
};

// The answer to `request` sent whole on a fresh connection.
std::string send_and_receive(std::uint16_t port, std::string_view request);

// True once no socket of this process listens on the port, looking for up
// to `limit`. Whether a connection is refused would also depend on other
// processes, which may take the port once the listener has let it go.
bool listener_ended(std::uint16_t port, std::chrono::milliseconds limit = test::hang_limit);

}  // namespace vq::oauth::testing_support
