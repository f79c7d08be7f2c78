#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace jotwing {

// One owned reference of a GObject, released with g_object_unref.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

// Takes a reference the caller owns (a "transfer full" result).
template <typename T>
GObjectRef<T> adoptRef(T* object) {
    return GObjectRef<T>(object);
}

// A GError that frees itself; `out()` for the GError** parameter.
class GErrorHolder {
public:
    GErrorHolder() = default;
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;
    ~GErrorHolder() { g_clear_error(&error_); }
    GError** out() {
        g_clear_error(&error_);
        return &error_;
    }
    explicit operator bool() const { return error_ != nullptr; }
    const GError* get() const { return error_; }
    const char* message() const { return error_ && error_->message ? error_->message : "unknown error"; }

private:
    GError* error_ = nullptr;
};

} // namespace jotwing
