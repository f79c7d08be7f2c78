/*
 * Sends real requests through CurlHttpClient to a loopback HTTP server, both directly and as the
 * transport of AnalyticsEngine. The client answers through a callback on a thread of its own, so
 * tests either block on a Waiter or look at what the server recorded. The failure cases measure
 * how long the caller and the teardown take while requests hang or cannot be sent, with standard
 * output captured to show that nothing is printed. An engine keeps using the client it was given,
 * so it is destroyed before that client.
 */
#include "app/analytics_engine.h"
#include "backends/desktop/curl_http_client.h"
#include "backends/desktop/linux_system_info.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/recording_http_client.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/loopback_http_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>

namespace jotwing::test {
namespace {

using Clock = std::chrono::steady_clock;

// The loopback server must be reached directly, whatever proxy the machine is set up with.
class NoProxies : public ::testing::Environment {
public:
    void SetUp() override {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
    }
};
// Registered while globals are initialised, before the tests run, so the variables are gone before
// a client exists. GoogleTest owns the object and deletes it.
const auto* const noProxies = ::testing::AddGlobalTestEnvironment(new NoProxies);

const std::string kToken = "0123456789abcdef0123456789abcdef";

// Sends this process's standard output and error to a file while it lives.
class OutputCapture {
public:
    OutputCapture() : file_(dir_.path() / "out") {
        // Text still buffered from before belongs to the old destination, so it is flushed before
        // descriptors 1 and 2 are switched.
        std::fflush(stdout);
        std::fflush(stderr);
        // Duplicates keep the original destinations open; dup2 below closes what 1 and 2 pointed
        // to.
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~OutputCapture() { restore(); }
    // Ends the capture before reading, so that buffered text reaches the file and later test
    // messages go to the real output again.
    std::string text() {
        restore();
        std::ifstream in(file_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // Runs once: -1 marks the descriptors as given back, so the destructor does nothing after
    // text().
    void restore() {
        if (savedOut_ < 0) return;
        // The flush must come while 1 and 2 still lead to the file, or captured text would end up
        // on the real output.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    // Declared before file_, whose initialiser asks it for the path.
    TempDir dir_;
    std::filesystem::path file_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// Hands one response, and the id of the thread that brought it, from the client's callback to the
// waiting test.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<HttpResponse> response;
    std::thread::id thread;
    void deliver(const HttpResponse& r) {
        std::lock_guard lock(mutex);
        response = r;
        thread = std::this_thread::get_id();
        cv.notify_all();
    }
    // The predicate makes an answer that came before the call count as well. Returns false if none
    // has come after 30 seconds.
    bool wait() {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return response.has_value(); });
    }
};

TEST(CurlHttpClient, TheAnalyticsPostReachesALoopbackServerWithItsHeadersAndBody) {
    TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listening());
    FakeFoundation f;
    const SystemInfo system{"Linux", "test"};
    const AnalyticsConfig config{kToken, server.hostAndPort(), "http"};

    // Takes the twin engine's request without sending it. The inner block ends the client and both
    // engines before the home folder is examined, so files written during shutdown would be found
    // too.
    RecordingHttpClient recorder;
    {
        CurlHttpClient client;
        AnalyticsEngine engine(config, f.preferences, client, f.clock(), f.bundle, system);
        // Shares every input with the first engine except the client, which lets the body on the
        // wire be compared with the body that was handed over.
        AnalyticsEngine twin(config, f.preferences, recorder, f.clock(), f.bundle, system);
        engine.track("Note Created", {{"has_screenshot", true}});
        twin.track("Note Created", {{"has_screenshot", true}});

        const auto received = server.waitForRequests(1);
        ASSERT_EQ(received.size(), 1u);
        const auto& r = received[0];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/track");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("Accept"), "text/plain");
        EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
        // curl can add "Expect: 100-continue" to a POST by itself and then hold the body back for
        // an interim answer.
        EXPECT_FALSE(r.header("Expect"));
        EXPECT_FALSE(r.header("Cookie"));
        ASSERT_EQ(recorder.requests().size(), 1u);
        EXPECT_EQ(r.body, recorder.requests()[0].body);
        EXPECT_TRUE(r.body.starts_with("[{\"event\":\"Note Created\",\"properties\":{")) << r.body;
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "nothing of the session is written to disk";
}

TEST(CurlHttpClient, DeliversTheAnswerOnItsOwnThread) {
    LoopbackHttpServer server;
    CurlHttpClient client;
    Waiter waiter;
    HttpRequest request;
    // Only the URL is set, so the GET seen by the server comes from the request's defaults.
    request.url = "http://" + server.hostAndPort() + "/ping";
    client.start(request, [&](const HttpResponse& r) { waiter.deliver(r); });
    ASSERT_TRUE(waiter.wait());
    EXPECT_EQ(waiter.response->statusCode, 200);
    EXPECT_EQ(waiter.response->body, "1");
    EXPECT_FALSE(waiter.response->error);
    EXPECT_NE(waiter.thread, std::this_thread::get_id());
    EXPECT_EQ(server.requests().at(0).method, "GET");
}

TEST(CurlHttpClient, BadRequestsEndWithAnErrorAndNothingSent) {
    LoopbackHttpServer server;
    CurlHttpClient client;
    struct Case {
        const char* name;
        HttpRequest request;
    };
    // An unclosed IPv6 bracket, a URL that is not HTTP, and a header value whose line break would
    // start a second header. Only the last one names the running server.
    const std::vector<Case> cases = {
        {"malformedUrl", HttpRequest{"POST", "http://[::1/track", {}, "[]", 60}},
        {"otherProtocol", HttpRequest{"GET", "file:///etc/passwd", {}, "", 60}},
        {"headerInjection",
         HttpRequest{"POST", "http://" + server.hostAndPort() + "/track", {{"Accept", "text/plain\r\nX-Evil: 1"}}, "[]", 60}},
    };
    for (const auto& c : cases) {
        Waiter waiter;
        client.start(c.request, [&](const HttpResponse& r) { waiter.deliver(r); });
        ASSERT_TRUE(waiter.wait()) << c.name;
        EXPECT_TRUE(waiter.response->error) << c.name;
        // Zero means that no HTTP answer was received.
        EXPECT_EQ(waiter.response->statusCode, 0) << c.name;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(CurlHttpClient, HonoursTheRequestTimeOut) {
    LoopbackHttpServer holding(LoopbackHttpServer::Mode::hold);
    CurlHttpClient client;
    Waiter waiter;
    // The last field is the time-out in seconds. The server takes the request and stays silent, so
    // it has one request on record although the client reports an error.
    HttpRequest request{"POST", "http://" + holding.hostAndPort() + "/track", {}, "[]", 0.3};
    client.start(request, [&](const HttpResponse& r) { waiter.deliver(r); });
    ASSERT_TRUE(waiter.wait());
    ASSERT_TRUE(waiter.response->error);
    EXPECT_NE(waiter.response->error->find("timed out"), std::string::npos) << *waiter.response->error;
    EXPECT_EQ(holding.requests().size(), 1u);
}

// The caller never waits for the network, and the client goes away promptly whatever is in
// flight. The bounds are generous; a blocking call would take the whole 60-second time-out.
struct FailureCase {
    const char* name;
    // Takes the server because its port is known only at run time; the cases with a fixed host
    // ignore it.
    std::function<std::string(const LoopbackHttpServer& holding)> host;
    bool reachesServer;
};

class UnreachableEndpoint : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UnreachableEndpoint, TheCallerReturnsAtOnceAndNothingIsLogged) {
    LoopbackHttpServer holding(LoopbackHttpServer::Mode::hold);
    ASSERT_TRUE(holding.listening());
    FakeFoundation f;
    const AnalyticsConfig config{kToken, GetParam().host(holding), "http"};

    // Starts before the client exists and is read after it is gone, so output from construction
    // and teardown counts as well.
    OutputCapture output;
    auto client = std::make_unique<CurlHttpClient>();
    auto engine = std::make_unique<AnalyticsEngine>(config, f.preferences, *client, f.clock(), f.bundle, SystemInfo{"Linux", "t"});
    const auto before = Clock::now();
    engine->trackAppLaunch();
    engine->track("Reminder Created", {{"has_due_date", true}});
    const auto tracked = Clock::now() - before;
    if (GetParam().reachesServer) {
        // One track call makes one request, so trackAppLaunch accounts for the other two. Waiting
        // for them here keeps this time out of both measurements.
        EXPECT_EQ(holding.waitForRequests(3).size(), 3u) << "requests are in flight";
    }

    const auto destroying = Clock::now();
    // The engine holds a reference to the client and has to go first.
    engine.reset();
    client.reset();
    const auto destroyed = Clock::now() - destroying;
    const std::string printed = output.text();

    EXPECT_LT(tracked, std::chrono::seconds(2));
    EXPECT_LT(destroyed, std::chrono::seconds(5));
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(f.log.lines().empty());
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores. The ".invalid" domain is reserved and does not resolve.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, UnreachableEndpoint,
    ::testing::Values(
        FailureCase{"serverThatNeverAnswers", [](const auto& s) { return s.hostAndPort(); }, true},
        FailureCase{"refusedConnection",
                    [](const auto&) { return "127.0.0.1:" + std::to_string(LoopbackHttpServer::unusedPort()); }, false},
        FailureCase{"nameThatDoesNotResolve", [](const auto&) { return std::string("jotwing-analytics.invalid"); }, false},
        FailureCase{"malformedHost", [](const auto&) { return std::string("-bad-..host-"); }, false},
        FailureCase{"hostThatIsNoHost", [](const auto&) { return std::string("exa mple.com"); }, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LinuxSystemInfo, NamesTheSystemAndItsVersion) {
    const auto info = currentSystemInfo();
    EXPECT_EQ(info.osName, "Linux");
    EXPECT_NE(info.osVersionText.find("kernel "), std::string::npos) << info.osVersionText;
}

} // namespace
} // namespace jotwing::test
