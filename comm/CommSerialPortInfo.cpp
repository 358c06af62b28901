/*
 * Builds the machine's list of serial port names. A PortSource, which is the platform port map by
 * default, yields raw names. Each name is parsed to a port number, and those above 0 are rewritten
 * as "COM<n>" and stably sorted by number. When nothing usable comes back, the list falls back to
 * COM1-COM4 with FromSystem false. The constructor runs Refresh once; Refresh clears the list and
 * the flag before calling ListFromSystem, which only appends.
 */
#include "CommSerialPortInfo.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>
#include <numeric>

#include "platform/port_map.h"

namespace KestrinComm32 {

namespace {

// A decimal integer at the start of text: leading white space and one sign accepted, reading
// stops at the first non-digit, no digits give 0. Values beyond int give 0 (not a port).
int leadingInteger(const std::string& text, std::size_t pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    long long value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        // The limit is checked after each digit, so value stays below INT_MAX * 10 + 10 and the
        // long long cannot overflow; "COM99999999999" gives 0.
        value = value * 10 + (text[pos] - '0');
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

TCommSerialPortInfo::TCommSerialPortInfo() : TCommSerialPortInfo(&SystemPortNames) {}

// The source is stored before Refresh runs, so the very first list already comes from it.
TCommSerialPortInfo::TCommSerialPortInfo(PortSource source) : FSource(std::move(source)) {
    Refresh();
}

void TCommSerialPortInfo::Refresh() {
    FPortList.clear();
    FFromSystem = false;
    ListFromSystem();
    // This branch also covers a source that threw or returned nullopt, or one that gave only
    // non-port names such as "LPT1". The fallback names come from PortName, so PortNo reads them
    // back as 1-4.
    if (FPortList.empty()) {
        for (int n = 1; n <= 4; ++n) FPortList.push_back(PortName(n));
        FFromSystem = false;
    }
}

void TCommSerialPortInfo::ListFromSystem() {
    std::optional<std::vector<std::string>> names;
    try {
        if (FSource) names = FSource();
    } catch (const std::exception&) {
        return;
    }
    if (!names) return;
    // Names are normalised here: "com07" and "COM7x" both become "COM7", and duplicates are kept.
    for (const auto& name : *names) {
        const int n = PortNo(name);
        if (n > 0) FPortList.push_back(PortName(n));
    }
    // Indices are sorted and the strings then moved, so equal numbers keep their source order
    // (stable_sort keeps ties). For example, "COM10", "COM2" gives the order 1, 0, which yields
    // COM2, COM10 rather than text order.
    std::vector<int> order(FPortList.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return PortListSortCompare(FPortList, a, b) < 0; });
    std::vector<std::string> sorted;
    sorted.reserve(order.size());
    for (int i : order) sorted.push_back(std::move(FPortList[i]));
    FPortList = std::move(sorted);
    FFromSystem = true;
}

int TCommSerialPortInfo::PortNo(const std::string& name) {
    if (name.size() < 3) return 0;
    std::string head = name.substr(0, 3);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head != "COM") return 0;
    const int n = leadingInteger(name, 3);
    return n > 0 ? n : 0;
}

std::string TCommSerialPortInfo::PortName(int number) {
    return "COM" + std::to_string(number);
}

int TCommSerialPortInfo::PortListSortCompare(const std::vector<std::string>& list, int a, int b) {
    // Both numbers are 0 or positive ints, so the difference cannot overflow.
    return PortNo(list[a]) - PortNo(list[b]);
}

std::optional<std::vector<std::string>> TCommSerialPortInfo::SystemPortNames() {
    auto ports = platform::PortMap{}.list();
    if (!ports) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(ports->size());
    for (const auto& entry : *ports) names.push_back(entry.name);
    return names;
}

}  // namespace KestrinComm32
