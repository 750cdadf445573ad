#pragma once
// The shared record of the Discord sign-in return: the game root and the one
// pending return, behind the subsystem's only mutex.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/command.hpp"
#include "platform/api/error.hpp"
#include "platform/runtime/oneshot.hpp"
#include "url/url.hpp"

namespace vq::oauth {

inline constexpr std::string_view game_origin_only_message = "Discord integration is only available to the game origin";

// Seconds a prepared return stays valid, and its listener's lifetime.
inline constexpr std::uint64_t return_lifetime_seconds = 300;

struct PendingReturn {
  std::string token;                         // 64 lower-case hex digits
  std::optional<std::string> discord_state;  // set once, by open_discord
  std::uint64_t expires_at = 0;              // Unix seconds
  // Dropping it (with the record) ends the return's listener, as sending does.
  platform::OneshotSender cancel;
};

class DiscordReturnState {
 public:
  explicit DiscordReturnState(url::Url root) : game_root(std::move(root)) {}
  DiscordReturnState(const DiscordReturnState&) = delete;
  DiscordReturnState& operator=(const DiscordReturnState&) = delete;

  // Never written after setup; read without the lock.
  const url::Url game_root;

  // The pending return, reachable only while the lock is held. Hold it for
  // short, non-blocking work only: never across a wait, socket I/O, a window
  // operation or the opening of the browser.
  class Locked {
   public:
    std::optional<PendingReturn>& operator*() const { return *pending_; }
    std::optional<PendingReturn>* operator->() const { return pending_; }

   private:
    friend class DiscordReturnState;
    Locked(std::mutex& mutex, std::optional<PendingReturn>& pending);
    std::unique_lock<std::mutex> lock_;
    std::optional<PendingReturn>* pending_;
  };
  Locked lock_pending();

 private:
  std::mutex mutex_;
  std::optional<PendingReturn> pending_;
};

// The caller of a Discord command must be window "main" showing a page of the
// game origin, without credentials, at the moment of the call.
platform::Result<void> require_game_origin(const DiscordReturnState& state, const platform::CallerWindow& caller);

// Withdraws the pending return, if any, and signals its listener to end.
void cancel_pending_return(DiscordReturnState& state);

}  // namespace vq::oauth
