/*
 * Runs HTTP requests in the background, with one worker thread driving a client's transfers
 * through a libcurl multi handle. start() queues a request and wakes the worker, which sets it up
 * in begin(), advances it in run() and delivers the answer in finishDone(). Completions run on
 * that worker, so a slow one holds up the other transfers; if the multi handle could not be made,
 * start() answers on the caller's thread instead. mutex_ guards incoming_ and stopping_, while
 * running_ belongs to the worker until the destructor has joined it.
 */
#include "platform/linux/curl_http_client.h"

#include <curl/curl.h>

#include <cmath>
#include <vector>

namespace jotwing {

namespace {

constexpr std::size_t maxResponseBytes = 1 << 20;
constexpr int idlePollMs = 1000;

void initialiseCurlOnce() {
    static std::once_flag once;
    // Never cleaned up: other clients may live until the process ends.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A line break would end the header line and turn the rest into another header; a NUL would cut
// short the C string given to libcurl.
bool safeHeaderText(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos;
}

// Must return the full byte count even when it drops data, since libcurl aborts the transfer on
// any other number. With 1,048,000 bytes stored and 1,000 arriving, 576 are kept and 1,000
// returned.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    // Answers are ignored by design; keep a bounded prefix for whoever wants it.
    if (body->size() < maxResponseBytes) body->append(data, std::min(bytes, maxResponseBytes - body->size()));
    return bytes;
}

} // namespace

// libcurl holds plain pointers to the request body, response body, error buffer and header list,
// so a Transfer stays at one heap address and is destroyed only once its handle has left the multi
// handle.
struct CurlHttpClient::Transfer {
    HttpRequest request;
    Completion completion;
    HttpResponse response;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

CurlHttpClient::CurlHttpClient() {
    initialiseCurlOnce();
    multi_ = curl_multi_init();
    if (multi_) thread_ = std::thread([this] { run(); });
}

// The worker must have ended before the handles are touched here. Transfers still queued or
// running are dropped without a call to their completion.
CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (multi_) curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    for (auto& [easy, transfer] : running_) curl_multi_remove_handle(multi_, transfer->easy);
    running_.clear();
    if (multi_) curl_multi_cleanup(multi_);
}

void CurlHttpClient::start(HttpRequest request, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    if (!multi_) {
        transfer->response.error = "The HTTP client could not be started.";
        if (transfer->completion) transfer->completion(transfer->response);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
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

    t->easy = curl_easy_init();
    if (!t->easy) return fail("The HTTP transfer could not be made.");
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Abandoning a transfer must not wait for a name lookup still in progress.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    // A timeout that is NaN, infinite, zero or negative becomes 60 seconds; 2.5 becomes 2500 ms.
    const double timeout = std::isfinite(r.timeoutSeconds) && r.timeoutSeconds > 0 ? r.timeoutSeconds : 60.0;
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t->response.body);

    if (r.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else if (r.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    // A POST sets its body even when empty, as libcurl would otherwise ask its read callback for
    // one. The bytes are not copied.
    if (r.method != "GET" || !r.body.empty()) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request.body.size()));
    }
    for (const auto& [name, value] : r.headers) t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    // A server that does not answer "100 Continue" would otherwise delay larger bodies.
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (curl_multi_add_handle(multi_, e) != CURLM_OK) return fail("The HTTP transfer could not be started.");
    running_.emplace(e, std::move(t));
}

void CurlHttpClient::finishDone() {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = running_.find(msg->easy_handle);
        if (it == running_.end()) continue;
        std::unique_ptr<Transfer> t = std::move(it->second);
        running_.erase(it);
        // Read before the handle is removed, because removal invalidates msg.
        const CURLcode result = msg->data.result;
        curl_multi_remove_handle(multi_, t->easy);
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.statusCode = static_cast<int>(status);
        // Only a failed transfer sets the error: a 404 answer arrives with statusCode 404 and no
        // error, and a refused connection with status 0 and an error text.
        if (result != CURLE_OK)
            t->response.error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(result));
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
        // The lock is released by now, so a completion called from begin() may itself call
        // start().
        for (auto& t : fresh) begin(std::move(t));
        int active = 0;
        curl_multi_perform(multi_, &active);
        finishDone();
        // A wakeup sent before this wait begins still ends it at once, so a request queued
        // meanwhile does not sit out the second.
        curl_multi_poll(multi_, nullptr, 0, idlePollMs, nullptr);
    }
}

} // namespace jotwing
