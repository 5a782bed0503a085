// The USB trace of the bridge configuration library: a decorator of the transport seam and of the
// chips it opens, writing one trace line per request and passing every call through unchanged.
#pragma once

#include <memory>

#include "platform/bridgeconfig/libusb/UsbConfigTransport.h"
#include "platform/usbtrace/UsbTrace.h"

// Lines as UsbTraceLines.h gives them: each listing as `list` and one `bridge` line per chip (the
// strings and part number the listing read), open, every control request, reset, and close when
// the chip's handle goes.
class CTracingConfigTransport final : public IUsbConfigTransport {
public:
    CTracingConfigTransport(std::unique_ptr<IUsbConfigTransport> inner,
                            std::shared_ptr<CUsbTrace> trace);

    int ListBridges(std::vector<UsbBridgeEntry>* bridges) override;
    int Open(const std::string& location, std::unique_ptr<IUsbConfigDevice>* device) override;

private:
    std::unique_ptr<IUsbConfigTransport> inner;
    std::shared_ptr<CUsbTrace> trace;
};

// The transport as it is without a trace, else behind the tracing decorator.
std::unique_ptr<IUsbConfigTransport> WithUsbTrace(std::unique_ptr<IUsbConfigTransport> transport,
                                                  std::shared_ptr<CUsbTrace> trace);
