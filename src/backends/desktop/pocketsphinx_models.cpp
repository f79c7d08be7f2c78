/*
 * Looks through a model folder on disk and turns its complete subfolders into speech models that
 * can be listed and loaded. installedModels() and files() both rely on modelIn(), so a listed
 * identifier is resolved by the same rules that put it in the list. Nothing is cached: each call
 * reads the disk again, and a model removed after listing makes files() return nothing.
 */
#include "backends/desktop/pocketsphinx_models.h"

#include "base/utf8.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include <unicode/locid.h>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

bool readable(const fs::path& p) { return ::access(p.c_str(), R_OK) == 0; }

// Directory iteration has no defined order, so sorting by path makes a "first that fits" choice
// repeatable. A folder that cannot be opened gives an empty list; an error midway ends the scan
// and keeps the entries read so far.
std::vector<fs::directory_entry> entries(const fs::path& folder) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(*it);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return out;
}

// The preferred file first (the name Debian's packages use), else the first that fits.
std::optional<fs::path> pick(const std::vector<fs::directory_entry>& files, const fs::path& preferred,
                             bool (*fits)(const std::string&)) {
    if (readable(preferred) && fs::is_regular_file(preferred)) return preferred;
    for (const auto& e : files) {
        const std::string name = e.path().filename().string();
        std::error_code ec;
        if (e.is_regular_file(ec) && fits(name) && readable(e.path())) return e.path();
    }
    return std::nullopt;
}

bool isLanguageModel(const std::string& name) {
    // A name such as "en-us-phone.lm.bin" has a fitting ending too, so it must be turned down
    // before the endings are tested.
    if (name.find("-phone") != std::string::npos) return false;
    return name.ends_with(".lm.bin") || name.ends_with(".lm") || name.ends_with(".lm.DMP");
}

bool isDictionary(const std::string& name) { return name.ends_with(".dict") || name.ends_with(".dic"); }

} // namespace

// For a folder "en-us" the first choices are en-us/en-us/mdef, en-us/en-us.lm.bin and
// en-us/cmudict-en-us.dict, the same paths englishModel() builds. Each part falls back on its own,
// and one missing part means no model.
std::optional<PocketsphinxModel> PocketsphinxModelCatalog::modelIn(const fs::path& folder) {
    const std::string name = folder.filename().string();
    const auto children = entries(folder);
    std::optional<fs::path> hmm;
    if (readable(folder / name / "mdef")) hmm = folder / name;
    for (const auto& e : children) {
        std::error_code ec;
        if (hmm) break;
        if (e.is_directory(ec) && readable(e.path() / "mdef")) hmm = e.path();
    }
    const auto lm = pick(children, folder / (name + ".lm.bin"), isLanguageModel);
    const auto dict = pick(children, folder / ("cmudict-" + name + ".dict"), isDictionary);
    if (!hmm || !lm || !dict) return std::nullopt;
    return PocketsphinxModel{hmm->string(), lm->string(), dict->string()};
}

std::string PocketsphinxModelCatalog::languageName(std::string_view folderName) {
    std::string tag(folderName);
    std::replace(tag.begin(), tag.end(), '-', '_');
    const icu::Locale locale(tag.c_str());
    const std::string language = locale.getLanguage();
    // Without a language code of two or three letters the folder name is shown unchanged.
    if (locale.isBogus() || language.size() < 2 || language.size() > 3) return std::string(folderName);
    icu::UnicodeString display;
    locale.getDisplayName(icu::Locale::getDefault(), display);
    const std::string text = toUtf8(display);
    // ICU echoes codes it does not know.
    if (text.empty() || text.starts_with(language)) return std::string(folderName);
    return text;
}

std::vector<SpeechModel> PocketsphinxModelCatalog::installedModels() const {
    std::vector<SpeechModel> models;
    for (const auto& e : entries(modelDir_)) {
        std::error_code ec;
        // modelIn() serves only as a completeness test here; its paths are dropped and files()
        // finds them again.
        if (!e.is_directory(ec) || !modelIn(e.path())) continue;
        const std::string name = e.path().filename().string();
        models.push_back(SpeechModel{std::string(identifierPrefix) + name, "PocketSphinx – " + languageName(name)});
    }
    return models;
}

std::optional<PocketsphinxModel> PocketsphinxModelCatalog::files(std::string_view identifier) const {
    if (!identifier.starts_with(identifierPrefix)) return std::nullopt;
    // "pocketsphinx-en-us" leaves "en-us".
    const std::string name(identifier.substr(identifierPrefix.size()));
    // Only a plain subfolder name: the stored text comes from the preferences file.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    return modelIn(modelDir_ / name);
}

} // namespace jotwing
