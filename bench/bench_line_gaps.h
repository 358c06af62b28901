// Pauses inside the replies on the line, read from dunel-sim's --log: what the line really
// carried, whatever the tool's threads made of it. The simulator's "tx" lines are its writes to
// the tool, stamped when they were made; the bytes are cut into the replies they belong to
// ("$$" receiver frames by their length field, 0x96 radio frames by their count byte; the
// noise bytes between them never hold '$' or 0x96 and are skipped), and every pause between two
// writes of one reply that reached the packet interval is a gap: there the line itself split
// the reply, and the tool is right to see two packets.
//
// The log is read as it grows, so that the gaps can be told apart per operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>

class LineGaps {
public:
    LineGaps(std::string path, double intervalSeconds)
        : path_(std::move(path)), interval_(intervalSeconds) {}
    ~LineGaps() {
        if (file_) std::fclose(file_);
    }
    LineGaps(const LineGaps&) = delete;
    LineGaps& operator=(const LineGaps&) = delete;

    // Reads the lines written since the last call; returns the gaps found in them.
    int update() {
        if (!file_) file_ = std::fopen(path_.c_str(), "r");
        if (!file_) return 0;
        const int before = gaps_;
        char line[16384];
        while (std::fgets(line, sizeof line, file_)) {
            pending_ += line;
            if (pending_.empty() || pending_.back() != '\n') continue;  // written in part
            take(pending_);
            pending_.clear();
        }
        std::clearerr(file_);  // at the end for now; the simulator may write more
        return gaps_ - before;
    }

    int gaps() const { return gaps_; }
    long replies() const { return replies_; }

private:
    struct Byte {
        std::uint8_t value;
        long write;  // index of the write that carried it
    };

    void take(const std::string& line) {
        double seconds = 0;
        char direction[8] = {};
        std::size_t count = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%lf %7s %zu:%n", &seconds, direction, &count, &used) != 3 ||
            std::string(direction) != "tx")
            return;
        writeTimes_.push_back(seconds);
        const long write = firstWrite_ + static_cast<long>(writeTimes_.size()) - 1;
        const char* p = line.c_str() + used;
        unsigned value = 0;
        int n = 0;
        while (std::sscanf(p, " %2x%n", &value, &n) == 1) {
            stream_.push_back({static_cast<std::uint8_t>(value), write});
            p += n;
        }
        cut();
    }

    // Bytes a reply starting at stream_[0] needs, 0 when it cannot be told yet, -1 when no
    // reply starts there.
    long replyLength() const {
        const std::size_t n = stream_.size();
        const std::uint8_t b0 = stream_[0].value;
        if (b0 == 0x96) return n < 2 ? 0 : 2L + stream_[1].value;
        if (b0 != '$') return -1;
        if (n < 2) return 0;
        if (stream_[1].value != '$') return -1;
        if (n < 6) return 0;
        const long frame = 6L + (stream_[4].value | (stream_[5].value << 8)) + 1;
        if (n < static_cast<std::size_t>(frame) + 2) return 0;  // CR LF, when it follows
        const bool crlf = stream_[frame].value == 0x0D && stream_[frame + 1].value == 0x0A;
        return crlf ? frame + 2 : frame;
    }

    void cut() {
        while (!stream_.empty()) {
            const long length = replyLength();
            if (length == 0) return;
            if (length < 0) {
                stream_.pop_front();  // noise
                continue;
            }
            if (stream_.size() < static_cast<std::size_t>(length)) return;
            ++replies_;
            long write = stream_[0].write;
            for (long i = 1; i < length; ++i) {
                const long next = stream_[static_cast<std::size_t>(i)].write;
                if (next != write && time(next) - time(write) >= interval_) ++gaps_;
                write = next;
            }
            stream_.erase(stream_.begin(), stream_.begin() + length);
        }
        // Write times that no byte in hand refers to any more.
        const long oldest = stream_.empty() ? firstWrite_ + static_cast<long>(writeTimes_.size())
                                            : stream_.front().write;
        while (firstWrite_ < oldest && !writeTimes_.empty()) {
            writeTimes_.pop_front();
            ++firstWrite_;
        }
    }

    double time(long write) const {
        return writeTimes_[static_cast<std::size_t>(write - firstWrite_)];
    }

    std::string path_;
    double interval_;
    std::FILE* file_ = nullptr;
    std::string pending_;
    std::deque<Byte> stream_;
    std::deque<double> writeTimes_;
    long firstWrite_ = 0;  // index of writeTimes_.front()
    int gaps_ = 0;
    long replies_ = 0;
};
