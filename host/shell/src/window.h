// One top-level window with its web view, made from a window of the configuration.
#pragma once

#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gobject_ptr.h"
#include "ipc_bridge.h"
#include "services/opener.h"
#include "shell/context.h"

namespace shell {

class Window {
 public:
  struct Options {
    const HostWindowConfig& config;
    WebKitWebContext* web_context;
    GdkPixbuf* icon;
    IpcBridge& bridge;
    // Where links to the outside world and navigations away from the app go.
    const OpenerSettings& opener;
    // Test builds: the view WebKitWebDriver drives, writing console messages to standard output.
    bool controlled_by_automation = false;
    bool console_to_stdout = false;
    // Called on the UI thread once GTK has destroyed the window; the owner may free the Window in it.
    std::function<void()> on_destroyed;
  };

  // Creates the window and starts loading its page; shows it once that page has loaded when the configuration
  // says so.
  explicit Window(Options options);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  // UI thread only.
  void show();
  void close();
  void focus();
  bool is_visible() const;
  WebKitWebView* web_view() const { return view_.get(); }

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static void show_when_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  GObjectPtr<GtkWidget> window_;
  GObjectPtr<WebKitWebView> view_;
  std::function<void()> on_destroyed_;
  const OpenerSettings& opener_;
  bool destroyed_ = false;
};

}  // namespace shell
