// <windows.h> for the Win32 platform layer. comm/Comm32.h declares the serial constants of the
// Win32 API itself, with the same values, as typed constants (EV_*, MS_*, the escape and purge
// codes, the DCB field values); the API's macros of those names are dropped here so that both
// headers can be used in one file, and the names then mean the library's constants.
#pragma once

#include <windows.h>

#include <string>

#undef EV_RXCHAR
#undef EV_RXFLAG
#undef EV_TXEMPTY
#undef EV_CTS
#undef EV_DSR
#undef EV_RLSD
#undef EV_BREAK
#undef EV_ERR
#undef EV_RING
#undef EV_RX80FULL
#undef MS_CTS_ON
#undef MS_DSR_ON
#undef MS_RING_ON
#undef MS_RLSD_ON
#undef SETXOFF
#undef SETXON
#undef SETRTS
#undef CLRRTS
#undef SETDTR
#undef CLRDTR
#undef RESETDEV
#undef SETBREAK
#undef CLRBREAK
#undef PURGE_TXABORT
#undef PURGE_RXABORT
#undef PURGE_TXCLEAR
#undef PURGE_RXCLEAR
#undef DTR_CONTROL_DISABLE
#undef DTR_CONTROL_ENABLE
#undef DTR_CONTROL_HANDSHAKE
#undef RTS_CONTROL_DISABLE
#undef RTS_CONTROL_ENABLE
#undef RTS_CONTROL_HANDSHAKE
#undef RTS_CONTROL_TOGGLE
#undef NOPARITY
#undef ODDPARITY
#undef EVENPARITY
#undef MARKPARITY
#undef SPACEPARITY
#undef ONESTOPBIT
#undef ONE5STOPBITS
#undef TWOSTOPBITS

namespace KestrinComm32::platform {

// The named mutex an open port of this library holds (Wine lets a second CreateFile of a device
// succeed, so the library marks the ports it holds itself).
std::wstring portHolderName(const std::string& device);

}  // namespace KestrinComm32::platform
