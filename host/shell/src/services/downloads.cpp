#include "downloads.h"

#include <filesystem>
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "gobject_ptr.h"

namespace shell {

namespace {

std::filesystem::path downloads_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

// Only the last part of what the server or page suggests: a name, never a path of its own.
std::string safe_name(const char* suggested) {
  const std::string name = suggested ? std::filesystem::path(suggested).filename().string() : "";
  return name.empty() || name == "." || name == ".." ? "download" : name;
}

void ask_for_destination(WebKitDownload* download, const std::string& name) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* toplevel = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = toplevel && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, downloads_folder().c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());

  // The download waits, unstarted, until the author has chosen; the handler holds it until then.
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* download = static_cast<WebKitDownload*>(data);
        GCharPtr path(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                                      : nullptr);
        if (path) {
          webkit_download_set_allow_overwrite(download, TRUE);  // the dialog has asked about an existing file
          webkit_download_set_destination(download, path.get());
        } else {
          webkit_download_cancel(download);
        }
        g_object_unref(dialog);
      }),
      g_object_ref(download), [](gpointer data, GClosure*) { g_object_unref(data); }, G_CONNECT_DEFAULT);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer save_without_asking) {
  const std::string name = safe_name(suggested);
  if (save_without_asking) {
    webkit_download_set_destination(download, (downloads_folder() / name).c_str());
  } else {
    ask_for_destination(download, name);
  }
  return TRUE;
}

// The page that started a download hears how it ended, as the event "inkwold-download" on its window: detail
// {path} where the file was saved, or {failed: true}. A download the author cancelled says nothing.
void tell_page(WebKitDownload* download, const nlohmann::json& detail) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return;
  const std::string script =
      "window.dispatchEvent(new CustomEvent('inkwold-download', { detail: " + detail.dump() + " }))";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

constexpr const char* failure_key = "inkwold-download-failure";

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  g_object_set_data(G_OBJECT(download), failure_key, GINT_TO_POINTER(cancelled ? 1 : 2));
}

// "finished" follows "failed" too.
void on_finished(WebKitDownload* download, gpointer) {
  const int failure = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(download), failure_key));
  const char* destination = webkit_download_get_destination(download);
  if (failure == 2) {
    tell_page(download, {{"failed", true}});
  } else if (failure == 0 && destination) {
    tell_page(download, {{"path", destination}});
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer save_without_asking) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), save_without_asking);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, bool save_without_asking) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                   GINT_TO_POINTER(save_without_asking ? 1 : 0));
}

}  // namespace shell
