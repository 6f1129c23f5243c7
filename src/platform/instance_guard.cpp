// The parts of the single-instance guard that every system shares.
#include "platform/platform.hpp"

namespace korvalen::platform {

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : status_(other.status_), error_(std::move(other.error_)), handle_(other.handle_) {
    other.handle_ = -1;
}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
    if (this != &other) {
        release();
        status_ = other.status_;
        error_ = std::move(other.error_);
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

InstanceGuard::~InstanceGuard() { release(); }

}  // namespace korvalen::platform
