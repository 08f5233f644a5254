#include "framework/gtk/message_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct StreamState {
  std::string buffer;     // pushed and not read yet, from `offset` on
  std::size_t offset = 0;
  bool ended = false;
  bool closed = false;
  // The last read's cancellable: once it is cancelled the reader is gone (WebKit cancels a load's
  // reads and never closes the stream nor reads again).
  GCancellable* reader_cancel = nullptr;
  // A read that came when nothing was there; answered by the next push, the end or its
  // cancellation.
  GTask* pending = nullptr;
  void* pending_buffer = nullptr;
  gsize pending_count = 0;
  GSource* cancel_watch = nullptr;

  bool has_data() const { return offset < buffer.size(); }

  // Nothing will read any more: what is left goes.
  void close() {
    closed = true;
    buffer.clear();
    offset = 0;
  }

  bool reader_gone() {
    if (!closed && reader_cancel && g_cancellable_is_cancelled(reader_cancel))
      close();
    return closed;
  }

  void remember_reader(GCancellable* cancellable) {
    if (cancellable == reader_cancel)
      return;
    if (cancellable)
      g_object_ref(cancellable);
    if (reader_cancel)
      g_object_unref(reader_cancel);
    reader_cancel = cancellable;
  }

  // Up to `count` bytes of what is there (none at all at the end).
  gssize copy_out(void* to, gsize count) {
    const gsize n = std::min<gsize>(count, buffer.size() - offset);
    std::memcpy(to, buffer.data() + offset, n);
    offset += n;
    if (offset == buffer.size()) {
      buffer.clear();
      offset = 0;
    }
    return static_cast<gssize>(n);
  }

  // Takes the waiting read out before answering it: its callback may read again at once.
  GTask* take_pending() {
    GTask* task = pending;
    pending = nullptr;
    if (cancel_watch) {
      g_source_destroy(cancel_watch);
      g_source_unref(cancel_watch);
      cancel_watch = nullptr;
    }
    return task;
  }

  // Whether a read can be answered now: with a text, with the end, or as given up.
  bool answerable() { return has_data() || ended || reader_gone(); }

  // Answers a read: as cancelled once its reader is gone (nothing is taken for it), else with
  // what is there (nothing at the end).
  void answer(GTask* task, void* to, gsize count) {
    if (reader_gone())
      g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "read cancelled");
    else
      g_task_return_int(task, copy_out(to, count));
    g_object_unref(task);
  }

  void answer_pending() {
    if (!pending || !answerable())
      return;
    void* to = pending_buffer;
    const gsize count = pending_count;
    answer(take_pending(), to, count);
  }
};

} // namespace

struct ZelvikMessageStream {
  GInputStream parent;
  StreamState* state;
};

struct ZelvikMessageStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(ZelvikMessageStream, zelvik_message_stream, G_TYPE_INPUT_STREAM)

namespace {

StreamState& state_of(gpointer stream) {
  return *reinterpret_cast<ZelvikMessageStream*>(stream)->state;
}

// Only asynchronous reads can wait for a text; a blocking read finds what is there or is told
// to come back.
gssize read_now(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  StreamState& s = state_of(stream);
  if (s.has_data() || s.ended)
    return s.copy_out(buffer, count);
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "no message yet");
  return -1;
}

gboolean on_read_cancelled(GCancellable*, gpointer stream) {
  StreamState& s = state_of(stream);
  s.close();
  s.answer_pending();
  return G_SOURCE_REMOVE;
}

void read_later(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer user_data) {
  StreamState& s = state_of(stream);
  s.remember_reader(cancellable);
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  if (s.answerable())
    return s.answer(task, buffer, count);
  s.pending = task;
  s.pending_buffer = buffer;
  s.pending_count = count;
  if (cancellable) {
    s.cancel_watch = g_cancellable_source_new(cancellable);
    g_source_set_callback(s.cancel_watch, G_SOURCE_FUNC(on_read_cancelled), stream, nullptr);
    g_source_attach(s.cancel_watch, g_task_get_context(task));
  }
}

gssize read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gboolean close_now(GInputStream* stream, GCancellable*, GError**) {
  state_of(stream).close();
  return TRUE;
}

// On the caller's thread, not the default's worker thread: the state is the GTK thread's.
void close_later(GInputStream* stream, int, GCancellable* cancellable,
                 GAsyncReadyCallback callback, gpointer user_data) {
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  g_task_return_boolean(task, close_now(stream, cancellable, nullptr));
  g_object_unref(task);
}

gboolean close_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

} // namespace

static void zelvik_message_stream_init(ZelvikMessageStream* self) {
  self->state = new StreamState;
}

// A waiting read holds the stream (its task's source object), so none is left by now.
static void zelvik_message_stream_finalize(GObject* object) {
  auto* self = reinterpret_cast<ZelvikMessageStream*>(object);
  if (self->state->reader_cancel)
    g_object_unref(self->state->reader_cancel);
  delete self->state;
  G_OBJECT_CLASS(zelvik_message_stream_parent_class)->finalize(object);
}

static void zelvik_message_stream_class_init(ZelvikMessageStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = zelvik_message_stream_finalize;
  GInputStreamClass* in = G_INPUT_STREAM_CLASS(klass);
  in->read_fn = read_now;
  in->read_async = read_later;
  in->read_finish = read_finish;
  in->close_fn = close_now;
  in->close_async = close_later;
  in->close_finish = close_finish;
}

namespace zelvik::fw::gtk {

GInputStream* message_stream_new() {
  return G_INPUT_STREAM(g_object_new(zelvik_message_stream_get_type(), nullptr));
}

void message_stream_push(GInputStream* stream, std::string_view text) {
  StreamState& s = state_of(stream);
  if (s.reader_gone() || s.ended)
    return;
  if (s.offset > 0 && s.offset * 2 > s.buffer.size()) {
    s.buffer.erase(0, s.offset);
    s.offset = 0;
  }
  const std::size_t from = s.buffer.size();
  s.buffer.append(text);
  std::replace_if(
      s.buffer.begin() + static_cast<std::ptrdiff_t>(from), s.buffer.end(),
      [](char ch) { return ch == '\n' || ch == '\r'; }, ' ');
  s.buffer.push_back('\n');
  s.answer_pending();
}

void message_stream_end(GInputStream* stream) {
  StreamState& s = state_of(stream);
  s.ended = true;
  s.answer_pending();
}

bool message_stream_closed(GInputStream* stream) {
  return state_of(stream).reader_gone();
}

std::size_t message_stream_unread(GInputStream* stream) {
  const StreamState& s = state_of(stream);
  return s.buffer.size() - s.offset;
}

} // namespace zelvik::fw::gtk
