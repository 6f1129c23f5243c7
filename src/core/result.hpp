// An operation that can fail gives its value or one line of message text.
#pragma once

#include <expected>
#include <string>

namespace korvalen {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected<std::string>(std::move(message));
}

}  // namespace korvalen
