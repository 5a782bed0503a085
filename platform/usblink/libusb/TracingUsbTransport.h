// The USB trace of the link library: a decorator of the transport seam that writes one trace line
// per request and passes every call and its outcome through unchanged.
#pragma once

#include <memory>
#include <string>

#include "platform/usblink/libusb/UsbTransport.h"
#include "platform/usbtrace/UsbTrace.h"

// Lines as UsbTraceLines.h gives them: the CP210x latch write as `latch`, PURGE as `flush`, bulk
// OUT and IN as `tx` and `rx`, every other control request as `control`, a question to a device
// not claimed as `ask`. Enumeration is traced only when the devices or the outcome changed, as the
// library enumerates every time Quillon counts the dongles (every 100 ms).
class CTracingUsbTransport final : public IUsbTransport {
public:
    CTracingUsbTransport(std::unique_ptr<IUsbTransport> inner, std::shared_ptr<CUsbTrace> trace);

    UsbResult Enumerate(std::vector<UsbDeviceInfo>& devices) override;
    UsbResult ReadString(const UsbDeviceInfo& device, std::uint8_t index,
                         std::u16string& text) override;
    UsbResult ControlInUnclaimed(const UsbDeviceInfo& device, const UsbSetup& setup,
                                 std::uint8_t* data, std::uint16_t length, std::uint32_t timeoutMs,
                                 std::uint16_t& transferred) override;
    UsbResult Open(const UsbDeviceInfo& device, std::uint8_t interfaceNumber,
                   UsbDeviceId& id) override;
    UsbResult Control(UsbDeviceId id, const UsbSetup& setup, std::uint8_t* data,
                      std::uint16_t length, std::uint32_t timeoutMs,
                      std::uint16_t& transferred) override;
    UsbResult BulkIn(UsbDeviceId id, std::uint8_t endpoint, std::uint8_t* buffer,
                     std::uint32_t length, std::uint32_t timeoutMs,
                     std::uint32_t& transferred) override;
    UsbResult BulkOut(UsbDeviceId id, std::uint8_t endpoint, const std::uint8_t* buffer,
                      std::uint32_t length, std::uint32_t timeoutMs,
                      std::uint32_t& transferred) override;
    void Close(UsbDeviceId id) override;
    // The notice is no traffic: passed on untraced.
    int ChangeFd() override { return inner->ChangeFd(); }
    bool WaitForChange(int timeoutMs) override { return inner->WaitForChange(timeoutMs); }

private:
    std::unique_ptr<IUsbTransport> inner;
    std::shared_ptr<CUsbTrace> trace;
    std::string lastEnumeration;  // the lines of the enumeration traced last
};

// The transport as it is without a trace, else behind the tracing decorator.
std::unique_ptr<IUsbTransport> WithUsbTrace(std::unique_ptr<IUsbTransport> transport,
                                            std::shared_ptr<CUsbTrace> trace);
