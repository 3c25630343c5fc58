// The IPC bridge: a document-start script that defines window.__INKWOLD_IPC__ in every page of the app's
// scheme, and the script-message handler that turns its messages into command calls and answers them.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "shell/command.h"
#include "shell/windows.h"

namespace shell {

class IpcBridge {
 public:
  IpcBridge(CommandHandler handler, WindowSet& windows) : handler_(std::move(handler)), windows_(windows) {}

  // Installs the script and the handler for one window's web view. The bridge must outlive the view.
  void attach(WebKitUserContentManager* content, WebKitWebView* view, std::string label);

 private:
  struct Endpoint;
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer endpoint);
  void dispatch(const Endpoint& endpoint, JSCValue* message, Reply& reply);

  CommandHandler handler_;
  WindowSet& windows_;
};

}  // namespace shell
