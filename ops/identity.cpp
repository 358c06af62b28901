#include "ops/identity.h"

#include "link/board_packet.h"
#include "link/receiver_frame.h"
#include "ops/gbk.h"
#include "ops/session.h"

namespace dunel::ops {

void quieten(Session& session) {
    session.pauseMs(100);
    session.write(link::kUnlogallCom1.bytes());
    session.pauseMs(100);
    session.write(link::kUnlogallCom1.bytes());
    session.pauseMs(100);
    session.write(link::kBoardOutputOff);
    session.pauseMs(500);
}

namespace {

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

void apply(Identity& id, const link::IdentificationUpdate& update,
           const std::optional<std::string>& machineNumber) {
    merge(id.labels, update.labels);
    if (update.hostFirmwareVersion) id.hostFirmwareVersion = *update.hostFirmwareVersion;
    if (machineNumber)
        id.labels.machineNumber =
            std::string(link::kCaptionMachineNumber) + gbkToUtf8(*machineNumber);
}

}  // namespace

Identity identityFrom(const link::InstrumentInfo& si, const link::ProductInfo& sh) {
    Identity id;
    id.instrument = si;
    id.product = sh;
    apply(id, link::updateFromInstrumentInfo(si), si.machineNumber);
    apply(id, link::updateFromProductInfo(sh), sh.machineNumber);
    return id;
}

Result<Identity> readIdentity(Session& session) {
    const SyncResult si =
        session.syncExchange(link::buildReceiverFrame('S', 'I'), link::SyncReply::InstrumentInfo);
    if (si.outcome == WaitOutcome::PortLost) return session.lostFailure();
    if (si.outcome == WaitOutcome::TimedOut)
        return failure(FailureKind::NoAnswer, kInstrumentTimeout);
    const SyncResult sh =
        session.syncExchange(link::buildReceiverFrame('S', 'H'), link::SyncReply::ProductInfo);
    if (sh.outcome == WaitOutcome::PortLost) return session.lostFailure();
    if (sh.outcome == WaitOutcome::TimedOut) return failure(FailureKind::NoAnswer, kProductTimeout);
    return identityFrom(link::decodeInstrumentInfo(si.collected),
                        link::decodeProductInfo(sh.collected));
}

}  // namespace dunel::ops
