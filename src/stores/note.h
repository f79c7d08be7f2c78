#pragma once

#include "base/time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace jotwing {

// One record of the entity "Note". Any attribute may be absent while the record is unsaved; the
// store refuses to save a record that lacks `id`, `text`, `dateCreated` or `dateModified`.
struct Note {
    std::optional<std::string> id; // a UUID text
    std::optional<std::string> text;
    std::optional<Instant> dateCreated;
    std::optional<Instant> dateModified;
    std::optional<std::string> sourceTranscript;
    std::optional<std::string> tags; // "daily-log-" + date, on daily-log records only

    // The record's identity in its context: the store's row number once saved, a negative
    // number while it is only inserted in the context, 0 for a record of no context.
    std::int64_t objectID = 0;

    friend bool operator==(const Note&, const Note&) = default;
};

} // namespace jotwing
