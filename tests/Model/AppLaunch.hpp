#pragma once

#include "Support/ChildProcess.hpp"
#include "Support/TempDir.hpp"
#include "Support/TestPrograms.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyrelle::test {

// Launches of the application itself, each a process of its own over one user's folders, with no
// server (start-up ends signed out) and no sound server.
class AppLaunch {
public:
    // What a launch writes once its model has started.
    static constexpr std::string_view started = "[app] phase:";

    // On `bus`, or with no session bus at all; a session's own services keep their sockets in its
    // runtime folder. `environment` adds to the launch's own or replaces a variable of it.
    std::unique_ptr<ChildProcess>
    launch(const std::string& bus = {}, const std::vector<std::string>& arguments = {},
           const std::map<std::string, std::optional<std::string>>& environment = {}) {
        const std::filesystem::path runtime = home / ("run-" + std::to_string(std::hash<std::string>()(bus)));
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::string nowhere = "unix:path=" + (home / "no-bus").string();
        std::map<std::string, std::optional<std::string>> variables{
            {"HOME", home.path().string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"PIPEWIRE_RUNTIME_DIR", runtime.string()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"DBUS_SESSION_BUS_ADDRESS", bus.empty() ? nowhere : bus},
            {"DBUS_SYSTEM_BUS_ADDRESS", nowhere},
        };
        for (const auto& [name, value] : environment) {
            variables[name] = value;
        }
        return std::make_unique<ChildProcess>(applicationProgram(), arguments, variables);
    }

    TempDir home;
};

} // namespace lyrelle::test
