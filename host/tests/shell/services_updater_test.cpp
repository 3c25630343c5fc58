// The updater service against a stand-in release feed on 127.0.0.1, served from this process's main loop.
#include <optional>

#include <libsoup/soup.h>

#include <gtest/gtest.h>

#include "app_context.h"
#include "fake_windows.h"
#include "shell/services.h"

namespace {

using nlohmann::json;

// Server and service share one thread: a test sets feed_, then call() turns the default main
// context, which runs both the request handler below and the service's pending work until an
// answer arrives. Tests read requests_ to see whether the feed was contacted.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        server_, "/api/release/latest",
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
          // The handler is a captureless lambda because libsoup takes a plain function pointer;
          // the fixture comes back through the user data given as `this` below.
          auto* self = static_cast<UpdaterTest*>(data);
          ++self->requests_;
          soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
          // SOUP_MEMORY_COPY makes libsoup take its own copy of the bytes, so a test may assign a
          // new feed_ between two calls.
          soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, self->feed_.c_str(),
                                           self->feed_.size());
        },
        this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port, so the address is known only after listening and
    // endpoint_ has to be read back from the server.
    ASSERT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error));
    GSList* uris = soup_server_get_uris(server_);
    gchar* base = g_uri_to_string(static_cast<GUri*>(uris->data));
    // The server's URI already ends in a slash, hence the path without a leading one.
    endpoint_ = std::string(base) + "api/release/latest";
    g_free(base);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    windows_.windows = {{"main", {true}}};
  }
  void TearDown() override { g_object_unref(server_); }

  // Calls the service and runs the main loop until it has answered.
  shell::Result<json> call(std::string_view name, std::string pubkey) {
    auto handler = shell::with_services(shell::ServiceSettings{.permissions = context_.permissions,
                                                               .app_data = "/nonexistent",
                                                               .product_name = "Inkwold",
                                                               .version = "0.2.1",
                                                               .identifier = "com.inkwold.desktop",
                                                               .updater_endpoint = endpoint_,
                                                               .updater_pubkey = std::move(pubkey)},
                                        nullptr);
    // Stays empty until the reply callback runs, which is how the loop below tells "not answered
    // yet" from an answer that is an error.
    std::optional<shell::Result<json>> answer;
    {
      // This Reply object ends with the inner block, before the main loop turns; `answer` and
      // `handler` live on until call() returns, so a later answer still has somewhere to go.
      shell::Reply reply([&](shell::Result<json> outcome) { answer.emplace(std::move(outcome)); });
      shell::CommandCall call{name, json::object(), shell::WindowRef(windows_, "main"), reply};
      handler(call);
    }
    // The monotonic clock counts microseconds, so this allows ten seconds and is unaffected by
    // clock changes. Passing TRUE lets each turn sleep until a source is ready instead of
    // spinning.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!answer && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    return answer ? std::move(*answer) : shell::Result<json>(shell::Error{"no answer"});
  }

  SoupServer* server_ = nullptr;
  std::string endpoint_;
  std::string feed_;
  int requests_ = 0;
  FakeWindows windows_;
  shell::CompiledContext context_ = inkwold::build_app_context();
};

constexpr const char* some_key = "c29tZSBrZXk=";

TEST_F(UpdaterTest, ACheckAnswersTheNewerReleaseOrNull) {
  // The release, 0.3.0, is above the running 0.2.1 given in call(). The answer renames pub_date to
  // pubDate, adds currentVersion and leaves out the platform's url and signature.
  feed_ = R"({"version": "0.3.0", "notes": "Faster saves", "pub_date": "2026-12-01T12:00:00Z",
    "platforms": {"linux-x86_64": {"url": "https://example.org/inkwold", "signature": "c2ln"}}})";
  auto newer = call("updater|check", some_key);
  ASSERT_TRUE(newer.ok()) << newer.error();
  EXPECT_EQ(newer.value(), json::parse(R"({"currentVersion": "0.2.1", "version": "0.3.0", "notes": "Faster saves",
    "pubDate": "2026-12-01T12:00:00Z"})"));

  // An equal version is a successful answer holding null, not an error, and the empty platforms
  // object does not matter then.
  feed_ = R"({"version": "0.2.1", "platforms": {}})";
  auto same = call("updater|check", some_key);
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_TRUE(same.value().is_null());
}

TEST_F(UpdaterTest, NothingIsAskedOrInstalledWithoutAKeyOrAFoundRelease) {
  // The missing key has to be noticed before the feed is contacted, which is why the request count
  // must still be 0.
  EXPECT_FALSE(call("updater|check", "").ok());
  EXPECT_EQ(requests_, 0);
  // Each call() builds a new handler, so no release found by an earlier check can be carried into
  // this install.
  EXPECT_FALSE(call("updater|download_and_install", some_key).ok());
}

}  // namespace
