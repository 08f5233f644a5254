#pragma once
// How WebKitGTK draws the page on this machine. Without a GPU its GPU paths run over software GL:
// the DMA-BUF renderer, the accelerated compositor and Skia's GPU painting then spend seconds
// compiling shaders on the CPU before the first paint. So without a usable GPU render node the
// client turns all three off for its web process (each one unless the user already chose it
// through its variable), and the page is painted by the CPU directly.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zelvik::fw::gtk {

inline constexpr const char* kDisableDmabufRendererVar = "WEBKIT_DISABLE_DMABUF_RENDERER";
inline constexpr const char* kDisableCompositingVar = "WEBKIT_DISABLE_COMPOSITING_MODE";
inline constexpr const char* kCpuPaintingVar = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether `dri_dir` holds a GPU render node (renderD*) this process can open for reading and
// writing.
bool has_usable_render_node(const std::filesystem::path& dri_dir);

// The variables to set (name, value) for the web process: none when a render node is usable; a
// variable the user set (even to an empty value) is never among them. `user_value` answers the
// user's value of a variable, or null when it is not set.
std::vector<std::pair<std::string, std::string>>
software_rendering_overrides(const std::function<const char*(const char*)>& user_value,
                             const std::filesystem::path& dri_dir);

// Applies the choice to this process's environment. Call before GTK and WebKit start (no other
// threads yet), so that the web process inherits it.
void choose_web_renderer(const std::filesystem::path& dri_dir = "/dev/dri");

} // namespace zelvik::fw::gtk
