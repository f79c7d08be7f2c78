/*
 * Builds a note's text from words drawn at random from a fixed list, using the caller's generator,
 * so with the same standard library an equal seed gives the same run of notes.
 */
#pragma once

#include <iterator>
#include <random>
#include <string>

namespace jotwing::bench {

// Sentences of everyday captures, a few with accents and other scripts, 20 to 200 bytes long.
inline std::string noteText(std::mt19937& random) {
    static const char* const words[] = {
        "buy",     "milk",    "call",   "mom",      "meeting", "notes",  "project", "deadline", "idea",
        "remember", "groceries", "email", "Zoë",    "café",    "Straße", "report", "review",  "garden",
        "book",    "flight",  "ticket", "dentist",  "Tuesday", "budget", "draft",   "会議",     "молоко",
        "design",  "bug",     "fix",    "release",  "party",   "gift",   "recipe",  "workout", "plan"};
    std::uniform_int_distribution<int> count(3, 30);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::string text;
    // The size is checked before a word is added, so the last word can carry the text past 200
    // bytes.
    for (int i = count(random); i > 0 && text.size() < 200; --i) {
        if (!text.empty()) text += ' ';
        text += words[pick(random)];
    }
    return text;
}

} // namespace jotwing::bench
