#pragma once
// What the game's web view in window "main" may do.

#include "app/connection.hpp"
#include "platform/api/app.hpp"
#include "platform/api/window.hpp"
#include "platform/api/window_state.hpp"
#include "url/url.hpp"

namespace vq::navigation {

// Game origin: load. The recovery screen: load once per permission that
// show_recovery granted. Other https without credentials: hand to the default
// browser and refuse. Everything else: refuse.
bool allow_navigation(platform::App& app, app::Connection& connection, const url::Url& target);

// Never opens a window; an https address without credentials goes to the
// default browser, the game origin's included.
platform::NewWindowResponse deny_new_window(platform::App& app, const url::Url& target,
                                            const platform::NewWindowFeatures& features);

bool refuse_download(platform::WebView& webview, const platform::DownloadEvent& event);

bool deny_media_capture(platform::WebView& webview, platform::MediaDevice device);

// Times game page loads for the stuck-load test and retitles the window.
void on_game_page_load(app::Connection& connection, platform::WebView& webview, const url::Url& page,
                       platform::PageLoadEvent event);

// A close request saves the window state and ends the client with status 0.
void on_main_window_close_requested(platform::App& app, platform::StateFlags saved,
                                    const platform::WindowEvent& event);

}  // namespace vq::navigation
