// The command line of dunel-desk: --help, --version, --port COM<n> (the port chosen at
// start-up), --wire-log FILE (every byte on the line, see app/wire_log.h) and
// --lang en|zh_TW|zh_CN (the window's language instead of the locale's).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "ops/text.h"

namespace dunel::app {

struct CommandLine {
    QString port;                               // "COM<n>"; empty when not given
    QString wireLog;                            // a file path; empty when not given
    std::optional<ops::TextLanguage> language;  // --lang; nullopt: the locale's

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
