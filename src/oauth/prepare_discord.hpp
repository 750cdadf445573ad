#pragma once
// prepare_discord: opens a fresh loopback return and answers its address,
// "http://127.0.0.1:{port}/oauth/callback/{token}".

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include <asio/awaitable.hpp>

#include "oauth/return_listener.hpp"
#include "oauth/return_state.hpp"
#include "platform/api/app.hpp"
#include "platform/api/command.hpp"
#include "platform/api/random.hpp"

namespace vq::oauth {

inline constexpr std::string_view prepare_failed_message = "Could not prepare Discord return";
inline constexpr std::string_view port_failed_message = "Could not find Discord return port";
inline constexpr std::string_view random_failed_message = "Could not secure Discord return";

using RandomFill = platform::Result<void> (*)(std::span<std::byte>);

// The command's body, on a worker thread. Never waits: the bind address is a
// literal, so no name lookup happens.
platform::CommandAnswer prepare_discord(platform::App& app, const platform::CallerWindow& caller,
                                        const std::shared_ptr<DiscordReturnState>& state,
                                        RandomFill random = &platform::secure_random, ListenerTimings timings = {});

// The task run_prepare_discord starts: decodes the call (calling window, then
// `oauth`), runs the body and answers.
asio::awaitable<void> prepare_discord_task(platform::CommandCall call);

}  // namespace vq::oauth
