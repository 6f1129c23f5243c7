// The frame driver for the window's tests: its data files in a folder of its own, and what it
// cannot do (an item missing from the frame) a failure of the running test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/data_paths.hpp"
#include "support/frame_driver.hpp"
#include "support/temp_dir.hpp"

namespace korvalen::app::testing {

// A base, so that the folder exists and holds the setup's files before the state reads them.
struct DriverFolder {
    // May write the data files into the driver's folder before the state is created.
    using Setup = std::function<void(const korvalen::testing::TempDir& folder)>;
    explicit DriverFolder(const Setup& setup) {
        if (setup) setup(folder);
    }
    // The data files live here, never where the tests run.
    korvalen::testing::TempDir folder;
};

class Driver : public DriverFolder, public korvalen::testing::FrameDriver {
public:
    explicit Driver(const Setup& setup = {})
        : DriverFolder(setup), FrameDriver(data_paths_in(folder.path())) {
        fail = [](const std::string& what) { ADD_FAILURE() << what; };
        frames(2);  // auto-sized windows settle in their second frame
    }
};

}  // namespace korvalen::app::testing
