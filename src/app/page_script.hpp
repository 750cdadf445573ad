#pragma once

#include <string>

#include "url/url.hpp"

namespace vq::app {

// The script injected into the top frame of every page: on a page of the game
// origin it defines the frozen global __VORNEL_DESKTOP__ with prepareDiscord
// and openDiscord; elsewhere it defines nothing.
std::string build_page_script(const url::Url& game_root);

}  // namespace vq::app
