/*
 * Checks how installed speech models are found, chosen and loaded. The first tests compare what
 * the catalog lists with the paths it resolves for an identifier, using placeholder folders and
 * the installed Debian model. The recording test feeds a real recording through a recogniser whose
 * model is supplied by a callback, so a change made between two recordings shows up in the second.
 * The last test covers the choice between a stored identifier and the installed models, without
 * touching the disk.
 */
#include "backends/desktop/file_audio_engine.h"
#include "backends/desktop/pocketsphinx_models.h"
#include "backends/desktop/pocketsphinx_recognizer.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/fixtures/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::TempDir;
using test::VirtualTime;
using ::testing::ElementsAre;

namespace fs = std::filesystem;

const std::string kGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// A folder laid out like Debian's model packages, with placeholder files.
void fakeModel(const fs::path& dir, const std::string& name, bool withDictionary = true) {
    // For "xx" this gives xx/xx/mdef, xx/xx.lm.bin, xx/xx-phone.lm.bin and xx/cmudict-xx.dict. The
    // phone model also ends in .lm.bin, but the catalog must resolve lm to xx.lm.bin.
    touch(dir / name / name / "mdef");
    touch(dir / name / (name + ".lm.bin"));
    touch(dir / name / (name + "-phone.lm.bin"));
    if (withDictionary) touch(dir / name / ("cmudict-" + name + ".dict"));
}

TEST(PocketsphinxModels, ListsTheCompleteModelsOfAFolder) {
    TempDir dir;
    fakeModel(dir.path(), "xx");
    // Without its dictionary a model is incomplete: it is missing from the list, and files()
    // refuses its identifier too.
    fakeModel(dir.path(), "yy-broken", false);
    touch(dir.path() / "README");
    PocketsphinxModelCatalog catalog(dir.path());
    EXPECT_THAT(catalog.installedModels(), ElementsAre(SpeechModel{"pocketsphinx-xx", "PocketSphinx – xx"}));
    const auto files = catalog.files("pocketsphinx-xx");
    ASSERT_TRUE(files);
    EXPECT_EQ(files->hmm, (dir.path() / "xx" / "xx").string());
    EXPECT_EQ(files->lm, (dir.path() / "xx" / "xx.lm.bin").string());
    EXPECT_EQ(files->dict, (dir.path() / "xx" / "cmudict-xx.dict").string());
    // An incomplete model, an empty name, names that lead out of the folder, a name without the
    // prefix and an unknown identifier all resolve to nothing.
    for (const char* id : {"pocketsphinx-yy-broken", "pocketsphinx-", "pocketsphinx-..", "pocketsphinx-../xx", "xx",
                           "parakeet"})
        EXPECT_FALSE(catalog.files(id)) << id;
    EXPECT_TRUE(PocketsphinxModelCatalog(dir.path() / "missing").installedModels().empty());
}

TEST(PocketsphinxModels, TheDebianModelIsListedWithItsLanguage) {
    if (!PocketsphinxRecognizer::modelAvailable(JOTWING_POCKETSPHINX_MODELDIR))
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    PocketsphinxModelCatalog catalog(JOTWING_POCKETSPHINX_MODELDIR);
    const auto models = catalog.installedModels();
    ASSERT_FALSE(models.empty());
    EXPECT_EQ(models[0].identifier, "pocketsphinx-en-us");
    EXPECT_THAT(models[0].displayName, ::testing::StartsWith("PocketSphinx – English"));
    // The identifier and the recogniser's own English default must lead to the same files.
    EXPECT_EQ(catalog.files("pocketsphinx-en-us"), PocketsphinxRecognizer::englishModel(JOTWING_POCKETSPHINX_MODELDIR));
    EXPECT_EQ(PocketsphinxModelCatalog::languageName("en-us"), "English (United States)");
}

TEST(PocketsphinxModels, EachRecordingUsesTheModelChosenWhenItStarts) {
    if (!PocketsphinxRecognizer::modelAvailable(JOTWING_POCKETSPHINX_MODELDIR) || ::access(kGoForward.c_str(), R_OK) != 0)
        GTEST_SKIP() << "pocketsphinx-en-us or its test data is not installed";
    PocketsphinxModelCatalog installed(JOTWING_POCKETSPHINX_MODELDIR);
    std::optional<PocketsphinxModel> chosen = installed.files("pocketsphinx-en-us");
    int asked = 0;
    VirtualTime time;
    PocketsphinxRecognizer::Options options{JOTWING_POCKETSPHINX_MODELDIR, 60.0};
    // Captures chosen by reference, so a later edit of it takes effect at the next call, and asked
    // shows that one recording asks once.
    options.chooseModel = [&] {
        ++asked;
        return chosen;
    };
    PocketsphinxRecognizer recognizer(time, options);

    std::vector<float> samples;
    double rate = 0;
    std::string error;
    ASSERT_TRUE(readPcm16Recording(kGoForward, samples, rate, error)) << error;
    // Sends the whole recording as one buffer and ends the audio, then runs the queue until a text
    // or an error is there. The wait looks at the vectors passed in, so both must be empty
    // beforehand.
    auto record = [&](std::vector<std::string>& texts, std::vector<std::string>& errors) {
        auto request = std::make_shared<AudioBufferRecognitionRequest>();
        auto task = recognizer.recognitionTask(request, [&](const auto& result, const auto& err) {
            if (result && result->isFinal) texts.push_back(result->text);
            if (err) errors.push_back(err->description);
        });
        const float* channels[] = {samples.data()};
        AudioBuffer buffer;
        buffer.floatChannelData = channels;
        buffer.frameLength = static_cast<std::uint32_t>(samples.size());
        buffer.channelCount = 1;
        buffer.sampleRate = rate;
        request->append(buffer);
        request->endAudio();
        EXPECT_TRUE(test::runMainQueueUntil(time, [&] { return !texts.empty() || !errors.empty(); }));
    };

    std::vector<std::string> texts, errors;
    record(texts, errors);
    EXPECT_THAT(texts, ElementsAre("go forward ten meters"));
    EXPECT_EQ(asked, 1);

    // A model removed after it was chosen: the next recording tries it and says so.
    chosen->hmm = "/nonexistent/model/xx";
    // Left in place, the first transcript would end record's wait before the load error arrived.
    texts.clear();
    record(texts, errors);
    EXPECT_THAT(errors, ElementsAre("The speech model could not be loaded from /nonexistent/model/xx"));
    EXPECT_EQ(asked, 2);
}

TEST(SpeechModelChoice, TheStoredModelWhileInstalledElseTheFirst) {
    const std::vector<SpeechModel> installed{{"pocketsphinx-en-us", "English"}, {"pocketsphinx-de", "German"}};
    EXPECT_EQ(chooseSpeechModel(std::string("pocketsphinx-de"), installed), installed[1]);
    EXPECT_EQ(chooseSpeechModel(std::string("parakeet"), installed), installed[0]);
    EXPECT_EQ(chooseSpeechModel(std::nullopt, installed), installed[0]);
    // With nothing installed there is no first model to fall back on, so even a stored identifier
    // gives no choice.
    EXPECT_EQ(chooseSpeechModel(std::string("pocketsphinx-de"), {}), std::nullopt);
}

} // namespace
} // namespace jotwing
