// Recognition speed, accuracy, latency and memory of the offline recogniser on the recordings
// of pocketsphinx-testdata. Counters: rtf (decoding time / audio time), wer (word error rate
// against the transcriptions), latency_ms (last audio buffer to last partial result),
// rss_*_MB (resident memory).
#include "backends/desktop/file_audio_engine.h"
#include "backends/desktop/pocketsphinx_recognizer.h"
#include "input/speech_engine.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace jotwing;
using Clock = std::chrono::steady_clock;

// Has no slash at its end; each use adds its own.
const std::string dataDir = "/usr/share/pocketsphinx/test/data";

struct Recording {
    std::string path;
    std::string transcript;
};

// goforward.raw, and the recordings listed in the transcription files of librivox and cards.
std::vector<Recording> corpus() {
    // This recording is not in the listings, so its text is given here. It also stays at index 0,
    // which the corpus benchmark decodes first.
    std::vector<Recording> out = {{dataDir + "/goforward.raw", "go forward ten meters"}};
    auto addListed = [&](const std::string& dir, const std::string& file) {
        std::ifstream in(dataDir + "/" + dir + "/" + file);
        std::string line;
        while (std::getline(in, line)) {
            // A line such as "<s> a b </s> (x1)" gives the id "x1" and the text "a b". The last
            // parentheses are taken, so earlier ones stay in the text, and a line without both is
            // skipped.
            const auto open = line.rfind('(');
            const auto close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            const std::string id = line.substr(open + 1, close - open - 1);
            std::istringstream words(line.substr(0, open));
            std::string word;
            std::string text;
            while (words >> word) {
                if (word == "<s>" || word == "</s>") continue;
                if (!text.empty()) text += ' ';
                text += word;
            }
            out.push_back({dataDir + "/" + dir + "/" + id + ".wav", text});
        }
    };
    addListed("librivox", "transcription");
    addListed("cards", "cards.transcription");
    return out;
}

// Splits at any run of white space, so spacing never counts as a word error.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Word-level edit distance.
std::size_t wordErrors(const std::string& reference, const std::string& hypothesis) {
    const auto r = words(reference);
    const auto h = words(hypothesis);
    // Two rows are enough, since each cell needs only the row above and the cell to its left.
    // prev[j] is the cost of turning the first i - 1 reference words into the first j hypothesis
    // words.
    std::vector<std::size_t> prev(h.size() + 1), cur(h.size() + 1);
    // With no reference words, each hypothesis word is one insertion.
    for (std::size_t j = 0; j <= h.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= r.size(); ++i) {
        // With no hypothesis words, each of the i reference words is one deletion.
        cur[0] = i;
        for (std::size_t j = 1; j <= h.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (r[i - 1] == h[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    // The last swap moved the finished row into `prev`. "go forward ten meters" against "go
    // forward two meters now" gives 2: one substitution and one insertion. An empty reference
    // skips the loop and gives the number of hypothesis words.
    return prev[h.size()];
}

// Counts the CPU time of all threads of the process, so decoding on a worker thread is included.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double residentMB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The kernel gives this figure in kB, and stod skips the leading blanks and stops at the unit:
    // 204800 kB becomes 200. Without such a line the result is 0.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// A fine poll: the latency figures are read from when the waiting loop sees the result.
bool pump(test::VirtualTime& time, const std::function<bool()>& done) {
    // Gives up after 60 s. The 1 ms poll is also the grain of the latency figure.
    return test::runMainQueueUntil(time, done, std::chrono::seconds(60), std::chrono::milliseconds(1));
}

void appendAll(AudioBufferRecognitionRequest& request, const std::vector<float>& samples, double rate) {
    // Cuts the recording into buffers of 1024 frames, the last one shorter: 2500 samples go as
    // 1024, 1024 and 452. The buffers point into `samples` and own nothing, and `channels` lives
    // for one pass only.
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        const float* channels[] = {samples.data() + at};
        AudioBuffer buffer;
        buffer.floatChannelData = channels;
        buffer.frameLength = static_cast<std::uint32_t>(std::min<std::size_t>(1024, samples.size() - at));
        buffer.channelCount = 1;
        buffer.sampleRate = rate;
        request.append(buffer);
    }
}

// Decodes one recording to its final text with a recogniser whose decoder is already loaded.
std::string decode(PocketsphinxRecognizer& recognizer, test::VirtualTime& time, const std::vector<float>& samples,
                   double rate) {
    auto request = std::make_shared<AudioBufferRecognitionRequest>();
    request->setShouldReportPartialResults(true);
    std::string final;
    bool done = false;
    // Partial results are ignored. An error ends the wait as well and leaves the text empty, which
    // wordErrors then counts as every reference word missed.
    auto task = recognizer.recognitionTask(request, [&](const auto& result, const auto& error) {
        if (result && result->isFinal) {
            final = result->text;
            done = true;
        }
        if (error) done = true;
    });
    appendAll(*request, samples, rate);
    // The request has to be closed before the wait, because only a final result or an error sets
    // `done`.
    request->endAudio();
    pump(time, [&] { return done; });
    return final;
}

// First, while this process has never loaded a decoder.
void BM_ResidentMemory(benchmark::State& state) {
    double idle = 0, loaded = 0, released = 0;
    for (auto _ : state) {
        test::VirtualTime time;
        PocketsphinxRecognizer recognizer(time, PocketsphinxRecognizer::Options{JOTWING_POCKETSPHINX_MODELDIR, 10.0});
        idle = residentMB();
        // A tenth of a second of silence at 16 kHz: enough to make the recogniser load its
        // decoder, with hardly any decoding.
        std::vector<float> samples(1600, 0.0f);
        decode(recognizer, time, samples, 16000);
        loaded = residentMB();
        // Virtual time moves past the 10.0 given in the options, with no real wait. The pump then
        // runs until the decoder is really gone, so the last reading is not taken too early.
        time.advance(11);
        pump(time, [&] { return !recognizer.decoderLoaded(); });
        released = residentMB();
    }
    state.counters["rss_no_decoder_MB"] = idle;
    state.counters["rss_one_decoder_MB"] = loaded;
    state.counters["rss_after_release_MB"] = released;
}
// One iteration only: a second would take its "no decoder" reading in a process that had already
// loaded one.
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecognitionCorpus(benchmark::State& state) {
    test::VirtualTime time;
    PocketsphinxRecognizer recognizer(time);
    struct Loaded {
        std::vector<float> samples;
        double rate;
        std::string transcript;
    };
    // All recordings are read into memory before the loop, which keeps file access out of the
    // decoding time. One unreadable file ends the benchmark, so the rates never rest on part of
    // the corpus.
    std::vector<Loaded> recordings;
    double audioSeconds = 0;
    for (const auto& r : corpus()) {
        Loaded l;
        std::string error;
        if (!readPcm16Recording(r.path, l.samples, l.rate, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        l.transcript = r.transcript;
        audioSeconds += static_cast<double>(l.samples.size()) / l.rate;
        recordings.push_back(std::move(l));
    }
    decode(recognizer, time, recordings[0].samples, recordings[0].rate); // loads the decoder
    std::size_t errors = 0;
    std::size_t referenceWords = 0;
    double decodeSeconds = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        // Starts again with each iteration, so the counters describe the last pass and not a sum
        // over several.
        errors = 0;
        referenceWords = 0;
        const auto begin = Clock::now();
        const double cpuBegin = processCpuSeconds();
        for (const auto& r : recordings) {
            const std::string text = decode(recognizer, time, r.samples, r.rate);
            errors += wordErrors(r.transcript, text);
            referenceWords += words(r.transcript).size();
        }
        decodeSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
        cpuSeconds = processCpuSeconds() - cpuBegin;
    }
    // CPU time of the whole process per audio second: the figure on a machine shared with others.
    state.counters["cpu_rtf"] = cpuSeconds / audioSeconds;
    state.counters["audio_s"] = audioSeconds;
    state.counters["rtf"] = decodeSeconds / audioSeconds;
    // Errors are pooled over the corpus, so long recordings weigh more: 2 errors in 4 words and
    // none in 16 give 0.1, not the mean 0.25. Insertions count too, so the rate can pass 1.
    state.counters["wer"] = static_cast<double>(errors) / static_cast<double>(referenceWords);
    state.counters["files"] = static_cast<double>(recordings.size());
}
BENCHMARK(BM_RecognitionCorpus)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecoderLoad(benchmark::State& state) {
    std::vector<float> samples;
    double rate = 0;
    std::string error;
    readPcm16Recording(dataDir + "/goforward.raw", samples, rate, error);
    samples.resize(1600); // 0.1 s: the load dominates
    for (auto _ : state) {
        // A new recogniser in each iteration, so that each one pays for loading a decoder; its
        // construction and destruction are timed too.
        test::VirtualTime time;
        PocketsphinxRecognizer recognizer(time);
        decode(recognizer, time, samples, rate);
    }
}
BENCHMARK(BM_DecoderLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// Where the speech of a recording ends: the end of its last 20 ms window above -45 dBFS.
double speechEndSeconds(const std::vector<float>& samples, double rate) {
    // At 16 kHz a window is 320 samples. The loop passes over a remainder shorter than one window.
    const std::size_t window = static_cast<std::size_t>(rate * 0.02);
    double end = 0;
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i) sum += samples[i] * samples[i];
        // Compares the window's RMS level with full scale 1.0; -45 dB is an RMS of about 0.0056.
        // The tiny addend keeps log10 away from zero in digital silence. Later loud windows
        // overwrite `end`, and with none it stays 0.
        if (20 * std::log10(std::sqrt(sum / window) + 1e-12) > -45) end = static_cast<double>(at + window) / rate;
    }
    return end;
}

// Live: the whole speech engine with the recording played at real-time pace. From the moment
// the buffer holding the last speech goes to the tap until the last transcript update.
void BM_LiveLatency(benchmark::State& state) {
    const std::string path = dataDir + "/goforward.raw";
    std::vector<float> samples;
    double rate = 0;
    std::string error;
    if (!readPcm16Recording(path, samples, rate, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double speechEnd = speechEndSeconds(samples, rate);
    // Audio arrives in whole buffers, so the end of speech is rounded up to the end of the buffer
    // that holds it. With buffers of 1024 frames at 16 kHz, 2.0 s is frame 32000, or 31.25
    // buffers; 32 buffers end at 2.048 s.
    const double speechEndBuffer = std::ceil(speechEnd * rate / FileAudioEngine::framesPerBuffer) *
                                   FileAudioEngine::framesPerBuffer / rate;
    double latencyMs = 0;
    std::string last;
    for (auto _ : state) {
        test::VirtualTime time;
        struct Log final : jotwing::Log {
            void write(jotwing::LogLevel, std::string_view) override {}
        } log;
        struct Engines final : AudioEngineFactory {
            std::string path;
            // Not owned: the engine belongs to whoever called the factory. It is null until the
            // first recording starts and then points to the newest engine, so it may be read only
            // after startRecording.
            FileAudioEngine* made = nullptr;
            std::unique_ptr<AudioEngine> makeAudioEngine() override {
                auto e = std::make_unique<FileAudioEngine>(path, FileAudioEngine::Options{1.0, 1.5});
                made = e.get();
                return e;
            }
        } engines;
        engines.path = path;
        PocketsphinxRecognizerFactory recognizers(time);
        OfflineSpeechAuthorization authorization;
        SpeechEngine speech(engines, recognizers, authorization, time, log);
        // A first recording loads the decoder, as a warm application has it.
        speech.startRecording();
        pump(time, [&] { return engines.made->finishedPlaying(); });
        speech.stopRecording();

        Clock::time_point lastUpdate{};
        // Set after the warm-up recording, so that its transcripts cannot count as updates of the
        // measured one.
        speech.onTranscriptUpdate = [&](const std::string& text) {
            lastUpdate = Clock::now();
            last = text;
        };
        // Taken just before the start, because the delivery time below is counted from here; any
        // delay in starting the playback therefore shows up in the latency.
        const auto begin = Clock::now();
        speech.startRecording();
        pump(time, [&] { return engines.made->finishedPlaying(); });
        // Runs what is still queued once playback has ended, so that a late transcript update is
        // counted before the latency is worked out.
        time.runUntilIdle();
        const auto speechDelivered =
            begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(speechEndBuffer));
        latencyMs = std::chrono::duration<double, std::milli>(lastUpdate - speechDelivered).count();
        speech.stopRecording();
    }
    state.counters["latency_ms"] = latencyMs;
    state.counters["speech_end_s"] = speechEnd;
    // Shows the last transcript beside the figures, so a low latency with a wrong text can be
    // seen.
    state.SetLabel(last);
}
BENCHMARK(BM_LiveLatency)->Unit(benchmark::kMillisecond)->Iterations(1);


} // namespace

BENCHMARK_MAIN();
