#include "backends/desktop/curl_http_client.h"

#include <curl/curl.h>

#include <cmath>
#include <dlfcn.h>
#include <string>
#include <type_traits>
#include <vector>

namespace jotwing {

namespace {

constexpr std::size_t maxResponseBytes = 1 << 20;
constexpr int idlePollMs = 1000;
constexpr char kLibrary[] = "libcurl.so.4";

// libcurl, loaded when the first request goes out: a build without an analytics token never
// sends one, and the library with its TLS stack would cost some 3 MB of the idle process.
struct CurlApi {
    std::string error; // why it could not be loaded; empty when it is
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Loaded once and never unloaded: other clients may live until the process ends.
const CurlApi& curl() {
    static const CurlApi api = [] {
        CurlApi a;
        void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = ::dlerror();
            a.error = std::string("The HTTP library could not be loaded: ") + (why ? why : kLibrary);
            return a;
        }
        bool complete = true;
        const auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            complete = complete && function;
        };
        bind(a.global_init, "curl_global_init");
        bind(a.easy_init, "curl_easy_init");
        bind(a.easy_cleanup, "curl_easy_cleanup");
        bind(a.easy_setopt, "curl_easy_setopt");
        bind(a.easy_getinfo, "curl_easy_getinfo");
        bind(a.easy_strerror, "curl_easy_strerror");
        bind(a.multi_init, "curl_multi_init");
        bind(a.multi_cleanup, "curl_multi_cleanup");
        bind(a.multi_add_handle, "curl_multi_add_handle");
        bind(a.multi_remove_handle, "curl_multi_remove_handle");
        bind(a.multi_info_read, "curl_multi_info_read");
        bind(a.multi_perform, "curl_multi_perform");
        bind(a.multi_poll, "curl_multi_poll");
        bind(a.multi_wakeup, "curl_multi_wakeup");
        bind(a.slist_append, "curl_slist_append");
        bind(a.slist_free_all, "curl_slist_free_all");
        if (!complete) {
            a.error = std::string("The HTTP library is too old: ") + kLibrary;
            return a;
        }
        a.global_init(CURL_GLOBAL_DEFAULT);
        return a;
    }();
    return api;
}

bool safeHeaderText(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    // Answers are ignored by design; keep a bounded prefix for whoever wants it.
    if (body->size() < maxResponseBytes) body->append(data, std::min(bytes, maxResponseBytes - body->size()));
    return bytes;
}

} // namespace

struct CurlHttpClient::Transfer {
    HttpRequest request;
    Completion completion;
    HttpResponse response;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl().easy_cleanup(easy);
        if (headers) curl().slist_free_all(headers);
    }
};

CurlHttpClient::CurlHttpClient() = default;

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (!multi_) return;
    curl().multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    for (auto& [easy, transfer] : running_) curl().multi_remove_handle(multi_, transfer->easy);
    running_.clear();
    curl().multi_cleanup(multi_);
}

void CurlHttpClient::start(HttpRequest request, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    // The library and the thread come with the first request.
    if (!multi_ && !startFailed_) {
        if (curl().error.empty()) multi_ = curl().multi_init();
        if (multi_) thread_ = std::thread([this] { run(); });
        else startFailed_ = true;
    }
    if (!multi_) {
        transfer->response.error =
            curl().error.empty() ? std::string("The HTTP client could not be started.") : curl().error;
        if (transfer->completion) transfer->completion(transfer->response);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    curl().multi_wakeup(multi_);
}

void CurlHttpClient::begin(std::unique_ptr<Transfer> t) {
    const HttpRequest& r = t->request;
    auto fail = [&](std::string why) {
        t->response.error = std::move(why);
        if (t->completion) t->completion(t->response);
    };
    for (const auto& [name, value] : r.headers)
        if (name.empty() || !safeHeaderText(name) || name.find(':') != std::string::npos || !safeHeaderText(value))
            return fail("A request header is not valid.");
    if (!safeHeaderText(r.method) || r.method.empty()) return fail("The request method is not valid.");

    t->easy = curl().easy_init();
    if (!t->easy) return fail("The HTTP transfer could not be made.");
    CURL* e = t->easy;
    curl().easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Abandoning a transfer must not wait for a name lookup still in progress.
    curl().easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    const double timeout = std::isfinite(r.timeoutSeconds) && r.timeoutSeconds > 0 ? r.timeoutSeconds : 60.0;
    curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000));
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &collect);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, &t->response.body);

    if (r.method == "POST") {
        curl().easy_setopt(e, CURLOPT_POST, 1L);
    } else if (r.method != "GET") {
        curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.method != "GET" || !r.body.empty()) {
        curl().easy_setopt(e, CURLOPT_POSTFIELDS, t->request.body.data());
        curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request.body.size()));
    }
    for (const auto& [name, value] : r.headers) t->headers = curl().slist_append(t->headers, (name + ": " + value).c_str());
    // A server that does not answer "100 Continue" would otherwise delay larger bodies.
    t->headers = curl().slist_append(t->headers, "Expect:");
    curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (curl().multi_add_handle(multi_, e) != CURLM_OK) return fail("The HTTP transfer could not be started.");
    running_.emplace(e, std::move(t));
}

void CurlHttpClient::finishDone() {
    int queued = 0;
    while (CURLMsg* msg = curl().multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = running_.find(msg->easy_handle);
        if (it == running_.end()) continue;
        std::unique_ptr<Transfer> t = std::move(it->second);
        running_.erase(it);
        const CURLcode result = msg->data.result;
        curl().multi_remove_handle(multi_, t->easy);
        long status = 0;
        curl().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.statusCode = static_cast<int>(status);
        if (result != CURLE_OK)
            t->response.error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl().easy_strerror(result));
        if (t->completion) t->completion(t->response);
    }
}

void CurlHttpClient::run() {
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> fresh;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            fresh.swap(incoming_);
        }
        for (auto& t : fresh) begin(std::move(t));
        int active = 0;
        curl().multi_perform(multi_, &active);
        finishDone();
        curl().multi_poll(multi_, nullptr, 0, idlePollMs, nullptr);
    }
}

} // namespace jotwing
