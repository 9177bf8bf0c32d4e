/*
 * Simulates a magnet supply that answers text lines over GPIB. Bytes written to a Device go one at
 * a time through take, which gathers a line and hands it to answer at LF; the reply then waits in
 * pending_ until read drains it. Devices hold no state of their own, so those opened on one supply
 * share its current, its unfinished line and its reply.
 */
#include "simulator/magnet_supply.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/number_format.h"

namespace znmr::sim {

namespace gpib = link::gpib;

class SimulatedMagnetSupply::Device final : public link::GpibDevice {
public:
    explicit Device(SimulatedMagnetSupply& supply) : supply_(supply) {}

    int descriptor() const override { return descriptorOfSupply; }

    link::GpibResult write(std::string_view bytes) override {
        // Checked before any byte is taken, so a failed write leaves the received bytes and the
        // unfinished line as they were.
        if (supply_.failWrites_)
            return {gpib::ERR, 0};
        for (const char c : bytes)
            supply_.take(c);
        return {gpib::CMPL, static_cast<long>(bytes.size())};
    }

    link::GpibResult read(std::size_t maxBytes, std::string& reply) override {
        std::string& pending = supply_.pending_;
        if (pending.empty()) {
            reply.clear();
            return {gpib::ERR | gpib::TIMO, 0};
        }
        // A short read takes only the front: with maxBytes 4, a 7-byte reply comes as 4 bytes
        // without END, then 3 with it.
        const std::size_t n = std::min(maxBytes, pending.size());
        reply = pending.substr(0, n);
        pending.erase(0, n);
        // END: the reply's last byte went with EOI.
        return {gpib::CMPL | (pending.empty() ? gpib::END : 0), static_cast<long>(n)};
    }

private:
    SimulatedMagnetSupply& supply_;
};

std::unique_ptr<link::GpibDevice> SimulatedMagnetSupply::open(const link::GpibAddress& address,
                                                              link::GpibResult& result) {
    // Recorded before the refusal test, so refused attempts are listed too.
    opened_.push_back(address);
    if (refuseOpen_) {
        result = {gpib::ERR, 0};
        return nullptr;
    }
    result = {gpib::CMPL, 0};
    return std::make_unique<Device>(*this);
}

void SimulatedMagnetSupply::take(char c) {
    received_ += c;
    if (c == '\r')
        return;
    if (c != '\n') {
        line_ += c;
        return;
    }
    std::string line = trimBlanks(line_);
    line_.clear();
    answer(line);
}

void SimulatedMagnetSupply::answer(std::string_view line) {
    std::string upper;
    for (const char c : line)
        upper += asciiUpper(c);
    // Since the line arrives trimmed, a bare "SET MID" lacks the final blank and is echoed like an
    // unknown command.
    constexpr std::string_view setMid = "SET MID ";
    std::string reply;
    if (upper.empty()) {
        reply = std::string(identification) + " MID=" + formatGeneralC(current_);
    } else if (upper.starts_with(setMid)) {
        // Text that is no number leaves the current unchanged.
        if (const auto value = parseNumber(trimBlanks(upper.substr(setMid.size())))) {
            current_ = *value;
            reply = "MID=" + formatGeneralC(current_);
        } else {
            reply = "ERROR " + std::string(line);
        }
    } else if (upper == "GET MID") {
        reply = "MID=" + formatGeneralC(current_);
    } else {
        reply = std::string(line);
    }
    // Assigned, not appended: two lines in one write leave only the second's reply, and the unread
    // rest of an earlier one is dropped.
    pending_ = reply + "\r\n";
}

} // namespace znmr::sim
