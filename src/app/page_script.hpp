#pragma once

#include <string>

#include "url/url.hpp"

namespace vq::app {

// The page-side name of the platform's invoke function.
inline constexpr std::string_view page_invoke_function = "window.__VORNEL_IPC__.invoke";

// The script injected into the top frame of every page: on a page of the game
// origin it defines the frozen global __VORNEL_DESKTOP__ with prepareDiscord
// and openDiscord; elsewhere it defines nothing.
std::string build_page_script(const url::Url& game_root);

}  // namespace vq::app
