// Ownership of GLib, GObject and WebKit handles. RefPtr holds one reference and copies by taking another;
// OwnedPtr frees a handle that has a single owner.
#pragma once

#include <memory>
#include <utility>

#include <glib-object.h>
#include <webkit2/webkit2.h>

namespace shell {

template <class T, auto ref_fn, auto unref_fn>
class RefPtr {
 public:
  RefPtr() = default;
  // Takes over a reference the caller already owns ("transfer full").
  static RefPtr adopt(T* p) { return RefPtr(p); }
  // Takes a new reference ("transfer none").
  static RefPtr retain(T* p) { return RefPtr(p ? static_cast<T*>(ref_fn(p)) : nullptr); }

  RefPtr(const RefPtr& other) : p_(other.p_ ? static_cast<T*>(ref_fn(other.p_)) : nullptr) {}
  RefPtr(RefPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~RefPtr() {
    if (p_) unref_fn(p_);
  }

  T* get() const { return p_; }
  // Hands the reference to a callee that takes it ("transfer full").
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit RefPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

namespace detail {
inline gpointer object_ref(gpointer p) { return g_object_ref(p); }
inline void object_unref(gpointer p) { g_object_unref(p); }
template <auto free_fn>
struct Free {
  template <class T>
  void operator()(T* p) const {
    free_fn(p);
  }
};
}  // namespace detail

template <class T>
using GObjectPtr = RefPtr<T, detail::object_ref, detail::object_unref>;
using ScriptReplyPtr =
    RefPtr<WebKitScriptMessageReply, webkit_script_message_reply_ref, webkit_script_message_reply_unref>;
using UserScriptPtr = RefPtr<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;
using BytesPtr = RefPtr<GBytes, g_bytes_ref, g_bytes_unref>;
using UriPtr = RefPtr<GUri, g_uri_ref, g_uri_unref>;
using MessageHeadersPtr = RefPtr<SoupMessageHeaders, soup_message_headers_ref, soup_message_headers_unref>;

template <class T, auto free_fn>
using OwnedPtr = std::unique_ptr<T, detail::Free<free_fn>>;
using GCharPtr = OwnedPtr<gchar, g_free>;
using ErrorPtr = OwnedPtr<GError, g_error_free>;

}  // namespace shell
