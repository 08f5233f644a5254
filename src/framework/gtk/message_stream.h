#pragma once
// The body of one long response from the custom scheme, which the page reads as it comes: each
// text pushed is followed by a line break and reaches the reader in the order pushed. WebKit
// reads it on the GTK thread; push and end are called there too.
#include <gio/gio.h>
#include <cstddef>
#include <string_view>

namespace zelvik::fw::gtk {

// A new, open stream (the caller owns the reference).
GInputStream* message_stream_new();

// Appends `text` as one line (its own line breaks become spaces, which is all they can be in a
// JSON text); a no-op once the stream is closed or ended.
void message_stream_push(GInputStream* stream, std::string_view text);

// The reader sees the end of the body after what was pushed so far.
void message_stream_end(GInputStream* stream);

// True once the reader closed the stream or gave up a read (the page went away, the load was
// cancelled): nothing will read it any more.
bool message_stream_closed(GInputStream* stream);

// The bytes pushed and not read yet.
std::size_t message_stream_unread(GInputStream* stream);

} // namespace zelvik::fw::gtk
