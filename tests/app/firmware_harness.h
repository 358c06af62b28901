// Helpers of the firmware upgrade tests: firmware images and files, the loader's replies, the
// block frames found in the bytes the tool sent, and the descriptors a process holds on a file.
#pragma once

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/receiver_frame.h"

namespace firmware_test {

using Bytes = std::vector<std::uint8_t>;

// `size` bytes that differ from block to block and never hold 0xFF, so fill shows.
inline Bytes firmwareImage(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 7 + i / 256) % 255);
    return b;
}

// A temporary folder for firmware files. The upgrade takes a path that holds "XW" anywhere for
// module firmware, so a folder whose random name happens to hold those two letters (about one
// draw in a thousand) is drawn again rather than turning a host upgrade into a refusal.
// (A temporary root that itself holds "XW" cannot be helped: the last draw is returned then.)
inline std::unique_ptr<QTemporaryDir> firmwareFolder() {
    auto dir = std::make_unique<QTemporaryDir>();
    for (int draw = 1; draw < 100 && dir->path().contains(QStringLiteral("XW")); ++draw)
        dir = std::make_unique<QTemporaryDir>();
    return dir;
}

inline bool writeFile(const QString& path, const Bytes& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

inline Bytes readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The loader's reply as the simulator sends it: "$$" 'V' letter, flag, code, [address, MSB
// first], XOR, CR LF.
inline Bytes loaderReply(char letter, std::uint8_t flag, std::uint8_t code,
                         std::optional<std::uint32_t> address = std::nullopt) {
    Bytes f{0x24, 0x24, 'V', static_cast<std::uint8_t>(letter), flag, code};
    if (address) {
        for (int shift = 24; shift >= 0; shift -= 8)
            f.push_back(static_cast<std::uint8_t>(*address >> shift));
    }
    f.push_back(dunel::link::receiverFrameChecksum(f));
    f.push_back(0x0D);
    f.push_back(0x0A);
    return f;
}

// A block frame found in the bytes the tool sent.
struct SentBlock {
    std::uint32_t address = 0;
    std::size_t length = 0;  // n of the frame
    Bytes frame;
};

// Every 'V' 'X' block frame in `sent`, in order, read with the block format of the type code.
inline std::vector<SentBlock> sentBlocks(const Bytes& sent, int type) {
    std::vector<SentBlock> out;
    const Bytes mark{0x24, 0x24, 'V', 'X'};
    auto it = sent.begin();
    while ((it = std::search(it, sent.end(), mark.begin(), mark.end())) != sent.end()) {
        const std::size_t at = static_cast<std::size_t>(it - sent.begin());
        SentBlock b;
        std::size_t size = 0;
        std::size_t addrAt = 0;
        if (type == 88 && at + 9 <= sent.size()) {
            b.length = sent[at + 4];
            addrAt = at + 5;
            size = 9 + b.length;
        } else if (type == 98 && at + 10 <= sent.size()) {
            b.length = std::size_t(sent[at + 4]) << 8 | sent[at + 5];
            addrAt = at + 6;
            size = 267;
        }
        if (size == 0 || at + size > sent.size()) break;
        for (int i = 0; i < 4; ++i) b.address = b.address << 8 | sent[addrAt + i];
        b.frame.assign(sent.begin() + long(at), sent.begin() + long(at + size));
        out.push_back(std::move(b));
        it = sent.begin() + long(at + size);
    }
    return out;
}

// How many descriptors of this process are open on the file.
inline int openDescriptors(const QString& path) {
    char want[PATH_MAX];
    if (!::realpath(path.toStdString().c_str(), want)) return 0;
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            char target[PATH_MAX];
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            if (std::string(target) == want) ++count;
        }
        ::closedir(d);
    }
    return count;
}

}  // namespace firmware_test
