/*
 * Builds a repeatable list of UTF-8 characters, lets a caller's function type them into a text
 * field, and works out how fast and how completely they arrived. measureTyping drives a run: it
 * empties the field, times the typing, has waitUntilArrived poll the field, then splits the text
 * read back with charactersOf and compares it with what was sent through editDistance. One vector
 * element stands for one code point, so rates and losses count characters, not bytes.
 */
#pragma once

// The texts the typing benchmarks type, and how they read back what arrived.

#include "support/harness/atspi_probe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jotwing::test {

// The order matters: mixedCharacters picks by index, 0 for ASCII, 1 for accented letters, 2 for
// symbols, 3 for emoji. With char32_t an index cannot land inside a character.
inline std::vector<std::u32string> pools() {
    return {U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:!?'\"()-_/@#&*+=",
            U"éèêëàâäáåãçñøöüúùîïíìóòôõßÆœ", U"€£¥©®°±×÷½¼→←✓✗—–…«»“”‘’•§¶", U"😀😂👍🎉🚀❤🌊🔥✨🙂"};
}

// U+20AC, for example, takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2
// 82 AC.
inline std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// 2,000 characters: 70 % ASCII, 12 % accented, 12 % symbols, 6 % emoji, in a fixed order; or
// ASCII only, what a recogniser of English mostly gives.
inline std::vector<std::string> mixedCharacters(bool asciiOnly = false) {
    auto p = pools();
    // The right side is copied before p is replaced. With four equal pools the draws below stay
    // the same in number and order.
    if (asciiOnly) p = {p[0], p[0], p[0], p[0]};
    std::vector<std::string> out;
    // The fixed seed and the wrap of unsigned arithmetic at 32 bits give the same text on every
    // run, so results can be compared.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t r = (seed >> 8) % 100;
        // The bounds are running sums of the shares: r = 85 is past 70 and 82 but below 94, so it
        // picks a symbol.
        const auto& pool = r < 70 ? p[0] : r < 82 ? p[1] : r < 94 ? p[2] : p[3];
        seed = seed * 1664525u + 1013904223u;
        out.push_back(utf8(pool[(seed >> 8) % pool.size()]));
    }
    return out;
}

// The lead byte tells the length, so `text` must be UTF-8 starting on a character boundary. substr
// stops at the end of the text, so a cut-off last character comes out shorter.
inline std::vector<std::string> charactersOf(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

inline std::size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Two rows are enough: prev[j] is the distance from the first i - 1 elements of `a` to the
    // first j of `b`. Comparing {a, b, c} with {a, c} gives 1.
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    // The swap left the newest row in prev; with an empty `a` it is still the first row, so the
    // result is b.size().
    return prev[b.size()];
}

// Waits until the field holds `text`, or its text stopped changing for 2 s; the last text read
// and when it last changed.
inline std::pair<std::string, std::chrono::steady_clock::time_point> waitUntilArrived(AtspiProbe& probe,
                                                                                     const AtspiProbe::Node& field,
                                                                                     const std::string& text) {
    using Clock = std::chrono::steady_clock;
    std::string last;
    // Counting from the call means a field that stays empty also ends the wait after 2 s. The time
    // returned is that of the last change, so the quiet period is not part of it.
    auto lastChange = Clock::now();
    while (Clock::now() - lastChange < std::chrono::seconds(2)) {
        const std::string now = probe.text(field).value_or("");
        if (now != last) {
            last = now;
            lastChange = Clock::now();
        }
        if (now == text) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {last, lastChange};
}

// Types `chars` into `field` (emptied first) with `type`, which returns when the typing is done:
// counters typed_per_s, arrived_per_s, lost_or_wrong, chars. FLOW_BENCH_DUMP names a file for the
// text typed and the text that arrived.
inline void measureTyping(benchmark::State& state, AtspiProbe& probe, const AtspiProbe::Node& field,
                          const std::vector<std::string>& chars, const std::function<void()>& type) {
    using Clock = std::chrono::steady_clock;
    std::string text;
    for (const auto& c : chars) text += c;
    double typedPerSecond = 0, arrivedPerSecond = 0;
    std::size_t lost = 0;
    for (auto _ : state) {
        // Emptying the field and waiting for that come before `begin`, so neither counts as typing
        // time.
        probe.setText(field, "");
        probe.waitForText(field, "");
        const auto begin = Clock::now();
        type();
        const auto typedAt = Clock::now();
        const auto [last, arrivedAt] = waitUntilArrived(probe, field, text);
        // Both rates divide the number of characters sent: 2,000 in 4 s is 500 per second. Each
        // iteration overwrites them, so the counters show the last one.
        typedPerSecond = chars.size() / std::chrono::duration<double>(typedAt - begin).count();
        arrivedPerSecond = chars.size() / std::chrono::duration<double>(arrivedAt - begin).count();
        lost = editDistance(chars, charactersOf(last));
        if (const char* dump = std::getenv("FLOW_BENCH_DUMP")) {
            if (std::FILE* f = std::fopen(dump, "w")) {
                std::fprintf(f, "%s\n%s\n", text.c_str(), last.c_str());
                std::fclose(f);
            }
        }
    }
    state.counters["typed_per_s"] = typedPerSecond;
    state.counters["arrived_per_s"] = arrivedPerSecond;
    state.counters["lost_or_wrong"] = static_cast<double>(lost);
    state.counters["chars"] = static_cast<double>(chars.size());
}

} // namespace jotwing::test
