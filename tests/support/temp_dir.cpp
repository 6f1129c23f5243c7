// Per-test scratch directories.
#include "support/temp_dir.hpp"

#include <fstream>
#include <random>
#include <stdexcept>

namespace korvalen::testing {

namespace fs = std::filesystem;

// Gives a test its own scratch directory and, when wanted, makes a directory the working one for a
// while. Each object undoes its work in its destructor, so a ChangeDir into a TempDir must be
// destroyed first, which declaring it second ensures. Neither destructor lets a filesystem error
// escape.
TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("korvalen_test_" + std::to_string(rd()));
        // create_directory returns false when the name already exists, so another random name is
        // tried; other failures throw at once.
        if (fs::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file");
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read test file " + std::string(name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChangeDir::ChangeDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
ChangeDir::~ChangeDir() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

}  // namespace korvalen::testing
