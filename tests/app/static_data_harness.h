// Fixtures for the static parameter and file directory tests: the window on a scripted pty
// receiver with the port open, directory entries and a receiver that serves a listing, and a
// way to know that everything the receiver sent so far has been handled.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <string>

#include "app/connection.h"
#include "link/directory_frames.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

namespace static_test {

using namespace shell_test;

// Builds the window and opens COM7; the peer's record and the clock's start empty afterwards.
inline bool openWindow(PeerWindow& win) {
    if (!win.peer.ok()) return false;
    answerIdentity(win.peer);
    win.create();
    return win.openPort() && win.feature<dunel::app::ConnectionFeature>().device().Active();
}

// Waits until every packet the peer sent before this call has been handled: a plain-text line
// sent after a pause longer than the device's 50 ms packet gap reaches the monitor memo only
// after them. The memo is cleared again. On a loaded machine a reply may still be on its way
// when the line goes out and take it into its own packet; the line is then sent again.
inline bool settle(PeerWindow& win) {
    QPlainTextEdit* memo = win.w().monitorMemo;
    bool seen = false;
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        QTest::qWait(120);
        win.peer.send(bytesOf("SETTLED\r\n"));
        seen = QTest::qWaitFor([&] { return memo->toPlainText().contains("SETTLED"); }, 2000);
    }
    memo->clear();
    return seen;
}

// Waits until everything the tool wrote before this call has reached the peer, and returns
// it (without the marker written for the purpose).
inline Bytes writtenSoFar(PeerWindow& win) {
    const Bytes marker = bytesOf("#WRITTEN#");
    win.feature<dunel::app::ConnectionFeature>().write(marker);
    Bytes got;
    (void)QTest::qWaitFor(
        [&] {
            got = win.peer.received();
            return got.size() >= marker.size() &&
                   std::equal(marker.begin(), marker.end(), got.end() - marker.size());
        },
        10000);
    if (got.size() >= marker.size()) got.resize(got.size() - marker.size());
    return got;
}

inline bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// A 32-byte directory entry; the bytes the tool does not read are 0xEE.
inline Bytes dirEntry(const Bytes& base8, const Bytes& ext3, std::uint16_t time, std::uint16_t date,
                      std::uint32_t size) {
    Bytes e(dunel::link::kDirEntrySize, 0xEE);
    std::copy_n(base8.begin(), 8, e.begin());
    std::copy_n(ext3.begin(), 3, e.begin() + 8);
    e[14] = time & 0xFF;
    e[15] = time >> 8;
    e[16] = date & 0xFF;
    e[17] = date >> 8;
    for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return e;
}

// The base name of observation file i (1-based): "A001" and four digits.
inline std::string baseName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "A001%04d", i);
    return name;
}

// File i: its base name, "DAT", 9:05 on 15 July 2009, i * 1000 bytes.
inline Bytes fileEntry(int i) {
    return dirEntry(bytesOf(baseName(i)), bytesOf("DAT"), 0x48A0, 0x3AEF,
                    static_cast<std::uint32_t>(i) * 1000);
}

inline Bytes listingReply(const Bytes& entries) {
    return dunel::link::buildReceiverFrame('F', 'M', entries);
}

// The listing page of a receiver holding `files` files from index `first`: up to eight entries,
// length 0 when none are left.
inline Bytes listingPage(int files, int first) {
    Bytes entries;
    for (int i = first; i < std::min(first + 8, files); ++i) {
        const Bytes e = fileEntry(i + 1);
        entries.insert(entries.end(), e.begin(), e.end());
    }
    return listingReply(entries);
}

// Plays a receiver's part in listings: waits for each listing request in turn and answers it
// with the page of a directory of the given size, so that the directory may change between
// listings (a fixed PtyPeer rule would answer every later request too).
class ListingServer {
public:
    // Serves the requests that arrive from now on.
    explicit ListingServer(PtyPeer& peer) : peer_(peer), from_(peer.received().size()) {}

    // Answers the requests of one whole listing; false when one of them did not come.
    bool serve(int files) {
        for (int first = 0;; first += 8) {
            const Bytes request = dunel::link::buildListingRequest(first);
            bool seen = QTest::qWaitFor(
                [&] {
                    const Bytes got = peer_.received();
                    if (got.size() < from_) from_ = 0;  // the peer's record was cleared
                    const auto at =
                        std::search(got.begin() + from_, got.end(), request.begin(), request.end());
                    if (at == got.end()) return false;
                    from_ = static_cast<std::size_t>(at - got.begin()) + request.size();
                    return true;
                },
                10000);
            if (!seen) return false;
            peer_.send(listingPage(files, first));
            if (first + 8 > files) return true;
        }
    }

private:
    PtyPeer& peer_;
    std::size_t from_;
};

// The listing requests for these first indices, one after the other.
inline Bytes listingRequests(std::initializer_list<int> firsts) {
    Bytes all;
    for (int f : firsts) {
        const Bytes r = dunel::link::buildListingRequest(f);
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

}  // namespace static_test
