#include "close_guard.h"

#include <memory>

#include "gobject_ptr.h"

namespace shell {

namespace {

constexpr const char* before_close_call = R"js(
const hook = window.__inkwoldBeforeClose;
if (typeof hook === 'function') await hook();
)js";

struct CloseState {
  bool waiting = false;   // the page's hook is running
  bool released = false;  // the next close request goes through
};

// What each pending wait holds: the window (so it can be closed later) and the state it shares with the
// other wait and the signal handler.
struct PendingClose {
  GObjectPtr<GtkWidget> window;
  std::shared_ptr<CloseState> state;
};

// The first of the two waits to end (the page's promise settled, or the timeout) closes the window.
void finish(const PendingClose& pending) {
  if (!pending.state->waiting) return;
  pending.state->waiting = false;
  pending.state->released = true;
  if (gtk_widget_get_realized(pending.window.get())) gtk_window_close(GTK_WINDOW(pending.window.get()));
}

gboolean on_delete_event(GtkWidget* window, GdkEvent*, gpointer data) {
  const auto& state = *static_cast<std::shared_ptr<CloseState>*>(data);
  if (state->released) return FALSE;
  if (state->waiting) return TRUE;
  state->waiting = true;

  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
  webkit_web_view_call_async_javascript_function(
      view, before_close_call, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingClose> pending(static_cast<PendingClose*>(data));
        GError* raw = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw);
        ErrorPtr error(raw);  // a hook that fails still lets the window close
        if (value) g_object_unref(value);
        finish(*pending);
      },
      new PendingClose{GObjectPtr<GtkWidget>::retain(window), state});

  const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(before_close_timeout);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(timeout.count()),
      [](gpointer data) {
        finish(*static_cast<PendingClose*>(data));
        return G_SOURCE_REMOVE;
      },
      new PendingClose{GObjectPtr<GtkWidget>::retain(window), state},
      [](gpointer data) { delete static_cast<PendingClose*>(data); });
  return TRUE;
}

}  // namespace

void guard_close(GtkWindow* window) {
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_delete_event),
                        new std::shared_ptr<CloseState>(std::make_shared<CloseState>()),
                        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<CloseState>*>(data); },
                        G_CONNECT_DEFAULT);
}

}  // namespace shell
