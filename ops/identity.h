// Who the receiver is: the quietening sequence the window sends after opening a port, then the
// 'S' 'I' and 'S' 'H' exchanges, decoded by the link layer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/identification.h"
#include "ops/result.h"
#include "ops/text.h"

class Clock;

namespace dunel::ops {

class Session;

// The model label of an Ardel receiver, which some operations treat differently.
inline constexpr const char* kArdelModelLabel = "仪器型号：Ardel";

inline constexpr const char* kInstrumentTimeout =
    DUNEL_TR_NOOP("ops", "读取仪器信息超时！\r\n请检查接收机是否连接正确！");
inline constexpr const char* kProductTimeout =
    DUNEL_TR_NOOP("ops", "读取产品信息超时！\r\n请检查接收机是否连接正确！");

struct Identity {
    std::optional<link::InstrumentInfo> instrument;  // 'S' 'I', when it came
    std::optional<link::ProductInfo> product;        // 'S' 'H', when it came
    // The firmware group's labels as the window shows them after the replies that came (UTF-8;
    // the machine number decoded from GBK). A label no reply set stays empty.
    link::IdentificationLabels labels;
    std::uint8_t hostFirmwareVersion = link::kInitialHostFirmwareVersion;
    // The window's time-out text of each reply that did not come, in the order asked.
    std::vector<std::string> timeouts;

    bool complete() const { return timeouts.empty(); }
    // NoAnswer with the time-out texts (only meaningful when not complete).
    Failure timeoutFailure() const { return Failure{FailureKind::NoAnswer, timeouts}; }
};

// A label of the firmware group (as in `Identity::labels`, always in the source language) in the
// chosen language: a whole label the translation files know, else its caption translated and
// the value after it kept ("机号：D0042" -> "S/N: D0042"); anything else as it is.
std::string identityLabelText(std::string_view label);

// 100 ms, "unlogall com1" (with its NUL), 100 ms, the same again, 100 ms, the board's output
// off, 500 ms: the receiver's positioning board stops talking before anything is asked.
// The window passes its own write (which knows its prompt guard) and clock.
void quieten(Clock& clock, const std::function<void(std::span<const std::uint8_t>)>& write);
void quieten(Session& session);

// The 'S' 'I' then the 'S' 'H' exchange (the second runs even when the first got no reply, as
// in the window). A reply that does not come leaves its labels unset and adds its time-out text
// to `timeouts`; the other reply still fills its labels. Fails only with PortLost when the port
// goes. `limitMs` replaces each reply's own limit.
Result<Identity> readIdentity(Session& session, std::optional<std::int64_t> limitMs = {});

// What one reply sets, as the window applies it: the link layer's labels and version byte, with
// the machine number label ("机号：" and the number decoded from GBK) when the reply holds one.
link::IdentificationUpdate updateFrom(const link::InstrumentInfo& si);
link::IdentificationUpdate updateFrom(const link::ProductInfo& sh);

// The labels after both updates, as the window applies them in order.
Identity identityFrom(const link::InstrumentInfo& si, const link::ProductInfo& sh);

}  // namespace dunel::ops
