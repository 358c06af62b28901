/*
 * Builds a Qt command-line parser with the help, version, port, wire-log and language options,
 * parses the arguments and returns a CommandLine. The result holds either the chosen values or an
 * instruction to print text and exit. Checks run in a fixed order and the first one that ends the
 * run wins, so help and version take precedence over later value errors but not over a parse
 * error.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include "comm/CommSerialPortInfo.h"

namespace dunel::app {

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Dunel Desk：通过串口管理 Dunel / Ardel GNSS 测量接收机。\n"
        "Manages a Dunel or Ardel GNSS survey receiver over a serial port.");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption port(
        "port", "启动时选中的串口，例如 COM3 / the port chosen at start-up, e.g. COM3.", "COMn");
    const QCommandLineOption wireLog(
        "wire-log",
        "把串口上收发的每个字节连同时间和方向写入文件；文件以明文保存每个字节，包括密码等凭据，"
        "只有文件所有者可读 / write every byte sent and received, with its time and direction, "
        "to FILE. The file holds every byte in clear, credentials included; it is made "
        "readable by its owner only.",
        "FILE");
    const QCommandLineOption lang(
        "lang",
        "界面语言：en、zh_TW 或 zh_CN（默认取自 LC_ALL、LC_MESSAGES、LANG） / the window's "
        "language: en, zh_TW or zh_CN (default: from LC_ALL, LC_MESSAGES, LANG).",
        "LANG");
    parser.addOption(port);
    parser.addOption(wireLog);
    parser.addOption(lang);

    CommandLine cl;
    // Marks the result as an error exit with code 1 and prefixes the message with the program
    // name; it returns cl, so each check can end the function in one statement.
    auto fail = [&cl](const QString& text) {
        cl.exit = cl.error = true;
        cl.exitCode = 1;
        cl.output = "dunel-desk: " + text + "\n";
        return cl;
    };
    if (!parser.parse(arguments)) return fail(parser.errorText());
    if (parser.isSet(help)) {
        cl.exit = true;
        cl.output = parser.helpText();
        return cl;
    }
    if (parser.isSet(version)) {
        cl.exit = true;
        cl.output = "dunel-desk " + QCoreApplication::applicationVersion() + "\n";
        return cl;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail("unexpected argument '" + parser.positionalArguments().first() + "'");
    if (parser.isSet(port)) {
        const QString value = parser.value(port);
        // The value is trimmed and reduced to a port number; a result of zero or less is refused,
        // and an accepted value is stored in PortName's form rather than as typed.
        const int n = KestrinComm32::TCommSerialPortInfo::PortNo(value.trimmed().toStdString());
        if (n <= 0) return fail("--port wants a port name COM<n>, not '" + value + "'");
        cl.port = QString::fromStdString(KestrinComm32::TCommSerialPortInfo::PortName(n));
    }
    if (parser.isSet(wireLog)) {
        cl.wireLog = parser.value(wireLog);
        // An option that is present but empty, as in --wire-log=, names no file and is refused.
        if (cl.wireLog.isEmpty()) return fail("--wire-log wants a file name");
    }
    if (parser.isSet(lang)) {
        cl.language = ops::parseTextLanguage(parser.value(lang).toStdString());
        if (!cl.language)
            return fail("--lang wants en, zh_TW or zh_CN, not '" + parser.value(lang) + "'");
    }
    return cl;
}

}  // namespace dunel::app
