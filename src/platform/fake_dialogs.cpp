// Scripted file dialogs.
#include "platform/fake_dialogs.hpp"

namespace korvalen {

std::optional<std::filesystem::path> FakeFileDialogs::open_file(const std::vector<FileFilter>& filters) {
    // Noted before the early return, so a request that gets no answer is still recorded.
    open_requests.push_back(filters);
    // A used-up script reads as a cancel; while unavailable, queued answers stay for later calls.
    if (unavailable || open_answers.empty()) return std::nullopt;
    auto answer = open_answers.front();
    open_answers.pop_front();
    return answer;
}

std::vector<std::filesystem::path> FakeFileDialogs::open_files(const std::vector<FileFilter>& filters) {
    // Shares one list with open_file, so both kinds of request stay in call order.
    open_requests.push_back(filters);
    if (unavailable || open_many_answers.empty()) return {};
    auto answer = open_many_answers.front();
    open_many_answers.pop_front();
    return answer;
}

std::optional<std::filesystem::path> FakeFileDialogs::save_file(const std::vector<FileFilter>& filters,
                                                                const std::string& suggested_name) {
    save_requests.push_back({filters, suggested_name});
    if (unavailable || save_answers.empty()) return std::nullopt;
    // Copied first, since pop_front destroys the element that front refers to.
    auto answer = save_answers.front();
    save_answers.pop_front();
    return answer;
}

}  // namespace korvalen
