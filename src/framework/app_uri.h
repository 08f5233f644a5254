#pragma once
// Where the embedded page lives inside the web view, and which links may leave it.
//
// The page is served from the custom scheme "zelvik" under the one host "app":
//   zelvik://app/index.html, zelvik://app/assets/index-abc.js, ...
// Every document of that origin is the application's own page; nothing else is.
#include <string>
#include <string_view>

namespace zelvik::fw {

inline constexpr std::string_view kAppScheme = "zelvik";
inline constexpr std::string_view kAppOrigin = "zelvik://app";

// The bridge's two addresses on that origin. The page posts its message texts to the first, one
// per line, and reads every text for it, one per line, from the second's long-lived response.
inline constexpr std::string_view kBridgeSendUri = "zelvik://app/bridge/send";
inline constexpr std::string_view kBridgeReceiveUri = "zelvik://app/bridge/receive";

// zelvik://app/<path> for a page path such as "index.html" (a leading "/" is dropped).
std::string app_uri(std::string_view path);

// True when `uri` is a document of the application's origin: "zelvik://app/" followed by a path,
// compared exactly (the web view hands URIs over in normalised form).
bool is_app_uri(std::string_view uri);

// True for the links that a blocked navigation hands to the opener instead: http, https and tg.
// The opener decides on its own which of them it really opens.
bool is_external_link(std::string_view uri);

} // namespace zelvik::fw
