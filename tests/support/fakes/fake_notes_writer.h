#pragma once

#include "platform/notes_writer.h"

#include <deque>
#include <vector>

namespace jotwing::test {

// Records every command; answers with the queued results (success when none is left).
class FakeNotesWriter final : public NotesWriter {
public:
    NoteWriteResult write(const NoteCommand& command) override {
        commands.push_back(command);
        if (results.empty()) return {};
        NoteWriteResult r = results.front();
        results.pop_front();
        return r;
    }
    std::vector<NoteCommand> commands;
    std::deque<NoteWriteResult> results;
};

} // namespace jotwing::test
