/*
 * Reports as installed whatever speech models the test has put in its public list.
 */
#pragma once

#include "platform/speech_models.h"

#include <vector>

namespace jotwing::test {

class FakeSpeechModelCatalog final : public SpeechModelCatalog {
public:
    std::vector<SpeechModel> installedModels() const override { return models; }
    std::vector<SpeechModel> models;
};

} // namespace jotwing::test
