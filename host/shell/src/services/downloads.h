// Downloads started by the pages (the front end's exports are `<a download>` links to blobs it made): the
// author picks where the file goes in the native save dialog, which opens in the Downloads folder with the
// suggested name.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// Test builds pass save_without_asking: files go straight to the Downloads folder under their suggested name.
void handle_downloads(WebKitWebContext* context, bool save_without_asking);

}  // namespace shell
