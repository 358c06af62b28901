// The command line of dunel-desk: --help, --version, --port COM<n> (the port chosen at
// start-up) and --wire-log FILE (every byte on the line, see app/wire_log.h).
#pragma once

#include <QString>
#include <QStringList>

namespace dunel::app {

struct CommandLine {
    QString port;     // "COM<n>"; empty when not given
    QString wireLog;  // a file path; empty when not given

    // Set when the program should print `output` (to stderr when `error`) and end with
    // `exitCode` instead of opening the window: --help, --version, or a wrong argument.
    bool exit = false;
    bool error = false;
    int exitCode = 0;
    QString output;
};

// Parses the arguments (the first is the program). Needs the application object.
CommandLine parseCommandLine(const QStringList& arguments);

}  // namespace dunel::app
