// Writing a file beside its destination and moving it over the destination only
// once it is complete, so a failed write leaves an existing file as it was.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace korvalen {

class StagedFile {
   public:
    // Creates an empty, uniquely named file in the destination's folder, named with this machine
    // and this process (.korvalen-HOST-PID-<16 hex digits>.tmp). A destination
    // that exists and is neither a regular file nor a folder (a device, a pipe) is
    // written in place, as there is no content of its own to protect.
    static Result<StagedFile> create(const std::filesystem::path& destination);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();  // removes the staged file unless it was committed

    // Where the content goes.
    const std::filesystem::path& path() const { return staged_.empty() ? destination_ : staged_; }
    // Flushes the staged file to disk and moves it over the destination.
    Result<void> commit();

   private:
    StagedFile(std::filesystem::path destination, std::filesystem::path staged)
        : destination_(std::move(destination)), staged_(std::move(staged)) {}

    std::filesystem::path destination_;
    std::filesystem::path staged_;  // empty when writing in place or after commit
};

// Removes what a run killed mid-write left in the folder: the staged files of this machine whose
// process no longer runs, whatever their age, and any other staged file last written longer ago
// than `age` (the folder may be shared with other machines). create() does this for its folder.
void remove_stale_staged_files(const std::filesystem::path& folder, std::chrono::hours age);

// The text of the last failed system call of this thread.
std::string system_error_text();

}  // namespace korvalen
