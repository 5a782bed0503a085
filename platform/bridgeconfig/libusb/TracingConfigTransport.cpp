// The configuration library's transport calls as USB trace lines.
#include "platform/bridgeconfig/libusb/TracingConfigTransport.h"

#include <algorithm>
#include <utility>

#include "platform/usbtrace/UsbTraceLines.h"

namespace {

// Pairs a transport result with the value it is written as in the trace.
struct ResultOfTransport {
    int result;
    TraceResult traced;
};
// Holds each UsbTransportResult value once, so the scan in Traced finds at most one match.
constexpr ResultOfTransport RESULTS[] = {
    {USB_RESULT_OK, TraceResult::OK},
    {USB_RESULT_GONE, TraceResult::GONE},
    {USB_RESULT_ACCESS_DENIED, TraceResult::ACCESS},
    {USB_RESULT_STALLED, TraceResult::STALL},
    {USB_RESULT_TIMED_OUT, TraceResult::TIMEOUT},
    {USB_RESULT_FAILED, TraceResult::FAILED},
    {USB_RESULT_REENUMERATED, TraceResult::REENUMERATED},
    {USB_RESULT_BUSY, TraceResult::BUSY},
};

// Scans RESULTS in order. A result that is not in the table, such as -1 or 99, is traced as
// FAILED, and the caller still receives the raw value.
TraceResult Traced(int result) {
    for (const ResultOfTransport& entry : RESULTS) {
        if (entry.result == result) {
            return entry.traced;
        }
    }
    return TraceResult::FAILED;
}

// An open chip: its requests and reset traced, and its close when it goes.
class CTracingConfigDevice final : public IUsbConfigDevice {
public:
    // Shares the transport's trace, so the trace stays alive for as long as any wrapped device
    // does, even after the transport is gone.
    CTracingConfigDevice(std::unique_ptr<IUsbConfigDevice> inner, std::shared_ptr<CUsbTrace> trace)
        : inner(std::move(inner)), trace(std::move(trace)) {}
    ~CTracingConfigDevice() override {
        // Destroys the inner device first, which closes it, so the close line is written only
        // after the close has happened.
        inner.reset();
        trace->Line(CloseLine());
    }
    CTracingConfigDevice(const CTracingConfigDevice&) = delete;
    CTracingConfigDevice& operator=(const CTracingConfigDevice&) = delete;

    int Control(const UsbSetup& setup, std::span<std::uint8_t> data,
                std::size_t* transferred) override {
        const int result = inner->Control(setup, data, transferred);
        // The transport reports the count only when the request succeeded.
        const std::size_t moved = result == USB_RESULT_OK ? *transferred : 0;
        // The trace's length field comes from the data span's size, because UsbSetup carries no
        // length of its own.
        const TraceSetup traced{setup.requestType, setup.request, setup.value, setup.index,
                                static_cast<std::uint16_t>(data.size())};
        trace->Line(ControlLine(traced, data, moved, Traced(result)));
        return result;
    }

    int Reset() override {
        const int result = inner->Reset();
        // Writes the line for every outcome, REENUMERATED included, after which the handle is
        // dead.
        trace->Line(ResetLine(Traced(result)));
        return result;
    }

private:
    std::unique_ptr<IUsbConfigDevice> inner;
    std::shared_ptr<CUsbTrace> trace;
};

}  // namespace

CTracingConfigTransport::CTracingConfigTransport(std::unique_ptr<IUsbConfigTransport> inner,
                                                 std::shared_ptr<CUsbTrace> trace)
    : inner(std::move(inner)), trace(std::move(trace)) {}

int CTracingConfigTransport::ListBridges(std::vector<UsbBridgeEntry>* bridges) {
    const int result = inner->ListBridges(bridges);
    const bool listed = result == USB_RESULT_OK;
    // Writes the list line before the bridge lines. After a failure the count is 0 and no bridge
    // lines follow, since the vector may not have been filled.
    trace->Line(ListLine(Traced(result), listed ? bridges->size() : 0));
    if (listed) {
        for (const UsbBridgeEntry& bridge : *bridges) {
            trace->Line(BridgeLine(bridge.location, bridge.vid, bridge.pid, bridge.partNumber,
                                   bridge.product, bridge.serial));
        }
    }
    return result;
}

int CTracingConfigTransport::Open(const std::string& location,
                                  std::unique_ptr<IUsbConfigDevice>* device) {
    const int result = inner->Open(location, device);
    // Writes the open line whatever the result, with the optional field left empty.
    trace->Line(OpenLine(location, std::nullopt, Traced(result)));
    // Wraps only a successful, non-null device, so a failed open hands back whatever the inner
    // transport left.
    if (result == USB_RESULT_OK && *device) {
        *device = std::make_unique<CTracingConfigDevice>(std::move(*device), trace);
    }
    return result;
}

std::unique_ptr<IUsbConfigTransport> WithUsbTrace(std::unique_ptr<IUsbConfigTransport> transport,
                                                  std::shared_ptr<CUsbTrace> trace) {
    // Without a trace, returns the transport itself rather than a decorator.
    if (!trace) {
        return transport;
    }
    return std::make_unique<CTracingConfigTransport>(std::move(transport), std::move(trace));
}
