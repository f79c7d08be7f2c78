#pragma once

#include "platform/pasteboard.h"

namespace jotwing {

// The X11 clipboard (the CLIPBOARD selection) through QClipboard. The text stays available to
// other applications while this process runs.
class QtPasteboard final : public Pasteboard {
public:
    void clearContents() override;
    bool setString(std::string_view text) override;
};

} // namespace jotwing
