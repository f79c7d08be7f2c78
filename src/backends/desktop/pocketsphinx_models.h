#pragma once

#include "platform/speech_models.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// The three files a pocketsphinx decoder is loaded from.
struct PocketsphinxModel {
    std::string hmm;  // acoustic model folder
    std::string lm;   // language model
    std::string dict; // pronunciation dictionary
    bool operator==(const PocketsphinxModel&) const = default;
};

// The pocketsphinx models under a model folder (Debian: /usr/share/pocketsphinx/model), one per
// subfolder named for its language ("en-us"): an acoustic model folder (the one holding "mdef"),
// a language model ("*.lm.bin", "*.lm" or "*.lm.DMP", phonetic ones aside) and a dictionary
// ("*.dict" or "*.dic"), all readable. Identifiers are "pocketsphinx-" + the subfolder's name.
class PocketsphinxModelCatalog final : public SpeechModelCatalog {
public:
    static constexpr std::string_view identifierPrefix = "pocketsphinx-";

    explicit PocketsphinxModelCatalog(std::filesystem::path modelDir) : modelDir_(std::move(modelDir)) {}

    std::vector<SpeechModel> installedModels() const override;
    std::optional<PocketsphinxModel> files(std::string_view identifier) const;

    // The model in one language subfolder, when it is complete.
    static std::optional<PocketsphinxModel> modelIn(const std::filesystem::path& folder);
    // "English (United States)" for "en-us", in the user's language; the name itself when it
    // names no language.
    static std::string languageName(std::string_view folderName);

private:
    std::filesystem::path modelDir_;
};

} // namespace jotwing
