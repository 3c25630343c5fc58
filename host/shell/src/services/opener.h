// Hands URLs and files to the desktop: the system browser, mail client or file manager. Links clicked in the
// front end reach it through a listener put into every page; top-level navigations away from the app through
// the window's navigation policy.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/result.h"

namespace shell {

struct OpenerSettings {
  std::span<const std::string_view> url_scope;
  // Test builds: opened URLs and revealed files are appended here, one a line, instead of launching anything.
  std::filesystem::path record_file;
};

// URLs outside the scope, or that do not read whole as one URI with a host, are refused.
Status open_url(const OpenerSettings& opener, std::string_view url);
// Shows the file selected in the file manager, or opens its folder when no file manager answers.
Status reveal_item_in_dir(const OpenerSettings& opener, const std::filesystem::path& path);

// Puts the link-click listener into every page of the app that this content manager serves.
void add_link_click_listener(WebKitUserContentManager* content);

// For a navigation policy decision: a user's top-level navigation to an http(s) address goes to the opener
// instead of replacing the app. Returns whether it was handed over (the caller then ignores the navigation).
bool hand_navigation_to_opener(const OpenerSettings& opener, WebKitNavigationAction* action);

}  // namespace shell
