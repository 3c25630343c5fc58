#include "downloads.h"

#include <filesystem>
#include <string>

#include <gtk/gtk.h>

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

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer save_without_asking) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), save_without_asking);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, bool save_without_asking) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                   GINT_TO_POINTER(save_without_asking ? 1 : 0));
}

}  // namespace shell
