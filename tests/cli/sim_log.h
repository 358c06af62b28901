// Reading dunel-sim's --log file in the dunelctl tests: every byte the tool sent, in order.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dunel::cli::test {

// The "rx" bytes of the log, concatenated.
inline std::vector<std::uint8_t> bytesSentTo(const std::string& logPath) {
    std::vector<std::uint8_t> out;
    std::ifstream log(logPath);
    for (std::string line; std::getline(log, line);) {
        std::istringstream in(line);
        std::string time, direction, count;
        if (!(in >> time >> direction >> count) || direction != "rx") continue;
        for (std::string hex; in >> hex;)
            out.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
    }
    return out;
}

inline std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace dunel::cli::test
