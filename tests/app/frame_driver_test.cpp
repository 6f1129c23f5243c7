// The headless frame driver these tests share with the frame benchmarks: what it cannot do, its
// frames without the draw log, and frames that go on while work runs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/ui.hpp"
#include "support/frame_driver.hpp"
#include "support/temp_dir.hpp"
#include "support/workbook_fixtures.hpp"

namespace korvalen::app {
namespace {

using testing::Driver;

// A button of the test's own in a window of its own, counted when clicked.
std::function<void()> counted_button(int& clicks) {
    return [&clicks] {
        ImGui::Begin("host");
        if (ui::button("Count", "count_button")) ++clicks;
        ImGui::End();
    };
}

TEST(Driver, WhatItCannotDoFailsTheTestAndGoesOn) {
    Driver d;
    EXPECT_NONFATAL_FAILURE(d.click("no_such_button"), "no item \"no_such_button\" in the last frame");
    EXPECT_NONFATAL_FAILURE(d.close_window("load_source_button"), "no window \"load_source_button\"");
    d.frame();
    EXPECT_NE(d.find("load_source_button"), nullptr);
}

// The benchmarks' frames: nothing noted in them, yet items are found by their identity.
TEST(FrameDriver, WithoutTheDrawLogStillFindsAndClicksItems) {
    korvalen::testing::TempDir folder;
    korvalen::testing::FrameDriver d(data_paths_in(folder.path()), {.keyboard = false, .record = false});
    std::vector<std::string> failures;
    d.fail = [&](const std::string& what) { failures.push_back(what); };
    int clicks = 0;
    d.extra = counted_button(clicks);
    d.frames(2);
    EXPECT_TRUE(d.items().empty());

    EXPECT_TRUE(d.click("count_button"));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(ui::draw_log().enabled);
    d.frame();
    EXPECT_TRUE(d.items().empty());

    d.look();
    EXPECT_NE(d.find("count_button"), nullptr);
    EXPECT_FALSE(ui::draw_log().enabled);

    EXPECT_FALSE(d.click("no_such_button"));
    EXPECT_EQ(failures, std::vector<std::string>{"no item \"no_such_button\" in the last frame"});
    EXPECT_EQ(clicks, 1);
}

// The jobs benchmark's frames: a click returns with its work still running, later frames apply it,
// and the hooks see every frame.
TEST(FrameDriver, FramesGoOnWhileWorkRunsWhenNotFinished) {
    Driver d;
    const auto list = d.folder.file("a.xlsx");
    d.folder.write("a.xlsx",
                   korvalen::testing::text_workbook({{"Daten", {{"Artikelnr", "Name"}, {"A1", "x"}}}}));
    int before = 0, after = 0;
    d.before_frame = [&] { ++before; };
    d.after_frame = [&] { ++after; };
    d.finish_work = false;
    d.dialogs.open_many_answers.push_back({list});
    d.click("load_source_button");
    EXPECT_TRUE(d.services.jobs.busy());
    EXPECT_TRUE(d.state.sources.empty());
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);

    d.services.jobs.wait();
    d.frame();
    EXPECT_FALSE(d.services.jobs.busy());
    ASSERT_EQ(d.state.sources.size(), 1u);
    EXPECT_EQ(d.state.sources[0].path, list);
    EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace korvalen::app
