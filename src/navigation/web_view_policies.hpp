#pragma once
// What the game's web view may do: which navigations proceed, and that new
// windows, downloads and camera or microphone requests are refused.

#include <atomic>

#include "platform/api/app.hpp"
#include "platform/api/window.hpp"
#include "url/url.hpp"

namespace vq::navigation {

// Game origin (that of `game_root`): load. The recovery screen: load once per
// grant of `recovery_permission`, which this takes back. Other https without
// credentials: hand to the default browser and refuse. Everything else: refuse.
bool allow_navigation(platform::App& app, const url::Url& game_root, std::atomic<bool>& recovery_permission,
                      const url::Url& target);

// Never opens a window; an https address without credentials goes to the
// default browser, the game origin's included.
platform::NewWindowResponse deny_new_window(platform::App& app, const url::Url& target,
                                            const platform::NewWindowFeatures& features);

bool refuse_download(platform::WebView& webview, const platform::DownloadEvent& event);

bool deny_media_capture(platform::WebView& webview, platform::MediaDevice device);

}  // namespace vq::navigation
