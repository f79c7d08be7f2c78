#pragma once

#include "platform/alerts.h"
#include "platform/workspace.h"

#include <deque>
#include <string>
#include <vector>

namespace jotwing::test {

// Records every alert and answers with scripted button indexes (the first button when none is
// scripted).
class FakeAlerts final : public Alerts {
public:
    int runModal(const AlertRequest& alert) override {
        shown.push_back(alert);
        int index = 0;
        if (!answers.empty()) {
            index = answers.front();
            answers.pop_front();
        }
        return firstButton + index;
    }
    std::vector<AlertRequest> shown;
    std::deque<int> answers; // button indexes, 0 = first
};

class FakeWorkspace final : public Workspace {
public:
    bool openURL(std::string_view url) override {
        opened.emplace_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

} // namespace jotwing::test
