// The link library's transport calls as USB trace lines.
#include "platform/usblink/libusb/TracingUsbTransport.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/usblink/libusb/Cp210xRequests.h"
#include "platform/usbpath/UsbPortPath.h"
#include "platform/usbtrace/UsbTraceLines.h"

namespace {

// One row of RESULTS: a transport outcome and the word the trace writes for it.
struct ResultOfTransport {
    UsbResult result;
    TraceResult traced;
};
// Each of the seven UsbResult values has one row here; Traced searches the rows in order.
constexpr ResultOfTransport RESULTS[] = {
    {UsbResult::OK, TraceResult::OK},          {UsbResult::TIMEOUT, TraceResult::TIMEOUT},
    {UsbResult::NO_DEVICE, TraceResult::GONE}, {UsbResult::STALL, TraceResult::STALL},
    {UsbResult::ACCESS, TraceResult::ACCESS},  {UsbResult::BUSY, TraceResult::BUSY},
    {UsbResult::FAILED, TraceResult::FAILED},
};

TraceResult Traced(UsbResult result) {
    for (const ResultOfTransport& entry : RESULTS) {
        if (entry.result == result) {
            return entry.traced;
        }
    }
    // Reached only for a UsbResult value that has no row in RESULTS.
    return TraceResult::FAILED;
}

// Trace lines name a device by its bus and hub port path, not by its bus address.
std::string Place(const UsbDeviceInfo& device) {
    return UsbPortPathText({device.bus, device.ports});
}

// The traced length is the one passed in; ControlText passes the size of the data buffer, not the
// count that moved.
TraceSetup SetupOf(const UsbSetup& setup, std::uint16_t length) {
    return {setup.requestType, setup.request, setup.value, setup.index, length};
}

// The same request as the builder's, whatever its wIndex.
bool IsRequest(const UsbSetup& setup, const UsbSetup& built) {
    // wValue must match, but wIndex is not compared, so one reference request built by
    // WriteLatchRequest stands for the latch write on any interface.
    return setup.requestType == built.requestType && setup.request == built.request &&
           setup.value == built.value;
}

// The line of a control request on the claimed interface: the latch write and PURGE in the
// simulator's words, any other as a plain control request.
std::string ControlText(const UsbSetup& setup, std::span<const std::uint8_t> data,
                        std::uint16_t transferred, UsbResult result) {
    const TraceSetup traced = SetupOf(setup, static_cast<std::uint16_t>(data.size()));
    // A reference request is built for the comparison only and is never sent.
    if (IsRequest(setup, WriteLatchRequest(0, 0).setup)) {
        return LatchLine(traced, Traced(result));
    }
    // PURGE is matched on requestType and request alone, so any wValue and wIndex give a flush
    // line, whatever arguments the reference was built with.
    const UsbSetup purge = PurgeRequest(0, true, true).setup;
    if (setup.requestType == purge.requestType && setup.request == purge.request) {
        return FlushLine(traced, Traced(result));
    }
    // Only the plain control line carries the data bytes and the transferred count.
    return ControlLine(traced, data, transferred, Traced(result));
}

}  // namespace

CTracingUsbTransport::CTracingUsbTransport(std::unique_ptr<IUsbTransport> inner,
                                           std::shared_ptr<CUsbTrace> trace)
    : inner(std::move(inner)), trace(std::move(trace)) {}

UsbResult CTracingUsbTransport::Enumerate(std::vector<UsbDeviceInfo>& devices) {
    const UsbResult result = inner->Enumerate(devices);
    // After a failed enumeration the device list is not read: count is 0, so the lines hold just
    // the enumerate line with its outcome.
    const std::size_t count = result == UsbResult::OK ? devices.size() : 0;
    // All lines are built into one string first, so the whole enumeration can be compared with the
    // one traced last.
    std::string lines = EnumerateLine(Traced(result), count) + "\n";
    for (std::size_t i = 0; i < count; ++i) {
        const UsbDeviceInfo& device = devices[i];
        lines += DeviceLine(Place(device), device.vid, device.pid, device.bus, device.address);
        lines += "\n";
    }
    // An unchanged outcome and device list writes nothing, and any change writes the whole set
    // again. With two dongles polled repeatedly, three lines appear once and then nothing until
    // one leaves.
    if (lines != lastEnumeration) {
        lastEnumeration = lines;
        std::size_t begin = 0;
        // Every line ends in '\n', so the final find returns npos right after the last line and no
        // empty piece is traced.
        for (std::size_t end = lines.find('\n'); end != std::string::npos;
             begin = end + 1, end = lines.find('\n', begin)) {
            trace->Line(std::string_view(lines).substr(begin, end - begin));
        }
    }
    return result;
}

UsbResult CTracingUsbTransport::ReadString(const UsbDeviceInfo& device, std::uint8_t index,
                                           std::u16string& text) {
    const UsbResult result = inner->ReadString(device, index, text);
    // The text is traced even on failure, as the inner transport left it.
    trace->Line(StringLine(Place(device), index, Traced(result), text));
    return result;
}

UsbResult CTracingUsbTransport::ControlInUnclaimed(const UsbDeviceInfo& device,
                                                   const UsbSetup& setup, std::uint8_t* data,
                                                   std::uint16_t length, std::uint32_t timeoutMs,
                                                   std::uint16_t& transferred) {
    const UsbResult result =
        inner->ControlInUnclaimed(device, setup, data, length, timeoutMs, transferred);
    // The data is traced at the full requested length, beside the transferred count, on success or
    // failure alike.
    trace->Line(AskLine(Place(device), SetupOf(setup, length), {data, length}, transferred,
                        Traced(result)));
    return result;
}

UsbResult CTracingUsbTransport::Open(const UsbDeviceInfo& device, std::uint8_t interfaceNumber,
                                     UsbDeviceId& id) {
    const UsbResult result = inner->Open(device, interfaceNumber, id);
    trace->Line(OpenLine(Place(device), interfaceNumber, Traced(result)));
    return result;
}

UsbResult CTracingUsbTransport::Control(UsbDeviceId id, const UsbSetup& setup, std::uint8_t* data,
                                        std::uint16_t length, std::uint32_t timeoutMs,
                                        std::uint16_t& transferred) {
    const UsbResult result = inner->Control(id, setup, data, length, timeoutMs, transferred);
    trace->Line(ControlText(setup, {data, length}, transferred, result));
    return result;
}

UsbResult CTracingUsbTransport::BulkIn(UsbDeviceId id, std::uint8_t endpoint, std::uint8_t* buffer,
                                       std::uint32_t length, std::uint32_t timeoutMs,
                                       std::uint32_t& transferred) {
    const UsbResult result = inner->BulkIn(id, endpoint, buffer, length, timeoutMs, transferred);
    // transferred is clamped to length so the span never reaches past buffer; BulkLine still gets
    // the unclamped count.
    const std::size_t received = std::min(transferred, length);
    trace->Line(BulkLine(TraceBulk::RX, {buffer, received}, transferred, length, Traced(result)));
    return result;
}

UsbResult CTracingUsbTransport::BulkOut(UsbDeviceId id, std::uint8_t endpoint,
                                        const std::uint8_t* buffer, std::uint32_t length,
                                        std::uint32_t timeoutMs, std::uint32_t& transferred) {
    const UsbResult result = inner->BulkOut(id, endpoint, buffer, length, timeoutMs, transferred);
    // The OUT line shows the whole buffer given; transferred tells how much of it moved.
    trace->Line(BulkLine(TraceBulk::TX, {buffer, length}, transferred, length, Traced(result)));
    return result;
}

void CTracingUsbTransport::Close(UsbDeviceId id) {
    inner->Close(id);
    // The close line is written after the inner Close and carries no outcome, as Close returns
    // none.
    trace->Line(CloseLine());
}

std::unique_ptr<IUsbTransport> WithUsbTrace(std::unique_ptr<IUsbTransport> transport,
                                            std::shared_ptr<CUsbTrace> trace) {
    // Without a trace the transport is returned unwrapped, so calls go straight to it.
    if (!trace) {
        return transport;
    }
    return std::make_unique<CTracingUsbTransport>(std::move(transport), std::move(trace));
}
