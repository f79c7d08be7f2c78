#pragma once

#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// An installed offline speech model.
struct SpeechModel {
    std::string identifier;  // what the "speechModel" preference stores
    std::string displayName; // what the settings show
    bool operator==(const SpeechModel&) const = default;
};

// The speech models installed on this machine. Main thread only.
class SpeechModelCatalog {
public:
    virtual ~SpeechModelCatalog() = default;
    // In a stable order; empty when none is installed.
    virtual std::vector<SpeechModel> installedModels() const = 0;
};

// The model a recording uses: the stored choice while it is installed, else the first installed
// one; none when nothing is installed.
std::optional<SpeechModel> chooseSpeechModel(const std::optional<std::string>& stored,
                                             const std::vector<SpeechModel>& installed);

} // namespace jotwing
