// A link opener that only notes the addresses and folders it was given (tests).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/ports.hpp"

namespace korvalen {

class FakeLinkOpener : public LinkOpener {
public:
    std::vector<std::string> opened;  // every address asked for, in order
    bool answer = true;               // what open() reports

    bool open(std::string_view url) override {
        opened.emplace_back(url);
        return answer;
    }
    std::vector<std::filesystem::path> folders;  // every folder asked for, in order
    bool open_folder(const std::filesystem::path& folder) override {
        folders.push_back(folder);
        return answer;
    }
};

}  // namespace korvalen
