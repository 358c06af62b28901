// The serial ports of this machine as names "COM1", "COM2", ... in ascending port number,
// and the conversions between a port name and its number.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace KestrinComm32 {

class TCommSerialPortInfo {
public:
    // Where the port names come from: one name per port, or nullopt when the list cannot be
    // read. The default source is the platform's port map.
    using PortSource = std::function<std::optional<std::vector<std::string>>()>;

    TCommSerialPortInfo();
    explicit TCommSerialPortInfo(PortSource source);
    virtual ~TCommSerialPortInfo() = default;

    TCommSerialPortInfo(const TCommSerialPortInfo&) = delete;
    TCommSerialPortInfo& operator=(const TCommSerialPortInfo&) = delete;

    // Reads the list again; when the system gives no port, the list is COM1-COM4 and
    // FromSystem() is false.
    void Refresh();
    // Appends the system's ports (sorted by number) and sets FromSystem() when the system's
    // list could be read; leaves everything else as it was when it could not.
    virtual void ListFromSystem();

    const std::vector<std::string>& PortList() const { return FPortList; }
    bool FromSystem() const { return FFromSystem; }

    // The number of a port name: "COM" in any case, then a decimal integer (leading blanks and
    // a sign accepted, reading stops at the first non-digit). 0 when it is not a port name or
    // the number is not above 0: "com7" 7, "COM3x" 3, "COM0" 0, "LPT1" 0.
    static int PortNo(const std::string& name);
    // "COM<number>".
    static std::string PortName(int number);
    // Order of two list items by port number: negative, 0 or positive.
    static int PortListSortCompare(const std::vector<std::string>& list, int a, int b);

    // The port names of the platform's port map, or nullopt when the map cannot be read.
    static std::optional<std::vector<std::string>> SystemPortNames();

private:
    PortSource FSource;
    std::vector<std::string> FPortList;
    bool FFromSystem = false;
};

}  // namespace KestrinComm32
