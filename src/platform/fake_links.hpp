// A link opener that only notes the addresses it was given (tests).
#pragma once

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
};

}  // namespace korvalen
