// Identity replies: 'S' 'I' (instrument information), 'S' 'H' (product information) and the
// restore-baud answer.
#pragma once

#include "options.h"
#include "request.h"

namespace dunel::sim {

inline constexpr std::size_t kInstrumentInfoSize = 32;
inline constexpr std::size_t kProductInfoSize = 24;

// Payload of the 'S' 'I' reply: machine number [0..6], host firmware [7], model code [8]
// (0x3C Dunel, 0x33 Ardel), module firmware [24], module hardware [25], module type [26].
ByteVector instrumentInfoPayload(const IdentityOptions& id);

// Payload of the 'S' 'H' reply: machine number [0..6], host firmware [7], variant [9],
// model code [10] (4 Dunel, 1 Ardel), GPRS module [13], "S" flag [15].
ByteVector productInfoPayload(const IdentityOptions& id);

// The whole reply frames.
ByteVector instrumentInfoReply(const IdentityOptions& id);
ByteVector productInfoReply(const IdentityOptions& id);
ByteVector restoreBaudReply();  // "$$SR", length 0

}  // namespace dunel::sim
