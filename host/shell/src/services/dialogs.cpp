/*
 * Turns a JSON request into a modal GTK message box or native file chooser and answers the
 * caller's Reply from the response handler, after show_dialog has already returned. show_dialog
 * looks up the parent window, picks the builder by operation name, and the builder moves the Reply
 * into a heap record owned by the signal connection. Missing or mistyped arguments fall back to
 * defaults, so a sparse request still brings up a dialog. An unknown operation leaves the Reply
 * with the caller.
 */
#include "dialogs.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "gobject_ptr.h"

namespace shell {

namespace {

using nlohmann::json;

std::string text_arg(const json& args, const char* key, std::string fallback = {}) {
  // The contains test has to come before args[key], because reading an absent key of a const json
  // object is undefined behaviour.
  return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : fallback;
}

bool flag_arg(const json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

// Windows are named after their label (see the window), so a dialog finds the window it belongs to.
GtkWindow* window_labelled(std::string_view label) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  // Stops at the first match. With no match the result is null, and the dialog then opens without
  // a parent.
  for (GList* item = toplevels; item && !found; item = item->next) {
    if (gtk_widget_get_name(GTK_WIDGET(item->data)) == label) found = GTK_WINDOW(item->data);
  }
  // Frees only the list cells; the windows in it still belong to GTK.
  g_list_free(toplevels);
  return found;
}

// The reply travels with the dialog and is answered from its response handler.
struct PendingDialog {
  Reply reply;
};

void show_message(const json& args, GtkWindow* parent, Reply& reply) {
  const std::string kind = text_arg(args, "kind", "info");
  const std::string buttons = text_arg(args, "buttons", "Ok");
  // Any kind other than "error" or "warning", misspelt ones included, shows as information;
  // unknown button sets likewise become a single OK.
  const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                              : kind == "warning" ? GTK_MESSAGE_WARNING
                                                  : GTK_MESSAGE_INFO;
  const GtkButtonsType choice = buttons == "YesNo"      ? GTK_BUTTONS_YES_NO
                                : buttons == "OkCancel" ? GTK_BUTTONS_OK_CANCEL
                                                        : GTK_BUTTONS_OK;
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  // The message is passed as an argument to "%s", never as the format itself, so a text such as
  // "100% done" appears as written.
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, type, choice, "%s", text_arg(args, "message").c_str());
  const std::string title = text_arg(args, "title");
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        auto* pending = static_cast<PendingDialog*>(data);
        // Closing the dialog without a button arrives here as a response too and counts as false,
        // just like No or Cancel.
        pending->reply.resolve(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
        // Destroying the dialog ends the signal connection that owns the pending record, so the
        // reply is answered first.
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      new PendingDialog{std::move(reply)}, [](gpointer data, GClosure*) { delete static_cast<PendingDialog*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

void add_filters(GtkFileChooser* chooser, const json& args) {
  // Without a usable filter list the chooser gets no filter at all.
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return;
  for (const json& entry : args["filters"]) {
    if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_arg(entry, "name").c_str());
    for (const json& extension : entry["extensions"]) {
      // Extensions come without a dot: "md" becomes the pattern "*.md". Entries that are not
      // strings are skipped.
      if (extension.is_string()) gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
  }
}

json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  json paths = json::array();
  // Each name is copied into the JSON array, so the list and its strings can be freed right after
  // the loop.
  for (GSList* item = files; item; item = item->next) paths.push_back(static_cast<const char*>(item->data));
  g_slist_free_full(files, g_free);
  if (multiple) return paths;
  // A single choice is answered as a plain string, not as a list of one, and as null when the
  // chooser gave no path.
  return paths.empty() ? json(nullptr) : paths.front();
}

void show_chooser(bool save, const json& args, GtkWindow* parent, Reply& reply) {
  // Saving always asks for one file, so "directory" and "multiple" count only when opening.
  const bool directory = !save && flag_arg(args, "directory");
  const bool multiple = !save && flag_arg(args, "multiple");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text_arg(args, "title", save ? "Save" : "Open");
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // "/home/a/notes.md" opens the folder /home/a with the name notes.md filled in. A bare
    // "notes.md" sets only the name, "/home/a/" only the folder, and an empty path neither.
    const std::filesystem::path suggested(text_arg(args, "defaultPath"));
    if (suggested.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
    if (suggested.has_filename()) gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
  }
  add_filters(chooser, args);

  struct PendingChooser {
    Reply reply;
    // Kept beside the reply because the handler is a plain function pointer and cannot capture the
    // local variable.
    bool multiple;
  };
  // The native dialog holds itself until its response; the handler drops the last reference.
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* pending = static_cast<PendingChooser*>(data);
        // Every response but accept answers null. The paths must be read before the unref below,
        // which may end the chooser.
        pending->reply.resolve(response == GTK_RESPONSE_ACCEPT
                                   ? chosen_paths(GTK_FILE_CHOOSER(dialog), pending->multiple)
                                   : json(nullptr));
        g_object_unref(dialog);
      }),
      new PendingChooser{std::move(reply), multiple},
      [](gpointer data, GClosure*) { delete static_cast<PendingChooser*>(data); }, G_CONNECT_DEFAULT);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

bool show_dialog(std::string_view operation, const json& args, std::string_view window_label, Reply& reply) {
  GtkWindow* parent = window_labelled(window_label);
  if (operation == "message") {
    show_message(args, parent, reply);
  } else if (operation == "open" || operation == "save") {
    show_chooser(operation == "save", args, parent, reply);
  } else {
    return false;
  }
  // True means a dialog now holds the reply, not that the author has chosen.
  return true;
}

}  // namespace shell
