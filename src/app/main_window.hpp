#pragma once
// What the client does with window "main"'s own events: game page loads and
// the close request.

#include "app/connection.hpp"
#include "platform/api/app.hpp"
#include "platform/api/window.hpp"
#include "platform/api/window_state.hpp"
#include "url/url.hpp"

namespace vq::app {

// Times game page loads for the stuck-load test and retitles the window.
void on_game_page_load(Connection& connection, platform::WebView& webview, const url::Url& page,
                       platform::PageLoadEvent event);

// A close request saves the window state and ends the client with status 0.
void on_main_window_close_requested(platform::App& app, platform::StateFlags saved,
                                    const platform::WindowEvent& event);

}  // namespace vq::app
