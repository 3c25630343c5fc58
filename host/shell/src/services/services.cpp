// The router for "<service>|<operation>" calls: the permission gate, then the operation. Every call is answered
// on the UI thread that delivered it.
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "shell/services.h"

#include "dialogs.h"
#include "opener.h"
#include "updater.h"

namespace shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The checks run in this order because indexing a const json by a key it lacks is undefined. An
// empty string counts as a valid argument.
Result<std::string> string_arg(const json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return Error{std::string("the argument ") + key + " must be a string"};
  }
  return args[key].get<std::string>();
}

// Anything but a real JSON true is false: with "recursive" set to 1 or "true", a removal stays
// non-recursive.
bool flag_arg(const json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

Error file_error(const char* what, const fs::path& path, const std::error_code& error) {
  return Error{std::string(what) + " " + path.string() + ": " + error.message()};
}

// On Linux this link names the binary of the running process. The overload with an error code does
// not throw for a failed read, and the path is then empty.
std::filesystem::path running_executable() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error);
}

class Services {
 public:
  // The later initialisers read settings_, because the parameter has already been moved from. This
  // relies on settings_ being declared first among the fields.
  explicit Services(ServiceSettings settings)
      : settings_(std::move(settings)),
        scope_(settings_.permissions.file_scope, settings_.app_data),
        opener_{settings_.permissions.opener_scope, settings_.opener_record_file},
        updater_(std::make_shared<Updater>(settings_.updater_endpoint, settings_.updater_pubkey, settings_.version,
                                           running_executable())) {}

  // The permission gate runs before any routing, so a refused call reaches no service. After it, a
  // call either hands its reply to the updater or a dialog and returns, or gets a result that is
  // sent at the end.
  void handle(std::string_view service, std::string_view operation, CommandCall& call) {
    if (auto allowed = check_operation_allowed(settings_.permissions, call.window.label(), service, operation);
        !allowed) {
      call.reply.reject(allowed.error());
      return;
    }
    // The updater and the dialogs answer once the network or the author has.
    if (service == "updater" && operation == "check") return updater_->check(call.reply);
    if (service == "updater" && operation == "download_and_install") return updater_->download_and_install(call.reply);
    // A true result means the dialog code has taken over the reply. On false the call falls
    // through to the error below, since no later branch matches "dialog".
    if (service == "dialog" && show_dialog(operation, call.args, call.window.label(), call.reply)) return;
    // This error stands unless a branch below replaces it. For example, updater|download matches
    // no branch and is answered with this text.
    Result<json> answer =
        Error{"the operation " + std::string(service) + "|" + std::string(operation) + " is not available in this app"};
    if (service == "fs") answer = files(operation, call.args);
    if (service == "path") answer = paths(operation, call.args);
    if (service == "app") answer = application(operation);
    if (service == "opener") answer = open(operation, call.args);
    if (answer) {
      call.reply.resolve(std::move(answer).value());
    } else {
      call.reply.reject(answer.error());
    }
  }

 private:
  // The path is resolved against the file scope before the operation is looked at. Every operation
  // here therefore needs a string "path", and the code below works only on the resolved target,
  // never on the text the page sent.
  Result<json> files(std::string_view operation, const json& args) {
    auto requested = string_arg(args, "path");
    if (!requested) return Error{requested.error()};
    auto path = scope_.resolve(requested.value());
    if (!path) return Error{path.error()};
    const fs::path& target = path.value();
    std::error_code error;

    // symlink_status does not follow a final link, so a link whose target is gone still counts as
    // existing.
    if (operation == "exists") return json(fs::exists(fs::symlink_status(target, error)));
    if (operation == "mkdir") {
      if (flag_arg(args, "recursive")) {
        // An existing folder is no error in the recursive form, unlike in the branch below.
        fs::create_directories(target, error);
      } else if (!fs::create_directory(target, error) && !error) {
        // create_directory returns false without an error when the folder is already there. That
        // case is turned into a failure, so a plain mkdir reports that it made nothing.
        error = std::make_error_code(std::errc::file_exists);
      }
      if (error) return file_error("cannot create the folder", target, error);
      return json(nullptr);
    }
    if (operation == "read_dir") {
      json entries = json::array();
      // If the folder cannot be opened, the iterator equals the end, the loop body does not run,
      // and the error is reported after it.
      for (const fs::directory_entry& entry : fs::directory_iterator(target, error)) {
        // The entry is described without following links: a link to a folder has isSymlink true
        // and isDirectory false.
        const fs::file_status status = entry.symlink_status();
        entries.push_back({{"name", entry.path().filename().string()},
                           {"isDirectory", fs::is_directory(status)},
                           {"isFile", fs::is_regular_file(status)},
                           {"isSymlink", fs::is_symlink(status)}});
      }
      if (error) return file_error("cannot read the folder", target, error);
      return entries;
    }
    if (operation == "read_text_file") {
      std::ifstream in(target, std::ios::binary);
      std::ostringstream text;
      if (!fs::is_regular_file(target, error) || !(text << in.rdbuf())) {
        return Error{"cannot read the file " + target.string()};
      }
      return json(text.str());
    }
    if (operation == "write_text_file") {
      auto contents = string_arg(args, "contents");
      if (!contents) return Error{contents.error()};
      if (auto written = write_file_atomically(target, contents.value()); !written) return Error{written.error()};
      return json(nullptr);
    }
    if (operation == "remove") {
      // On failure remove_all returns the largest value of its type, which also passes the > 0
      // test, so error has to be examined before removed.
      const bool removed = flag_arg(args, "recursive") ? fs::remove_all(target, error) > 0 : fs::remove(target, error);
      if (error) return file_error("cannot remove", target, error);
      if (!removed) {
        // The library treats a missing target as nothing removed, not as an error, so the error
        // code is supplied here.
        return file_error("cannot remove", target, std::make_error_code(std::errc::no_such_file_or_directory));
      }
      return json(nullptr);
    }
    return Error{"the operation fs|" + std::string(operation) + " is not available in this app"};
  }

  // Lexical operations on path texts; only resolve_directory names a real folder.
  Result<json> paths(std::string_view operation, const json& args) {
    // This operation and join come before the shared "path" argument is read, because neither of
    // them takes one.
    if (operation == "resolve_directory") {
      auto directory = string_arg(args, "directory");
      if (!directory) return Error{directory.error()};
      if (directory.value() != "AppData") return Error{"unknown directory " + directory.value()};
      return json(settings_.app_data.string());
    }
    if (operation == "join") {
      if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array()) {
        return Error{"the argument paths must be an array of strings"};
      }
      fs::path joined;
      for (const json& part : args["paths"]) {
        if (!part.is_string()) return Error{"the argument paths must be an array of strings"};
        // An absolute part replaces everything before it, so "/a" and "/b" give "/b". Relative
        // parts are appended: "drafts", "../local" and "a.txt" become "local/a.txt" once
        // normalised. An empty array gives an empty string.
        joined /= part.get<std::string>();
      }
      return json(joined.lexically_normal().string());
    }
    auto text = string_arg(args, "path");
    if (!text) return Error{text.error()};
    const fs::path path(text.value());
    if (operation == "normalize") return json(path.lexically_normal().string());
    // A trailing slash leaves no file name: "/a/b/" gives an empty string and "/a/b" gives "b".
    if (operation == "basename") return json(path.filename().string());
    if (operation == "dirname") return json(path.parent_path().string());
    // The dot is kept and only the last extension counts: "x.tar.gz" gives ".gz", while ".profile"
    // gives an empty string.
    if (operation == "extname") return json(path.extension().string());
    if (operation == "is_absolute") return json(path.is_absolute());
    return Error{"the operation path|" + std::string(operation) + " is not available in this app"};
  }

  // The result starts as the "not available" error and is overwritten by the branch that matches,
  // so an unknown operation needs no branch of its own.
  Result<json> open(std::string_view operation, const json& args) const {
    Status opened = Error{"the operation opener|" + std::string(operation) + " is not available in this app"};
    if (operation == "open_url") {
      auto url = string_arg(args, "url");
      if (!url) return Error{url.error()};
      opened = open_url(opener_, url.value());
    }
    if (operation == "reveal_item_in_dir") {
      auto requested = string_arg(args, "path");
      if (!requested) return Error{requested.error()};
      // Revealing a file goes through the same scope as the fs operations, so a path those refuse
      // is refused here too.
      auto path = scope_.resolve(requested.value());
      if (!path) return Error{path.error()};
      opened = reveal_item_in_dir(opener_, path.value());
    }
    if (!opened) return Error{opened.error()};
    return json(nullptr);
  }

  Result<json> application(std::string_view operation) const {
    if (operation == "version") return json(settings_.version);
    if (operation == "name") return json(settings_.product_name);
    if (operation == "identifier") return json(settings_.identifier);
    return Error{"the operation app|" + std::string(operation) + " is not available in this app"};
  }

  ServiceSettings settings_;
  FileScope scope_;
  OpenerSettings opener_;
  // It is held by shared_ptr because Updater calls shared_from_this() to stay alive while a
  // request runs.
  std::shared_ptr<Updater> updater_;
};

}  // namespace

// Copies of the returned handler share one Services, and with it the update remembered between a
// check and an install.
CommandHandler with_services(ServiceSettings settings, CommandHandler host_commands) {
  auto services = std::make_shared<Services>(std::move(settings));
  return [services, host_commands = std::move(host_commands)](CommandCall& call) {
    // The name is split at the first bar: "fs|read_dir" gives "fs" and "read_dir", and any further
    // bar stays in the operation.
    const std::size_t bar = call.name.find('|');
    // A name without a bar belongs to the host's own commands. If there is no such handler, false
    // tells the caller that nobody took the call.
    if (bar == std::string_view::npos) return host_commands ? host_commands(call) : false;
    services->handle(call.name.substr(0, bar), call.name.substr(bar + 1), call);
    // True means the call was taken, even when it was rejected or will be answered later.
    return true;
  };
}

}  // namespace shell
