/*
 * Delays the closing of a window until its page has had a chance to store the latest changes. The
 * first delete-event is stopped and starts the page's hook through run_before_close. If storing
 * failed, a dialog asks whether to close anyway; otherwise the window is closed by a second
 * delete-event, which is let through. CloseState carries this progress between the events and is
 * shared by the signal handler, the pending hook and the dialog. The page's answer races a
 * timeout, and only the first outcome counts.
 */
#include "close_guard.h"

#include <memory>

#include "gobject_ptr.h"

namespace shell {

namespace {

// Answers "stored" or "failed"; a script that cannot run at all (the page is gone) answers nothing.
constexpr const char* before_close_call = R"js(
const hook = window.__inkwoldBeforeClose;
if (typeof hook !== 'function') return 'stored';
try {
  await hook();
  return 'stored';
} catch (error) {
  console.error('the latest changes could not be stored before closing:', error);
  return 'failed';
}
)js";

// Shared by the page's answer and the timeout; the first of them to arrive reports.
struct HookRun {
  // Called at most once, with whichever outcome arrives first.
  std::function<void(BeforeClose)> done;
  bool reported = false;

  void report(BeforeClose outcome) {
    if (reported) return;
    reported = true;
    done(outcome);
  }
};

using HookRunPtr = std::shared_ptr<HookRun>;

// Null, which is what a failed script call yields, and non-string values count as no answer. A
// string other than "stored" counts as failed.
BeforeClose outcome_of(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return BeforeClose::no_answer;
  GCharPtr text(jsc_value_to_string(value));
  return g_strcmp0(text.get(), "stored") == 0 ? BeforeClose::stored : BeforeClose::failed;
}

struct CloseState {
  bool busy = false;      // the page's hook is running, or the author is being asked
  bool released = false;  // the next close request goes through
};

struct GuardedWindow {
  // A reference of its own keeps the widget valid while the hook or the dialog is pending, even if
  // the window is destroyed meanwhile.
  GObjectPtr<GtkWidget> window;
  std::shared_ptr<CloseState> state;

  void close() const {
    state->busy = false;
    // Must be set before gtk_window_close, which raises delete-event again; on_delete_event would
    // otherwise run the hook once more.
    state->released = true;
    // A window destroyed while the answer was pending is no longer realized and has nothing left
    // to close.
    if (gtk_widget_get_realized(window.get())) gtk_window_close(GTK_WINDOW(window.get()));
  }
};

// The last changes were not stored: the window stays until the author chooses to close it anyway.
void ask_before_losing_changes(const GuardedWindow& guarded) {
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(guarded.window.get()), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "Your latest changes could not be saved");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "Inkwold could not store what you wrote last (is the disk full?). If you close the window now, those "
      "changes are lost. Keep it open to free some space or to copy your text somewhere safe.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Changes not saved");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Close Anyway", GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Keep Open", GTK_RESPONSE_CANCEL);
  // Pressing Enter keeps the window open, the choice that loses nothing.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        const auto& guarded = *static_cast<GuardedWindow*>(data);
        // GLib holds the closure while the handler runs, so guarded stays valid although the
        // dialog is destroyed here.
        gtk_widget_destroy(GTK_WIDGET(dialog));
        if (response == GTK_RESPONSE_REJECT) {
          guarded.close();
        } else {
          // Any other response, such as dismissing the dialog with Escape, keeps the window.
          // Clearing busy lets the next close request run the hook again.
          guarded.state->busy = false;
        }
      }),
      new GuardedWindow(guarded), [](gpointer data, GClosure*) { delete static_cast<GuardedWindow*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

gboolean on_delete_event(GtkWidget* window, GdkEvent*, gpointer data) {
  const auto& state = *static_cast<std::shared_ptr<CloseState>*>(data);
  // FALSE lets GTK destroy the window; TRUE below stops the close. Requests made while busy are
  // swallowed, so there is never a second hook run or dialog at once.
  if (state->released) return FALSE;
  if (state->busy) return TRUE;
  state->busy = true;
  // The web view must be the window's direct child.
  run_before_close(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))),
                   [guarded = GuardedWindow{GObjectPtr<GtkWidget>::retain(window), state}](BeforeClose outcome) {
                     // No answer closes the window just like "stored", so a hung or vanished page
                     // cannot hold it open.
                     if (outcome == BeforeClose::failed) {
                       ask_before_losing_changes(guarded);
                     } else {
                       guarded.close();
                     }
                   });
  return TRUE;
}

}  // namespace

void run_before_close(WebKitWebView* view, std::function<void(BeforeClose)> done) {
  // The script call and the timer each get a heap-allocated shared pointer and free it themselves.
  // The timer is not cancelled by an answer, so done and all it captured live until both are
  // finished.
  auto run = std::make_shared<HookRun>(HookRun{std::move(done)});
  // The null world name runs the script in the page's own world, where the hook is defined; -1
  // marks the script as null-terminated.
  webkit_web_view_call_async_javascript_function(
      view, before_close_call, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<HookRunPtr> run(static_cast<HookRunPtr*>(data));
        GError* raw = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw);
        ErrorPtr error(raw);
        const BeforeClose outcome = outcome_of(value);
        if (value) g_object_unref(value);
        (*run)->report(outcome);
      },
      new HookRunPtr(run));

  const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(before_close_timeout);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(timeout.count()),
      [](gpointer data) {
        (*static_cast<HookRunPtr*>(data))->report(BeforeClose::no_answer);
        return G_SOURCE_REMOVE;
      },
      new HookRunPtr(run), [](gpointer data) { delete static_cast<HookRunPtr*>(data); });
}

void guard_close(GtkWindow* window) {
  // Each window gets its own CloseState. The handler's share goes with the signal connection,
  // while pending callbacks keep theirs.
  g_signal_connect_data(
      window, "delete-event", G_CALLBACK(on_delete_event),
      new std::shared_ptr<CloseState>(std::make_shared<CloseState>()),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<CloseState>*>(data); }, G_CONNECT_DEFAULT);
}

}  // namespace shell
