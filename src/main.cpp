// Entry point of the window: single-instance guard, icon, window options, GLFW + OpenGL 3 loop.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/frame_log.hpp"
#include "app/jobs.hpp"
#include "app/shortcuts.hpp"
#include "app/start_files.hpp"
#include "app/theme.hpp"
#include "core/data_paths.hpp"
#include "core/files/file_util.hpp"
#include "core/version.hpp"
#include "platform/icon.hpp"
#include "platform/platform.hpp"

namespace {

constexpr const char* kTitle = "Korvalen Matching";
constexpr int kWidth = 900;
constexpr int kHeight = 700;
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;

std::string g_glfw_error;
float g_new_scale = 0.0f;  // set when the window reaches a monitor of another scale

void on_content_scale(GLFWwindow*, float, float y) { g_new_scale = y; }

void on_glfw_error(int code, const char* description) {
    g_glfw_error = description ? description : "GLFW error " + std::to_string(code);
}

int fail(const std::string& description) {
    std::fprintf(stderr, "Error: %s\n", description.c_str());
    return 1;
}

// Files dropped onto the window wait in the services for the next frame.
void on_drop(GLFWwindow* window, int count, const char** paths) {
    auto* services = static_cast<korvalen::app::Services*>(glfwGetWindowUserPointer(window));
    if (services == nullptr || count <= 0) return;
    korvalen::app::DroppedFiles dropped;
    for (int i = 0; i < count; ++i)
        dropped.paths.emplace_back(std::u8string(reinterpret_cast<const char8_t*>(paths[i])));
    double x = 0.0, y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    dropped.x = static_cast<float>(x);
    dropped.y = static_cast<float>(y);
    dropped.shift = glfwGetKey(window, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS ||
                    glfwGetKey(window, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS;
    services->dropped = std::move(dropped);
}

// Pixels per point: the sizes of the window and of everything in it are points.
float content_scale(GLFWwindow* window) {
    float x = 1.0f, y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return y > 0.0f ? y : 1.0f;
}

void set_size_limits(GLFWwindow* window, float scale) {
    glfwSetWindowSizeLimits(window, static_cast<int>(std::lround(kMinWidth * scale)),
                            static_cast<int>(std::lround(kMinHeight * scale)), GLFW_DONT_CARE, GLFW_DONT_CARE);
}

// Runs the window until it is closed; an error text when no window could be made.
std::string run_window(const korvalen::platform::IconLoad& icon, const korvalen::app::StartFiles& files,
                       const korvalen::DataPaths& paths, korvalen::platform::HandOverListener* listener) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return g_glfw_error.empty() ? "cannot initialise GLFW" : g_glfw_error;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // the size below in points, not pixels
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, kTitle, nullptr, nullptr);
    if (!window) {
        std::string error = g_glfw_error.empty() ? "cannot create the window" : g_glfw_error;
        glfwTerminate();
        return error;
    }
    float scale = content_scale(window);
    set_size_limits(window, scale);
    glfwSetWindowContentScaleCallback(window, on_content_scale);
    if (icon.image) {
        GLFWimage image{icon.image->width, icon.image->height,
                        const_cast<unsigned char*>(icon.image->rgba.data())};
        glfwSetWindowIcon(window, 1, &image);
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing about the window is remembered between runs
    // Start in the desktop's look, so the System theme follows it.
    korvalen::app::apply_desktop_look(korvalen::platform::system_prefers_dark());
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    // Every button and section can be reached with the keyboard (the backend maps the keys).
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplOpenGL3_Init("#version 130");

    korvalen::AppState state = korvalen::app::create_state(paths, scale);
    auto dialogs = korvalen::platform::make_native_file_dialogs();
    auto links = korvalen::platform::make_native_link_opener();
    korvalen::app::Services services{*dialogs, *links, paths};
    // Loaded while the window already draws, with the progress bar of any other load.
    korvalen::app::start_opening_files(state, services, files);
    glfwSetWindowUserPointer(window, &services);
    glfwSetDropCallback(window, on_drop);
    korvalen::app::set_key_names(glfwGetKeyName);

    korvalen::app::FrameLog frame_log = korvalen::app::FrameLog::from_environment();
    while (!korvalen::app::may_close(services, glfwWindowShouldClose(window))) {
        glfwSetWindowShouldClose(window, GLFW_FALSE);  // asked first while an export runs
        // Redraw on input; the timeout lets hover and popups settle after the last event. While
        // work runs, often enough for its progress to move and its result to show at once.
        glfwWaitEventsTimeout(services.jobs.busy() ? 1.0 / 30.0 : 0.25);
        frame_log.begin();
        const bool busy = services.jobs.busy();
        // Taken only when the last ones are being opened: the listener's bound then holds while a
        // load runs, and a sender is told when too much is waiting.
        if (listener && services.handed.empty()) {
            auto handed = listener->take();
            if (!handed.empty()) {
                glfwRestoreWindow(window);
                glfwFocusWindow(window);
            }
            for (auto& args : handed) services.handed.push_back(std::move(args));
        }
        if (g_new_scale > 0.0f && g_new_scale != scale) {
            scale = g_new_scale;
            korvalen::app::apply_display_scale(scale);
            ImGui_ImplOpenGL3_DestroyDeviceObjects();  // the next frame makes them, font texture included
            set_size_limits(window, scale);
        }
        g_new_scale = 0.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        korvalen::app::frame(state, services);
        ImGui::Render();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        if (korvalen::app::between_frames()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            glfwPostEmptyEvent();  // the new letters show without waiting for input
        }
        frame_log.end(busy || services.jobs.busy());
    }

    // Closing the window cancels the work under way; its thread ends before anything it uses, and
    // a cancelled export's packing ends and removes its staged file before we exit.
    services.jobs.stop();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    using korvalen::app::CommandLine;
    const CommandLine command_line =
        korvalen::app::parse_command_line(korvalen::platform::command_line_args(argc, argv));
    // The one place the data folder is decided; everything after gets its paths.
    const auto paths = korvalen::data_paths_for(command_line.data_folder, korvalen::working_folder(),
                                                korvalen::per_user_data_folder());
    switch (command_line.action) {
        case CommandLine::Action::help:
            std::printf("%.*s\n", static_cast<int>(korvalen::app::kWindowUsage.size()),
                        korvalen::app::kWindowUsage.data());
            std::puts("Opens the window; loads the SOURCE files and then the template FILE as its buttons would.");
            std::puts(
                "Settings and remembered mappings: --user-data in this user's own folder, --data-folder DIR");
            std::puts("in DIR, without either in the working folder.");
            if (paths) std::printf("Data folder: %s\n", korvalen::path_to_utf8(paths->folder).c_str());
            return 0;
        case CommandLine::Action::version:
            std::printf("%.*s\n", static_cast<int>(korvalen::kVersionLine.size()), korvalen::kVersionLine.data());
            return 0;
        case CommandLine::Action::usage_error:
            std::fprintf(stderr, "korvalen_matching: %s\n%.*s\n", command_line.error.c_str(),
                         static_cast<int>(korvalen::app::kWindowUsage.size()), korvalen::app::kWindowUsage.data());
            return 2;
        case CommandLine::Action::run:
            break;
    }
    if (!paths) return fail(paths.error());

    auto guard = korvalen::platform::InstanceGuard::acquire();
    using Status = korvalen::platform::InstanceGuard::Status;
    if (guard.status() == Status::AlreadyRunning) {
        // With files ("Open with" while the window is open) the running window takes them.
        const auto args = korvalen::app::hand_over_args(command_line.files);
        if (!args.empty() && korvalen::platform::hand_over(args)) return 0;
        std::fputs("Korvalen Matching is already running!\n", stderr);
        return 1;
    }
    if (guard.status() == Status::Failed) return fail("cannot take the single-instance lock: " + guard.error());

    auto icon = korvalen::platform::load_window_icon();
    if (!icon.warning.empty()) std::fputs(icon.warning.c_str(), stderr);

    auto listener = korvalen::platform::HandOverListener::open();
    std::string error = run_window(icon, command_line.files, *paths, listener.get());
    if (!error.empty()) return fail(error);
    return 0;
}
