#pragma once

// The link's messages as the window would show them (errors in a dialog, log lines in the
// memo), recorded in the order they come for a test to compare.

#include <string>
#include <vector>

#include "link/usb_link.h"

namespace znmr::test {

struct RecordedLinkMessages final : link::LinkMessages {
    void showError(const std::string& text) override { errors.push_back(text); }
    void log(const std::string& text) override { logs.push_back(text); }
    std::vector<std::string> errors;
    std::vector<std::string> logs;
};

} // namespace znmr::test
