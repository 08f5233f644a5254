// The page's receiving stream as WebKit reads it: asynchronous reads on the GTK loop, texts in
// the order pushed, one per line, and what a reader that is gone leaves behind.
#include "framework/gtk/message_stream.h"
#include "gtk_rig.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace zelvik::fw::gtk;
using zelvik::test::pump_until;

namespace {

struct Read {
  bool done = false;
  std::string bytes;
  std::optional<int> error; // a GIOErrorEnum
  char buffer[64];
};

// Starts one read of up to `count` bytes; the loop completes it.
void start_read(GInputStream* stream, Read& r, gsize count, GCancellable* cancel = nullptr) {
  g_input_stream_read_async(
      stream, r.buffer, count, G_PRIORITY_DEFAULT, cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& r = *static_cast<Read*>(data);
        GError* e = nullptr;
        gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &e);
        if (n >= 0)
          r.bytes.assign(r.buffer, static_cast<std::size_t>(n));
        else
          r.error = e->code;
        g_clear_error(&e);
        r.done = true;
      },
      &r);
}

std::string read_now(GInputStream* stream, gsize count) {
  Read r;
  start_read(stream, r, count);
  EXPECT_TRUE(pump_until([&] { return r.done; }));
  return r.bytes;
}

struct Stream {
  GInputStream* s = message_stream_new();
  ~Stream() { g_object_unref(s); }
};

TEST(MessageStream, ReadsTextsInOrderOneLineEachInTheReadersPieces) {
  Stream st;
  message_stream_push(st.s, "{\"a\":1}");
  message_stream_push(st.s, "{\n\"b\":\r\n2}"); // only whitespace can break a JSON text
  EXPECT_EQ(message_stream_unread(st.s), 19u);
  EXPECT_EQ(read_now(st.s, 5), "{\"a\":");
  EXPECT_EQ(read_now(st.s, 64), "1}\n{ \"b\":  2}\n");
  EXPECT_EQ(message_stream_unread(st.s), 0u);

  // A read that finds nothing waits for the next push.
  Read waiting;
  start_read(st.s, waiting, 64);
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(waiting.done);
  message_stream_push(st.s, "x");
  ASSERT_TRUE(pump_until([&] { return waiting.done; }));
  EXPECT_EQ(waiting.bytes, "x\n");

  // After the end: what was pushed before it, then the end of the body; later pushes are dropped.
  message_stream_push(st.s, "last");
  message_stream_end(st.s);
  message_stream_push(st.s, "dropped");
  EXPECT_EQ(read_now(st.s, 64), "last\n");
  EXPECT_EQ(read_now(st.s, 64), "");
  EXPECT_FALSE(message_stream_closed(st.s));
}

TEST(MessageStream, AWaitingReadThatIsCancelledOrEndedLeavesTheStreamAccordingly) {
  {
    Stream st;
    GCancellable* cancel = g_cancellable_new();
    Read r;
    start_read(st.s, r, 64, cancel);
    g_cancellable_cancel(cancel);
    ASSERT_TRUE(pump_until([&] { return r.done; }));
    EXPECT_EQ(r.error, G_IO_ERROR_CANCELLED);
    // Nobody reads a stream whose read was given up: it counts as closed and keeps nothing.
    EXPECT_TRUE(message_stream_closed(st.s));
    message_stream_push(st.s, "x");
    EXPECT_EQ(message_stream_unread(st.s), 0u);
    g_object_unref(cancel);
  }
  // Cancelled before its answer ran (a read that found a text is answered from the loop), or
  // before its cancellation was seen, with a text pushed meanwhile: the reader is gone all the
  // same.
  for (bool text_first : {true, false}) {
    Stream st;
    GCancellable* cancel = g_cancellable_new();
    if (text_first)
      message_stream_push(st.s, "x");
    Read r;
    start_read(st.s, r, 64, cancel);
    g_cancellable_cancel(cancel);
    if (!text_first)
      message_stream_push(st.s, "y");
    ASSERT_TRUE(pump_until([&] { return r.done; }));
    EXPECT_EQ(r.error, G_IO_ERROR_CANCELLED) << text_first;
    EXPECT_TRUE(message_stream_closed(st.s)) << text_first;
    message_stream_push(st.s, "z");
    EXPECT_EQ(message_stream_unread(st.s), 0u) << text_first;
    g_object_unref(cancel);
  }
  {
    Stream st;
    Read r;
    start_read(st.s, r, 64);
    message_stream_end(st.s);
    ASSERT_TRUE(pump_until([&] { return r.done; }));
    EXPECT_EQ(r.bytes, "");
    EXPECT_FALSE(r.error);
  }
  {
    Stream st;
    message_stream_push(st.s, "unread");
    bool closed = false;
    g_input_stream_close_async(
        st.s, G_PRIORITY_DEFAULT, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &closed);
    ASSERT_TRUE(pump_until([&] { return closed; }));
    EXPECT_TRUE(message_stream_closed(st.s));
    EXPECT_EQ(message_stream_unread(st.s), 0u);
  }
}

} // namespace
