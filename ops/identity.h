// Who the receiver is: the quietening sequence the window sends after opening a port, then the
// 'S' 'I' and 'S' 'H' exchanges, decoded by the link layer.
#pragma once

#include <optional>
#include <string>

#include "link/identification.h"
#include "ops/result.h"

namespace dunel::ops {

class Session;

// The model label of an Ardel receiver, which some operations treat differently.
inline constexpr const char* kArdelModelLabel = "仪器型号：Ardel";

inline constexpr const char* kInstrumentTimeout =
    "读取仪器信息超时！\r\n请检查接收机是否连接正确！";
inline constexpr const char* kProductTimeout = "读取产品信息超时！\r\n请检查接收机是否连接正确！";

struct Identity {
    link::InstrumentInfo instrument;  // 'S' 'I'
    link::ProductInfo product;        // 'S' 'H'
    // The firmware group's labels as the window shows them after both replies (UTF-8; the
    // machine number decoded from GBK).
    link::IdentificationLabels labels;
    std::uint8_t hostFirmwareVersion = link::kInitialHostFirmwareVersion;
};

// 100 ms, "unlogall com1" (with its NUL), 100 ms, the same again, 100 ms, the board's output
// off, 500 ms: the receiver's positioning board stops talking before anything is asked.
void quieten(Session& session);

// The 'S' 'I' then the 'S' 'H' exchange. NoAnswer with the window's time-out text when either
// reply does not come; PortLost when the port goes.
Result<Identity> readIdentity(Session& session);

// The labels after both updates, as the window applies them in order.
Identity identityFrom(const link::InstrumentInfo& si, const link::ProductInfo& sh);

}  // namespace dunel::ops
