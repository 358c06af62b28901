/*
 * Builds the fixed-size identity payloads from IdentityOptions and wraps them in receiver reply
 * frames. Every byte not set from the options stays zero.
 */
#include "identity.h"

#include <algorithm>

namespace dunel::sim {
namespace {

void putMachineNumber(ByteVector& p, const IdentityOptions& id) {
    // The machine number fills bytes 0 to 6; a shorter number leaves the rest zero, not spaces.
    // Longer numbers are cut at 7 bytes.
    const std::size_t n = std::min<std::size_t>(id.machineNumber.size(), 7);
    std::copy_n(id.machineNumber.begin(), n, p.begin());
}

}  // namespace

ByteVector instrumentInfoPayload(const IdentityOptions& id) {
    ByteVector p(kInstrumentInfoSize, 0x00);
    putMachineNumber(p, id);
    p[7] = id.firmware;
    // Any model other than Ardel gets the Dunel codes here and in the 'S' 'H' payload.
    p[8] = id.model == Model::Ardel ? 0x33 : 0x3C;
    p[24] = id.moduleFirmware;
    p[25] = id.moduleHardware;
    p[26] = id.moduleType;
    return p;
}

ByteVector productInfoPayload(const IdentityOptions& id) {
    ByteVector p(kProductInfoSize, 0x00);
    putMachineNumber(p, id);
    p[7] = id.firmware;
    p[9] = id.variant;
    p[10] = id.model == Model::Ardel ? 1 : 4;
    p[13] = id.gprsModule;
    p[15] = id.sFlag ? 1 : 0;
    return p;
}

ByteVector instrumentInfoReply(const IdentityOptions& id) {
    return link::buildReceiverFrame('S', 'I', instrumentInfoPayload(id));
}

ByteVector productInfoReply(const IdentityOptions& id) {
    return link::buildReceiverFrame('S', 'H', productInfoPayload(id));
}

ByteVector restoreBaudReply() {
    return link::buildReceiverFrame('S', 'R');
}

}  // namespace dunel::sim
