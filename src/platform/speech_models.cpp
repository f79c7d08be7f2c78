/*
 * Looks for an exact identifier match; without a stored choice, or when it matches nothing, the
 * order of `installed` decides.
 */
#include "platform/speech_models.h"

namespace jotwing {

std::optional<SpeechModel> chooseSpeechModel(const std::optional<std::string>& stored,
                                             const std::vector<SpeechModel>& installed) {
    if (stored) {
        for (const auto& model : installed)
            if (model.identifier == *stored) return model;
    }
    if (installed.empty()) return std::nullopt;
    return installed.front();
}

} // namespace jotwing
