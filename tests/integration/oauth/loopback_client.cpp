#include "loopback_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace vq::oauth::testing_support {

// When socket or connect fails, fd_ stays -1. connected() reports this, and every other method
// then does nothing.
LoopbackClient::LoopbackClient(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Disables Nagle's algorithm, so each small piece leaves as its own segment instead of being
  // held back and merged. A failure here is ignored.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

LoopbackClient::~LoopbackClient() { close(); }

void LoopbackClient::send(std::string_view bytes, std::size_t piece, std::chrono::milliseconds pause) {
  // A piece size of 0 means the whole string is handed to one send call.
  if (piece == 0) piece = bytes.size();
  while (!bytes.empty() && fd_ >= 0) {
    const std::size_t length = std::min(piece, bytes.size());
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    const ssize_t sent = ::send(fd_, bytes.data(), length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // Any other error, or 0, stops sending and silently leaves the rest unsent.
    if (sent <= 0) return;
    // send may take fewer bytes than asked; the remainder goes out on the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
}

void LoopbackClient::shutdown_sending() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void LoopbackClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string LoopbackClient::receive_all(std::chrono::milliseconds limit) {
  std::string received;
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (fd_ >= 0) {
    // Rounded down to whole milliseconds, so less than 1 ms left ends the read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    // A timeout or a poll error ends the read with whatever has arrived so far.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // recv returning 0 means the peer closed: that is the normal end of an answer.
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

std::string send_and_receive(std::uint16_t port, std::string_view request) {
  LoopbackClient client(port);
  if (!client.connected()) return "(refused)";
  client.send(request);
  return client.receive_all();
}

namespace {

// The inodes of the TCP sockets listening on `port`, from a table in the
// format of /proc/net/tcp.
std::set<std::string> listening_inodes(const char* table, std::uint16_t port) {
  std::set<std::string> inodes;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeouts, inode;
    // Fields are separated by whitespace. `local` is a hexadecimal address:port pair.
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeouts >> inode;
    const auto colon = local.rfind(':');
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
    // The port is hexadecimal in the table: port 8080 appears as 1F90.
    if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
  }
  return inodes;
}

bool listening_here(std::uint16_t port) {
  std::set<std::string> inodes = listening_inodes("/proc/net/tcp", port);
  inodes.merge(listening_inodes("/proc/net/tcp6", port));
  if (inodes.empty()) return false;
  std::error_code error;
  // With the error_code overloads, an unreadable directory or link yields no match instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const auto target = std::filesystem::read_symlink(entry.path(), error).string();
    // The targets look like socket:[<inode>]; the substring strips the 8-character prefix and the
    // closing bracket.
    if (target.starts_with("socket:[") && inodes.contains(target.substr(8, target.size() - 9))) return true;
  }
  return false;
}

}  // namespace

// Returns false only if the port is still held by this process when `limit` runs out.
bool listener_ended(std::uint16_t port, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!listening_here(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace vq::oauth::testing_support
