// The fixture of the dunelctl tests: dunel-sim on a pty with its own ports folder, and dunelctl
// run as a program with XDG_RUNTIME_DIR pointing at that folder, so that --port COM<n> finds
// the simulator as a user's session would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace dunel::cli::test {

using sim::test::RunResult;
using sim::test::SimProcess;

// Runs dunelctl with the arguments; `runtimeDir` becomes its XDG_RUNTIME_DIR when not empty.
inline RunResult runDunelctl(const std::vector<std::string>& args,
                             const std::string& runtimeDir = {},
                             std::vector<std::string> env = {}) {
    if (!runtimeDir.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    env.push_back("LC_ALL=zh_CN.UTF-8");  // the messages in their source language
    return sim::test::runToEnd(DUNELCTL_PATH, args, env);
}

// A simulator whose port dunelctl reaches as --port COM7 (the simulator's ports folder is
// <runtime>/dunel-desk/ports, the folder the port map reads under XDG_RUNTIME_DIR).
class SimReceiver {
public:
    explicit SimReceiver(std::vector<std::string> args = {}, std::string port = "COM7")
        : port_(std::move(port)) {
        ports_ = runtime_.path() + "/dunel-desk/ports";
        std::filesystem::create_directories(ports_);
        args.insert(args.begin(), {"--port", port_, "--ports-dir", ports_});
        sim_ = std::make_unique<SimProcess>(std::move(args), std::vector<std::string>{}, false);
    }

    bool started() const { return sim_->started(); }
    SimProcess& process() { return *sim_; }
    const std::string& port() const { return port_; }
    const std::string& runtimeDir() const { return runtime_.path(); }

    // dunelctl --port <port> <args...>
    RunResult run(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        args.insert(args.begin(), {"--port", port_});
        return runDunelctl(args, runtime_.path(), std::move(env));
    }
    // dunelctl --port <port> --json <args...>, its stdout parsed (a discarded value when it is
    // not one JSON document).
    nlohmann::json runJson(std::vector<std::string> args, int* exitCode = nullptr) const {
        args.insert(args.begin(), "--json");
        const RunResult r = run(std::move(args));
        if (exitCode) *exitCode = r.exitCode;
        return nlohmann::json::parse(r.out, nullptr, false);
    }

private:
    sim::test::TempDir runtime_;
    std::string ports_;
    std::string port_;
    std::unique_ptr<SimProcess> sim_;
};

}  // namespace dunel::cli::test
