// dunel-sim: a Dunel/Ardel receiver simulated on a pseudo-terminal. See sim/README.md.
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "sim_loop.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = dunel::sim::parseOptions(args);
    if (!parsed.options) {
        std::fputs(parsed.text.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    return dunel::sim::runSimulator(*parsed.options);
}
