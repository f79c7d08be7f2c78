#include "backends/desktop/pocketsphinx_recognizer.h"

#include <pocketsphinx.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace jotwing {

namespace {

constexpr double decoderRate = 16000.0;
constexpr std::size_t stepSamples = 320;            // 20 ms
constexpr std::size_t partialEverySamples = 4000;   // 250 ms of audio

struct Job {
    PocketsphinxModel model;
    std::shared_ptr<AudioBufferRecognitionRequest> request;
    SpeechRecognitionResultHandler handler;
    std::atomic<bool> cancelled{false};
};

class Task final : public SpeechRecognitionTask {
public:
    explicit Task(std::shared_ptr<Job> job) : job_(std::move(job)) {}
    ~Task() override { cancel(); }
    void cancel() override {
        job_->cancelled.store(true);
        job_->request->interrupt();
    }

private:
    std::shared_ptr<Job> job_;
};

// WORKAROUND: pocketsphinx keeps its log destination in a process-wide variable that every
// decoder load sets; loads are serialised so that two recognisers do not race on it.
std::mutex& loadMutex() {
    static std::mutex m;
    return m;
}

std::string hmmPath(const std::string& dir) { return dir + "/en-us/en-us"; }
std::string lmPath(const std::string& dir) { return dir + "/en-us/en-us.lm.bin"; }
std::string dictPath(const std::string& dir) { return dir + "/en-us/cmudict-en-us.dict"; }

void appendWords(std::string& text, const char* words) {
    if (!words || !*words) return;
    if (!text.empty()) text += ' ';
    text += words;
}

// Float samples at any rate to 16 kHz signed 16-bit, by linear interpolation when the rates differ.
void toDecoderPcm(const AudioBufferRecognitionRequest::Chunk& chunk, std::vector<std::int16_t>& out) {
    out.clear();
    const auto& in = chunk.samples;
    if (in.empty()) return;
    auto convert = [](float v) {
        v = std::clamp(v, -1.0f, 1.0f);
        return static_cast<std::int16_t>(std::lrint(v * 32767.0f));
    };
    if (chunk.sampleRate <= 0 || std::fabs(chunk.sampleRate - decoderRate) < 0.5) {
        out.reserve(in.size());
        for (float v : in) out.push_back(convert(v));
        return;
    }
    const double step = chunk.sampleRate / decoderRate;
    const auto count = static_cast<std::size_t>(static_cast<double>(in.size()) / step);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double pos = static_cast<double>(i) * step;
        const auto left = static_cast<std::size_t>(pos);
        const std::size_t right = std::min(left + 1, in.size() - 1);
        const auto frac = static_cast<float>(pos - static_cast<double>(left));
        out.push_back(convert(in[left] + (in[right] - in[left]) * frac));
    }
}

} // namespace

struct PocketsphinxRecognizer::Core : std::enable_shared_from_this<PocketsphinxRecognizer::Core> {
    Core(MainQueue& q, Options o) : queue(q), options(std::move(o)) {}

    MainQueue& queue;
    const Options options;

    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Job> pending;
    std::shared_ptr<Job> running; // the job being decoded
    bool quit = false;
    bool releaseRequested = false;
    std::uint64_t generation = 0;
    std::thread worker;
    std::atomic<bool> loaded{false};

    // Worker thread only.
    ps_decoder_t* decoder = nullptr;
    cmd_ln_t* config = nullptr;
    PocketsphinxModel loadedModel;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || pending || releaseRequested; });
            if (quit) break;
            if (pending) {
                auto job = std::move(pending);
                pending = nullptr;
                running = job;
                lock.unlock();
                const std::optional<Delivery> last = decode(job);
                lock.lock();
                running = nullptr;
                const bool idle = !pending && !quit;
                const std::uint64_t idleSince = generation;
                lock.unlock();
                // The idle time is counted before the job's last result goes out, so whoever
                // waits for that result finds the release already scheduled.
                if (idle) scheduleRelease(idleSince);
                if (last) deliver(job, last->result, last->error);
                lock.lock();
                continue;
            }
            releaseRequested = false;
            lock.unlock();
            unload();
            lock.lock();
        }
        lock.unlock();
        unload();
    }

    void scheduleRelease(std::uint64_t idleSince) {
        std::weak_ptr<Core> weak = weak_from_this();
        queue.postAfter(options.idleReleaseSeconds, [weak, idleSince] {
            auto core = weak.lock();
            if (!core) return;
            {
                std::lock_guard lock(core->mutex);
                if (core->generation != idleSince || core->pending) return;
                core->releaseRequested = true;
            }
            core->wake.notify_all();
        });
    }

    bool load(const PocketsphinxModel& model) {
        if (decoder && loadedModel == model) return true;
        unload(); // another model was chosen meanwhile
        std::lock_guard lock(loadMutex());
        // A narrower search beam (active HMMs and word exits per frame) decodes about a third faster
        // with the same word error rate on the test recordings.
        config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.hmm.c_str(), "-lm", model.lm.c_str(), "-dict",
                             model.dict.c_str(), "-maxhmmpf", "3000", "-maxwpf", "5", "-logfn", "/dev/null", nullptr);
        if (!config) return false;
        decoder = ps_init(config);
        if (!decoder) {
            cmd_ln_free_r(config);
            config = nullptr;
            return false;
        }
        loadedModel = model;
        loaded.store(true);
        return true;
    }

    void unload() {
        if (decoder) ps_free(decoder);
        if (config) cmd_ln_free_r(config);
        const bool wasLoaded = decoder != nullptr;
        decoder = nullptr;
        config = nullptr;
        // The decoder's many small allocations would otherwise stay resident in the heap.
        if (wasLoaded) malloc_trim(0);
        loaded.store(false);
    }

    void deliver(const std::shared_ptr<Job>& job, std::optional<SpeechRecognitionResult> result,
                 std::optional<SpeechRecognitionError> error) {
        queue.post([job, result = std::move(result), error = std::move(error)] {
            if (job->cancelled.load()) return;
            auto handler = job->handler;
            if (handler) handler(result, error);
        });
    }

    struct Delivery {
        std::optional<SpeechRecognitionResult> result;
        std::optional<SpeechRecognitionError> error;
    };

    // Decodes until the audio ends, it fails or the job is cancelled. Partial results go out as
    // they come; the last delivery (the final result or an error) is given back to be sent.
    std::optional<Delivery> decode(const std::shared_ptr<Job>& job) {
        if (job->cancelled.load()) return std::nullopt;
        if (!load(job->model))
            return Delivery{std::nullopt,
                            SpeechRecognitionError{"The speech model could not be loaded from " + job->model.hmm}};
        if (ps_start_utt(decoder) < 0)
            return Delivery{std::nullopt, SpeechRecognitionError{"The speech decoder could not start"}};
        std::string finished;   // words of the utterances that ended
        std::string lastSent;   // the text of the latest result
        bool inUtterance = false;
        std::size_t sinceHypothesis = 0; // samples decoded since the partial was last read
        std::vector<std::int16_t> pcm;
        auto sendPartial = [&] {
            sinceHypothesis = 0;
            if (!job->request->shouldReportPartialResults()) return;
            std::string text = finished;
            if (inUtterance) appendWords(text, ps_get_hyp(decoder, nullptr));
            if (text == lastSent) return;
            lastSent = text;
            deliver(job, SpeechRecognitionResult{text, false}, std::nullopt);
        };
        while (!job->cancelled.load()) {
            auto audio = job->request->take(std::chrono::milliseconds(100));
            for (const auto& chunk : audio.chunks) {
                if (job->cancelled.load()) break;
                toDecoderPcm(chunk, pcm);
                // Small steps, so that the voice detector's turns are seen as they happen.
                for (std::size_t at = 0; at < pcm.size(); at += stepSamples) {
                    if (job->cancelled.load()) break;
                    const std::size_t n = std::min(stepSamples, pcm.size() - at);
                    if (ps_process_raw(decoder, pcm.data() + at, n, FALSE, FALSE) < 0) {
                        ps_end_utt(decoder);
                        return Delivery{std::nullopt, SpeechRecognitionError{"Speech decoding failed"}};
                    }
                    sinceHypothesis += n;
                    if (ps_get_in_speech(decoder)) {
                        inUtterance = true;
                    } else if (inUtterance) {
                        // Speech turned to silence: the utterance is over, its words are settled.
                        ps_end_utt(decoder);
                        appendWords(finished, ps_get_hyp(decoder, nullptr));
                        ps_start_utt(decoder);
                        inUtterance = false;
                        sendPartial();
                    }
                    if (sinceHypothesis >= partialEverySamples) sendPartial();
                }
            }
            if (audio.ended) {
                ps_end_utt(decoder);
                appendWords(finished, ps_get_hyp(decoder, nullptr));
                return Delivery{SpeechRecognitionResult{finished, true}, std::nullopt};
            }
            // Caught up with the capture: show the newest words now rather than at the next step.
            if (sinceHypothesis > 0) sendPartial();
            if (job->request->interrupted()) break;
        }
        ps_end_utt(decoder);
        return std::nullopt;
    }
};

PocketsphinxRecognizer::PocketsphinxRecognizer(MainQueue& mainQueue, Options options)
    : core_(std::make_shared<Core>(mainQueue, std::move(options))) {}

PocketsphinxRecognizer::~PocketsphinxRecognizer() {
    {
        std::lock_guard lock(core_->mutex);
        core_->quit = true;
        if (core_->pending) core_->pending->cancelled.store(true);
        core_->pending = nullptr;
        // The job being decoded ends too, even while its task is alive: otherwise the worker
        // decodes until the audio ends, which a live microphone never does.
        if (core_->running) {
            core_->running->cancelled.store(true);
            core_->running->request->interrupt();
        }
    }
    core_->wake.notify_all();
    if (core_->worker.joinable()) core_->worker.join();
}

std::unique_ptr<SpeechRecognitionTask> PocketsphinxRecognizer::recognitionTask(
    std::shared_ptr<AudioBufferRecognitionRequest> request, SpeechRecognitionResultHandler handler) {
    auto job = std::make_shared<Job>();
    std::optional<PocketsphinxModel> chosen;
    if (core_->options.chooseModel) chosen = core_->options.chooseModel();
    job->model = chosen.value_or(englishModel(core_->options.modelDir));
    job->request = std::move(request);
    job->handler = std::move(handler);
    {
        std::lock_guard lock(core_->mutex);
        if (core_->pending) core_->pending->cancelled.store(true);
        core_->pending = job;
        core_->releaseRequested = false;
        ++core_->generation;
        if (!core_->worker.joinable()) core_->worker = std::thread([core = core_.get()] { core->run(); });
    }
    core_->wake.notify_all();
    return std::make_unique<Task>(job);
}

bool PocketsphinxRecognizer::decoderLoaded() const { return core_->loaded.load(); }

bool PocketsphinxRecognizer::modelAvailable(const std::string& modelDir) {
    return ::access((hmmPath(modelDir) + "/mdef").c_str(), R_OK) == 0 && ::access(lmPath(modelDir).c_str(), R_OK) == 0 &&
           ::access(dictPath(modelDir).c_str(), R_OK) == 0;
}

PocketsphinxModel PocketsphinxRecognizer::englishModel(const std::string& modelDir) {
    return PocketsphinxModel{hmmPath(modelDir), lmPath(modelDir), dictPath(modelDir)};
}

std::unique_ptr<SpeechRecognizer> PocketsphinxRecognizerFactory::makeRecognizer(std::string_view localeIdentifier) {
    const bool english = localeIdentifier == "en" || localeIdentifier.starts_with("en-") || localeIdentifier.starts_with("en_");
    if (!english) return nullptr;
    const bool installed = options_.chooseModel ? options_.chooseModel().has_value()
                                                : PocketsphinxRecognizer::modelAvailable(options_.modelDir);
    if (!installed) return nullptr;
    return std::make_unique<PocketsphinxRecognizer>(mainQueue_, options_);
}

} // namespace jotwing
