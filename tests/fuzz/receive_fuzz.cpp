// The receive path: one packet as the receive handler gets it (at most 300 bytes, in a buffer
// of exactly that size so that any read past it is caught), classified and handed to the
// decoder its route leads to; the same bytes as the collected reply of every synchronous wait,
// decoded as identification does; and the same bytes as the loader's reply stream.
//
// Input: flag byte (bit 0 upgrade running, bit 1 monitor on, bit 2 pause button reads pause,
// bits 3-7 split point for the synchronous reads and the loader stream), then the packet.
#include <algorithm>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "link/directory_frames.h"
#include "link/firmware_loader.h"
#include "link/identification.h"
#include "link/network_records.h"
#include "link/radio_frames.h"
#include "link/receive_dispatch.h"
#include "link/receiver_frame.h"
#include "link/static_frames.h"
#include "link/sync_reply.h"

using dunel::fuzz::check;
using namespace dunel::link;

namespace {

// Reads every field of an identification update, as the window writes the labels.
std::size_t touch(const IdentificationUpdate& u) {
    // The callers drop the returned sum; what matters is that each present label string is opened
    // and read to its end.
    std::size_t n = 0;
    for (const auto* s :
         {&u.labels.model, &u.labels.hostFirmware, &u.labels.machineNumber, &u.labels.moduleType,
          &u.labels.moduleFirmware, &u.labels.moduleHardware, &u.labels.gprsModule})
        if (*s) n += (*s)->size();
    return n;
}

// Checks the classification against the packet's own bytes, then runs the decoder its route names,
// and requires that any value it yields comes only from a payload that fully arrived.
void dispatch(std::span<const std::uint8_t> packet, const PacketClass& k) {
    const bool frame = packet.size() >= kFrameHeaderSize && packet[0] == '$' && packet[1] == '$';
    // A packet shorter than the header, or not starting with "$$", must have no length field; one
    // that has both must have one.
    check(k.lengthField.has_value() == frame, "a length field exactly for a \"$$\" header");
    switch (k.route) {
        case PacketRoute::Drop:
            break;
        case PacketRoute::StaticInterval:
            // Only the IntervalValues alternative is checked; any other alternative of the reply
            // passes without checks.
            if (const auto reply = decodeIntervalReply(packet);
                reply && std::holds_alternative<IntervalValues>(*reply))
                check(k.lengthField == kIntervalPayloadSize &&
                          packet.size() >= kFrameHeaderSize + kIntervalPayloadSize,
                      "interval values only from a whole 2-byte payload");
            break;
        case PacketRoute::StaticPrefix:
            if (const auto reply = decodePrefixReply(packet);
                reply && std::holds_alternative<PrefixValues>(*reply))
                check(k.lengthField == kPrefixPayloadSize &&
                          packet.size() >= kFrameHeaderSize + kPrefixPayloadSize,
                      "prefix values only from a whole 4-byte payload");
            break;
        case PacketRoute::Directory:
            if (const auto reply = decodeListingReply(packet)) {
                // Entries are bounded twice: by the length field in whole kDirEntrySize units, and
                // by the bytes that really arrived after the header, so a length of 40 allows at
                // most one entry.
                check(reply->entries.size() <= reply->length / kDirEntrySize &&
                          kFrameHeaderSize + reply->entries.size() * kDirEntrySize <= packet.size(),
                      "only whole entries that arrived");
                for (const DirEntry& e : reply->entries) {
                    check(!fileSizeText(e.size).empty(), "a size text");
                    check(!creationTimeText(e.date, e.time).empty(), "a time text");
                }
            }
            break;
        case PacketRoute::Network:
            if (const auto reply = decodeNetworkReply(packet); reply && reply->record) {
                // The expected record length depends on the form the decoder reports, so the
                // length field is compared with that and not with one fixed size.
                const std::size_t len = networkLength(reply->form);
                check(k.lengthField == len && packet.size() >= kFrameHeaderSize + len,
                      "a network record only from a whole record of its length");
                const NetworkRecord& r = *reply->record;
                check(r.phone.size() <= kPhoneSize && r.apn.size() <= kApnSize &&
                          r.credentials.size() <= kCredentialsSize &&
                          r.sourceTable.size() <= kSourceTableSize &&
                          r.domain.size() <= kDomainSize,
                      "network text fields stay within their sizes");
            }
            break;
        case PacketRoute::Vpn:
            if (const auto reply = decodeVpnReply(packet); reply && reply->record) {
                check(k.lengthField == kVpnLength && packet.size() >= kFrameHeaderSize + kVpnLength,
                      "a VPN record only from a whole record");
                check(reply->record->user.size() <= kVpnUserSize &&
                          reply->record->password.size() <= kVpnPasswordSize,
                      "VPN text fields stay within their sizes");
            }
            break;
        case PacketRoute::RadioChannels:
        case PacketRoute::RadioLink: {
            // Both radio routes need this four-byte head, with byte 3 equal to the command stored
            // in the class, and the reply letter read back must agree with it.
            check(packet.size() >= 4 && packet[0] == 0x96 && packet[1] != 0 && packet[2] == 0x80 &&
                      packet[3] == k.radioCommand,
                  "a radio route needs the radio reply head");
            check(radioReplyLetter(packet) == static_cast<char>(k.radioCommand),
                  "the radio letter the route was chosen by");
            // Both radio decoders are tried on every radio packet whatever the route; each may
            // succeed only for its own letter and a packet at least its minimum size.
            if (const auto table = decodeChannelTableReply(packet)) {
                check(k.radioCommand == 'd' && packet.size() >= kChannelTableReplyMinSize,
                      "a channel table only from a whole 'd' reply");
                for (std::size_t c = 0; c < kShownChannels; ++c)
                    check(frequencyTextOfCode(table->transmit[c]).size() >= 7 &&
                              frequencyTextOfCode(table->receive[c]).size() >= 7,
                          "a frequency text");
            }
            if (const auto code = decodeAirRateReply(packet)) {
                check(k.radioCommand == 's' && packet.size() >= kAirRateReplyMinSize,
                      "an air rate only from a whole 's' reply");
                // Called so that every decodable air-rate code reaches the conversion; the result
                // is not used.
                airRateBaud(*code);
            }
            break;
        }
        default:
            // Every other route is a frame route, so the packet must start with "$$" and hold at
            // least four bytes.
            check(packet.size() >= 4 && packet[0] == '$' && packet[1] == '$',
                  "a frame route needs \"$$\" and the letters");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dunel::fuzz::FuzzInput in(data, size);
    // An empty input gives flags 0: not upgrading, monitor off, split 0.
    const std::uint8_t flags = in.option();
    const auto rest = in.rest();
    // At most kReceiveBufferSize bytes go into a vector of exactly that length; the synchronous
    // and loader checks below use the untruncated rest.
    const std::vector<std::uint8_t> packet(
        rest.begin(),
        rest.begin() + static_cast<std::ptrdiff_t>(std::min(rest.size(), kReceiveBufferSize)));
    const bool upgrading = flags & 0x01;

    if (showsInMonitor(packet, flags & 0x02, upgrading, flags & 0x04)) {
        const std::string text = monitorText(packet);
        // Monitor text may drop bytes but never adds any.
        check(text.size() <= packet.size(), "the monitor text only loses bytes");
    }
    const PacketClass k = classifyPacket(packet, upgrading);
    // While upgrading, only Drop or FirmwareLoader may come out; otherwise FirmwareLoader never
    // may.
    check(!upgrading || k.route == PacketRoute::Drop || k.route == PacketRoute::FirmwareLoader,
          "while upgrading only the loader gets packets");
    check(upgrading || k.route != PacketRoute::FirmwareLoader, "the loader only while upgrading");
    dispatch(packet, k);

    // The synchronous waits poll the raw bytes: the packet read in two pieces.
    const std::size_t split = std::min<std::size_t>(flags >> 3, rest.size());
    // The top five flag bits give a split of 0 to 31, capped at the input length: flags 0x2B give
    // 43 >> 3 = 5. Each rule gets a fresh reader; the pieces arrive at 10 and 1500 ms, and an
    // empty read just past the rule's limit must end any wait still open.
    for (const SyncReplyRule& rule : syncReplyRules()) {
        SyncReplyReader reader(rule.kind, 0);
        WaitStep step = reader.afterRead(rest.first(split), 10);
        if (step == WaitStep::Continue) step = reader.afterRead(rest.subspan(split), 1500);
        if (step == WaitStep::Continue) step = reader.afterRead({}, rule.limitMs + 1);
        check(step != WaitStep::Continue, "a wait ends by its limit");
        // Only a found reply is decoded, through the same update functions identification uses.
        if (!reader.found()) continue;
        if (rule.kind == SyncReply::InstrumentInfo)
            touch(updateFromInstrumentInfo(decodeInstrumentInfo(reader.collected())));
        if (rule.kind == SyncReply::ProductInfo)
            touch(updateFromProductInfo(decodeProductInfo(reader.collected())));
    }

    // The firmware transfer reads the loader's replies from the port's bytes.
    LoaderReplyScanner scanner;
    // Replies finished within the first piece are drained unchecked; the scanner keeps its partial
    // state for the second piece, whose replies are checked.
    scanner.feed(rest.first(split));
    while (scanner.next()) {
    }
    scanner.feed(rest.subspan(split));
    while (const auto reply = scanner.next()) {
        // A block reply may carry a nonzero address only when its code is kBlockAccepted.
        check(reply->kind != LoaderReplyKind::Block || reply->code == kBlockAccepted ||
                  reply->address == 0,
              "an address only with an accepted block");
    }
    return 0;
}
