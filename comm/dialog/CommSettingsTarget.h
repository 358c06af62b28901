// What the port settings dialog reads from and writes to: the ten settings of a
// communication device. Enumerations travel as their ordinal values (TBaudRate, TParity,
// TStopBits, TFlowControl). Setters may throw (for example when opening the port fails);
// the exception's what() is the message shown to the user.
#pragma once

namespace KestrinComm32 {

class TCommSettingsTarget {
public:
    virtual ~TCommSettingsTarget() = default;

    virtual bool Active() const = 0;
    virtual int PortNo() const = 0;
    virtual int Baud() const = 0;
    virtual int Parity() const = 0;
    virtual int ByteSize() const = 0;
    virtual int StopBits() const = 0;
    virtual int FlowControl() const = 0;
    virtual int AutoAnswer() const = 0;
    virtual long InBufSize() const = 0;
    virtual long OutBufSize() const = 0;

    virtual void SetActive(bool value) = 0;
    virtual void SetPortNo(int value) = 0;
    virtual void SetBaud(int value) = 0;
    virtual void SetParity(int value) = 0;
    virtual void SetByteSize(int value) = 0;
    virtual void SetStopBits(int value) = 0;
    virtual void SetFlowControl(int value) = 0;
    virtual void SetAutoAnswer(int value) = 0;
    virtual void SetInBufSize(long value) = 0;
    virtual void SetOutBufSize(long value) = 0;

    // True while the device is being designed rather than used (shows About and Default).
    virtual bool Designing() const { return false; }
};

}  // namespace KestrinComm32
