#pragma once
// The page side of the page interface: a script injected at document start
// into the top frame, before any script of the page, that defines
// window.__VORNEL_IPC__.invoke(command, args).

#include <string>
#include <string_view>

#include "platform/api/app_builder.hpp"

namespace vq::platform {

inline constexpr std::string_view page_interface_global = "__VORNEL_IPC__";
// The script-message channel the bridge posts to.
inline constexpr std::string_view page_message_channel = "vornelIpc";

// The bridge for this run. The key appears in it once, as a constant of a
// closure that no page script can reach.
std::string bridge_script(const PageKey& key);

}  // namespace vq::platform
