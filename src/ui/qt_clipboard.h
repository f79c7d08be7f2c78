#pragma once

#include "platform/clipboard.h"

namespace jotwing {

// The X11 clipboard (the CLIPBOARD selection) through QClipboard. The text stays available to
// other applications while this process runs.
class QtClipboard final : public Clipboard {
public:
    void clearContents() override;
    bool setString(std::string_view text) override;
};

} // namespace jotwing
