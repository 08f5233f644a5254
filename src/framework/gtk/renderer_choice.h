#pragma once
// How WebKitGTK draws the page on this machine. Its DMA-BUF renderer shares buffers with the GPU;
// with no GPU render node it falls back to software GL and paints several times slower than the
// plain shared-memory path. So without a usable render node (and unless the user already chose
// through WEBKIT_DISABLE_DMABUF_RENDERER) the client turns that renderer off for its web process.
#include <filesystem>
#include <optional>
#include <string>

namespace zelvik::fw::gtk {

inline constexpr const char* kDisableDmabufRendererVar = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Whether `dri_dir` holds a GPU render node (renderD*) this process can open for reading and
// writing.
bool has_usable_render_node(const std::filesystem::path& dri_dir);

// The value to give WEBKIT_DISABLE_DMABUF_RENDERER, or nothing to leave it as it is: the user's
// own value (`user_value` non-null, even empty) always stays.
std::optional<std::string> dmabuf_renderer_override(const char* user_value,
                                                    const std::filesystem::path& dri_dir);

// Applies the choice to this process's environment. Call before GTK and WebKit start (no other
// threads yet), so that the web process inherits it.
void choose_web_renderer(const std::filesystem::path& dri_dir = "/dev/dri");

} // namespace zelvik::fw::gtk
