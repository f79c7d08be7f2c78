#pragma once

#include "backends/wayland/remote_desktop_session.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace jotwing::test {

// Records the calls ("start token-1", "start none", "key 48 1", "close") and answers each start
// as `answers` says, in order (then grants with a new token "token-N" when `restores`).
class FakeRemoteDesktopSession final : public RemoteDesktopSession {
public:
    bool offered() const override { return isOffered; }
    bool restoresGrants() const override { return restores; }
    RemoteDesktopStart start(const std::optional<std::string>& restoreToken) override {
        calls.push_back("start " + restoreToken.value_or("none"));
        RemoteDesktopStart answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        } else {
            answer.outcome = RemoteDesktopStart::Outcome::started;
            if (restores) answer.restoreToken = "token-" + std::to_string(++tokens);
        }
        open = answer.outcome == RemoteDesktopStart::Outcome::started;
        isClosed = false;
        return answer;
    }
    bool notifyKeysym(std::uint32_t keysym, bool pressed) override {
        if (!open || isClosed) return false;
        if (failAfter && keys >= *failAfter) {
            isClosed = true;
            return false;
        }
        ++keys;
        char buf[32];
        std::snprintf(buf, sizeof buf, "key %x %d", keysym, pressed ? 1 : 0);
        calls.emplace_back(buf);
        return true;
    }
    bool closed() override { return isClosed; }
    void close() override {
        calls.push_back("close");
        open = false;
    }

    bool isOffered = true;
    bool restores = true;
    bool isClosed = false; // set by a test: the desktop closed the session
    std::optional<int> failAfter; // the session is closed at this key event
    std::vector<RemoteDesktopStart> answers;
    std::vector<std::string> calls;
    bool open = false;
    int tokens = 0;
    int keys = 0;
};

} // namespace jotwing::test
