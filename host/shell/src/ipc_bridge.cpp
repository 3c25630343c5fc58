#include "ipc_bridge.h"

#include <exception>
#include <memory>

#include <nlohmann/json.hpp>

#include "app_scheme.h"
#include "gobject_ptr.h"

namespace shell {

namespace {

constexpr const char* channel = "inkwold";

// Runs before any page script. The message handler answers every message with a JSON envelope,
// {"ok": value} or {"error": "..."}; invoke() resolves with the value or rejects with the plain error string.
// A rejection by WebKit itself arrives as an Error object and is turned into its message, so callers only
// ever see strings.
constexpr const char* bridge_script = R"js((() => {
  if (window.__INKWOLD_IPC__) return;
  const channel = window.webkit.messageHandlers.inkwold;
  const post = channel.postMessage.bind(channel);
  const asText = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
  const invoke = (command, args) => {
    let message;
    try {
      message = JSON.stringify({ cmd: command, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return post(message).then(
      (text) => {
        const reply = JSON.parse(text);
        if ('error' in reply) throw reply.error;
        return reply.ok;
      },
      (e) => {
        throw asText(e);
      },
    );
  };
  Object.defineProperty(window, '__INKWOLD_IPC__', { value: Object.freeze({ invoke }) });
})();)js";

Reply::Sink reply_sink(WebKitScriptMessageReply* reply, JSCContext* context) {
  return [reply = ScriptReplyPtr::retain(reply),
          context = GObjectPtr<JSCContext>::retain(context)](Result<nlohmann::json> outcome) {
    nlohmann::json envelope = nlohmann::json::object();
    if (outcome) {
      envelope["ok"] = std::move(outcome).value();
    } else {
      envelope["error"] = outcome.error();
    }
    const std::string text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  };
}

}  // namespace

struct IpcBridge::Endpoint {
  IpcBridge* bridge;
  WebKitWebView* view;
  std::string label;
};

void IpcBridge::attach(WebKitUserContentManager* content, WebKitWebView* view, std::string label) {
  const std::string pages = std::string(app_origin) + "/*";
  const char* const allow_list[] = {pages.c_str(), nullptr};
  UserScriptPtr script =
      UserScriptPtr::adopt(webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content, script.get());

  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel, nullptr);
  // The content manager owns the endpoint and frees it when the handler goes with it.
  auto endpoint = std::make_unique<Endpoint>(Endpoint{this, view, std::move(label)});
  g_signal_connect_data(
      content, "script-message-with-reply-received::inkwold", G_CALLBACK(on_message), endpoint.release(),
      [](gpointer p, GClosure*) { delete static_cast<Endpoint*>(p); }, G_CONNECT_DEFAULT);
}

gboolean IpcBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
  const auto& endpoint = *static_cast<const Endpoint*>(data);
  Reply answer(reply_sink(reply, jsc_value_get_context(message)));
  try {
    endpoint.bridge->dispatch(endpoint, message, answer);
  } catch (const std::exception& fault) {
    answer.reject(std::string("the command failed: ") + fault.what());
  }
  return TRUE;
}

void IpcBridge::dispatch(const Endpoint& endpoint, JSCValue* message, Reply& reply) {
  // Only pages of the app's own scheme may call commands. Navigation elsewhere is refused as well; this
  // check stands on its own.
  if (!is_app_uri(webkit_web_view_get_uri(endpoint.view))) {
    reply.reject("IPC is only answered for pages of the app");
    return;
  }
  if (!jsc_value_is_string(message)) {
    reply.reject("malformed IPC message");
    return;
  }
  GCharPtr text(jsc_value_to_string(message));
  const nlohmann::json parsed = nlohmann::json::parse(text.get(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    reply.reject("malformed IPC message");
    return;
  }
  const std::string& name = parsed["cmd"].get_ref<const std::string&>();
  static const nlohmann::json no_args = nlohmann::json::object();
  const nlohmann::json& args = parsed.contains("args") ? parsed["args"] : no_args;

  CommandCall call{name, args, WindowRef(windows_, endpoint.label), reply};
  if (!handler_(call)) reply.reject("command " + name + " not found");
}

}  // namespace shell
