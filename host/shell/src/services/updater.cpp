/*
 * Sends the updater's requests through libsoup and turns each outcome into a reply. A check stores
 * the parsed release in found_, and an install works from that, so a successful check has to come
 * first. Each request's callback holds the Updater and the reply, which keeps both alive until the
 * network answers. Reading the feed and verifying the package are left to parse_release_feed and
 * install_release.
 */
#include "updater.h"

#include <functional>

#include <libsoup/soup.h>

#include "gobject_ptr.h"

namespace shell {

namespace {

using nlohmann::json;
using Fetched = std::function<void(Result<std::string>)>;

// The state of one request, allocated by fetch and freed by the completion callback. It keeps the
// message because the HTTP status is read from it after the request has finished.
struct PendingFetch {
  GObjectPtr<SoupMessage> message;
  Fetched done;
};

// GETs url and hands the body of a 200 answer to done, on the UI thread.
void fetch(SoupSession* session, const std::string& url, Fetched done) {
  SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
  if (!message) {
    // Here done runs before fetch returns; in the other cases it runs later from the main loop.
    done(Error{"not a valid address: " + url});
    return;
  }
  auto* pending = new PendingFetch{GObjectPtr<SoupMessage>::adopt(message), std::move(done)};
  soup_session_send_and_read_async(
      session, message, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Taking ownership first frees the request on both ways out of the callback.
        std::unique_ptr<PendingFetch> pending(static_cast<PendingFetch*>(data));
        GError* raw = nullptr;
        auto body = BytesPtr::adopt(soup_session_send_and_read_finish(SOUP_SESSION(source), result, &raw));
        ErrorPtr error(raw);
        const guint status = soup_message_get_status(pending->message.get());
        // A transport failure leaves no body and sets error, whose text is used. A 404 may well
        // have a body and no error, so its message ends in "HTTP 404".
        if (!body || status != SOUP_STATUS_OK) {
          pending->done(Error{"the release request failed: " +
                              (error ? std::string(error->message) : "HTTP " + std::to_string(status))});
          return;
        }
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
        // g_bytes_get_data may return null for an empty body, which std::string must not be given.
        // Passing the size keeps zero bytes inside a binary package.
        pending->done(std::string(bytes ? bytes : "", size));
      },
      pending);
}

}  // namespace

// Defined here so that updater.h needs no libsoup header.
struct Updater::Session {
  GObjectPtr<SoupSession> soup = GObjectPtr<SoupSession>::adopt(soup_session_new());
};

Updater::Updater(std::string endpoint, std::string pubkey, std::string current_version,
                 std::filesystem::path executable)
    : endpoint_(std::move(endpoint)),
      pubkey_(std::move(pubkey)),
      current_version_(std::move(current_version)),
      executable_(std::move(executable)),
      session_(std::make_unique<Session>()) {}

// Defaulted here because unique_ptr can delete Session only where the type is complete.
Updater::~Updater() = default;

void Updater::check(Reply& reply) {
  // Without a key no release could be verified, so the feed is not even asked.
  if (pubkey_.empty()) {
    reply.reject("the updater has no public key configured");
    return;
  }
  // std::function needs a copyable callback, so the moved Reply sits behind a shared_ptr that all
  // copies share.
  fetch(session_->soup.get(), endpoint_,
        [self = shared_from_this(), reply = std::make_shared<Reply>(std::move(reply))](Result<std::string> body) {
          if (!body) return reply->reject(body.error());
          auto update = parse_release_feed(body.value(), self->current_version_);
          if (!update) return reply->reject(update.error());
          // A check that finds nothing newer clears the earlier find, while a failed request or an
          // unreadable feed returns above and leaves it in place.
          self->found_ = update.value();
          if (!self->found_) return reply->resolve(nullptr);
          reply->resolve({{"currentVersion", self->current_version_},
                          {"version", self->found_->version},
                          {"notes", self->found_->notes},
                          {"pubDate", self->found_->pub_date}});
        });
}

void Updater::download_and_install(Reply& reply) {
  if (!found_) {
    reply.reject("no update was found to install");
    return;
  }
  // The release is captured by value, because another check may replace found_ while the download
  // runs.
  fetch(session_->soup.get(), found_->url,
        [self = shared_from_this(), update = *found_,
         reply = std::make_shared<Reply>(std::move(reply))](Result<std::string> package) {
          if (!package) return reply->reject(package.error());
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(package.value().data());
          auto installed = install_release({bytes, package.value().size()}, update, self->pubkey_,
                                           self->current_version_, self->executable_);
          if (!installed) return reply->reject(installed.error());
          reply->resolve(nullptr);
        });
}

}  // namespace shell
