// File dialogs and a browser that answer from a script instead of asking a user (tests, command line).
#pragma once

#include <deque>

#include "core/ports.hpp"

namespace korvalen {

class FakeFileDialogs : public FileDialogs {
public:
    // Answers, used in order; an empty optional or list is a cancel.
    std::deque<std::optional<std::filesystem::path>> open_answers;
    std::deque<std::vector<std::filesystem::path>> open_many_answers;
    std::deque<std::optional<std::filesystem::path>> save_answers;
    // No dialog can be shown at all: every call gives nothing and says so.
    bool unavailable = false;

    // What was asked, for checks.
    struct SaveRequest {
        std::vector<FileFilter> filters;
        std::string suggested_name;
    };
    std::vector<SaveRequest> save_requests;
    std::vector<std::vector<FileFilter>> open_requests;

    std::optional<std::filesystem::path> open_file(const std::vector<FileFilter>& filters) override;
    std::vector<std::filesystem::path> open_files(const std::vector<FileFilter>& filters) override;
    std::optional<std::filesystem::path> save_file(const std::vector<FileFilter>& filters,
                                                   const std::string& suggested_name) override;
    bool last_dialog_failed() const override { return unavailable; }
};

}  // namespace korvalen
