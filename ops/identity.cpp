/*
 * Quietens the receiver with timed writes, then asks who it is through two synchronous Session
 * exchanges, 'S' 'I' before 'S' 'H'. Each reply is decoded by the link layer, made into an
 * IdentificationUpdate with its machine number label rebuilt from GBK, and applied onto one
 * Identity in that order, so where both replies set a label the later one's value stays.
 */
#include "ops/identity.h"

#include "link/board_packet.h"
#include "link/receiver_frame.h"
#include "ops/clock.h"
#include "ops/gbk.h"
#include "ops/session.h"

namespace dunel::ops {

void quieten(Clock& clock, const std::function<void(std::span<const std::uint8_t>)>& write) {
    clock.pauseMs(100);
    write(link::kUnlogallCom1.bytes());
    clock.pauseMs(100);
    write(link::kUnlogallCom1.bytes());
    clock.pauseMs(100);
    write(link::kBoardOutputOff);
    clock.pauseMs(500);
}

// Routes the sequence through the session's own clock and write, so the pauses use that clock.
void quieten(Session& session) {
    quieten(session.clock(), [&session](std::span<const std::uint8_t> b) { session.write(b); });
}

namespace {

// A label the update leaves empty keeps its earlier value rather than being cleared.
void merge(link::IdentificationLabels& into, const link::IdentificationLabels& from) {
    auto take = [](std::optional<std::string>& a, const std::optional<std::string>& b) {
        if (b) a = b;
    };
    take(into.model, from.model);
    take(into.hostFirmware, from.hostFirmware);
    take(into.machineNumber, from.machineNumber);
    take(into.moduleType, from.moduleType);
    take(into.moduleFirmware, from.moduleFirmware);
    take(into.moduleHardware, from.moduleHardware);
    take(into.gprsModule, from.gprsModule);
}

void apply(Identity& id, const link::IdentificationUpdate& update) {
    merge(id.labels, update.labels);
    // The version byte likewise changes only when the reply carries one.
    if (update.hostFirmwareVersion) id.hostFirmwareVersion = *update.hostFirmwareVersion;
}

link::IdentificationUpdate withMachineNumber(link::IdentificationUpdate update,
                                             const std::optional<std::string>& machineNumber) {
    // Replaces the link layer's machine number label with the caption plus the decoded GBK bytes,
    // e.g. bytes "D0042" give "机号：D0042"; without a number the link layer's label stays.
    if (machineNumber)
        update.labels.machineNumber =
            std::string(link::kCaptionMachineNumber) + gbkToUtf8(*machineNumber);
    return update;
}

}  // namespace

link::IdentificationUpdate updateFrom(const link::InstrumentInfo& si) {
    return withMachineNumber(link::updateFromInstrumentInfo(si), si.machineNumber);
}

link::IdentificationUpdate updateFrom(const link::ProductInfo& sh) {
    return withMachineNumber(link::updateFromProductInfo(sh), sh.machineNumber);
}

Identity identityFrom(const link::InstrumentInfo& si, const link::ProductInfo& sh) {
    Identity id;
    id.instrument = si;
    id.product = sh;
    apply(id, updateFrom(si));
    apply(id, updateFrom(sh));
    return id;
}

std::string identityLabelText(std::string_view label) {
    const std::string whole(label);
    const char* translated = trText("link", whole.c_str());
    // A pointer other than the one passed in means trText found a translation of the whole label;
    // the same pointer means it found none.
    if (translated != whole.c_str()) return translated;
    for (const std::string_view caption :
         {link::kCaptionModel, link::kCaptionHostFirmware, link::kCaptionMachineNumber,
          link::kCaptionModuleType, link::kCaptionModuleHardware, link::kCaptionGprsModule}) {
        // The first caption the label starts with is translated and the rest kept as it is; a
        // label shorter than the caption fails the comparison.
        if (label.substr(0, caption.size()) != caption) continue;
        const std::string c(caption);
        return trText("link", c.c_str()) + whole.substr(caption.size());
    }
    return whole;
}

// As in the window, a reply that does not come is reported and the other request still runs,
// each reply filling its labels as it arrives. A lost port ends it at once.
Result<Identity> readIdentity(Session& session, std::optional<std::int64_t> limitMs) {
    Identity id;
    const SyncResult si = session.syncExchange(link::buildReceiverFrame('S', 'I'),
                                               link::SyncReply::InstrumentInfo, limitMs);
    if (si.outcome == WaitOutcome::PortLost) return session.lostFailure();
    if (si.outcome == WaitOutcome::TimedOut) {
        id.timeouts.push_back(trText("ops", kInstrumentTimeout));
    } else {
        // Only a reply that came is decoded, from the bytes the exchange collected.
        id.instrument = link::decodeInstrumentInfo(si.collected);
        apply(id, updateFrom(*id.instrument));
    }
    const SyncResult sh = session.syncExchange(link::buildReceiverFrame('S', 'H'),
                                               link::SyncReply::ProductInfo, limitMs);
    // A lost port here drops the 'S' 'I' labels already gathered and returns only the failure.
    if (sh.outcome == WaitOutcome::PortLost) return session.lostFailure();
    if (sh.outcome == WaitOutcome::TimedOut) {
        id.timeouts.push_back(trText("ops", kProductTimeout));
    } else {
        id.product = link::decodeProductInfo(sh.collected);
        apply(id, updateFrom(*id.product));
    }
    return id;
}

}  // namespace dunel::ops
