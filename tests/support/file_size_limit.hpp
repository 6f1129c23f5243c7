// Makes every write beyond `bytes` fail (EFBIG) while the object lives: a disk that fills up mid-write.
// Windows has no such per-process limit; tests that need one skip their cases there.
#pragma once

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace korvalen::testing {

#ifdef _WIN32
inline constexpr bool kHasFileSizeLimit = false;
using rlim_t = unsigned long long;

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t) {}
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
#else
inline constexpr bool kHasFileSizeLimit = true;
using rlim_t = ::rlim_t;

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // fail the write instead of killing us
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};
#endif

}  // namespace korvalen::testing
