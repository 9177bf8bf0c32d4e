#pragma once

// The magnet power supply of the simulated spectrometer, on a GPIB bus in memory.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "link/gpib.h"

namespace znmr::sim {

// A magnet power supply on the bus, in memory. It takes lines ending in LF (CRs are dropped,
// blanks trimmed) and answers each with one reply line ending in CR LF:
//   "SET MID <value>" (any case) sets the current and answers "MID=<value>";
//   "GET MID" answers "MID=<current>";
//   an empty line (the lone LF sent to wake the supply) answers with the identification and
//   "MID=<current>";
//   anything else is answered with itself.
// Like an instrument's output buffer it holds only the reply to the last line: the program
// does not read after every command. ibrd returns that reply and empties the buffer; with
// nothing to answer it times out: ERR and TIMO, count 0. The supply must outlive its devices.
class SimulatedMagnetSupply final : public link::GpibBus {
public:
    static constexpr std::string_view identification = "SIMULATED MAGNET SUPPLY";
    static constexpr int descriptorOfSupply = 1;

    std::unique_ptr<link::GpibDevice> open(const link::GpibAddress& address,
                                           link::GpibResult& result) override;

    // The current last set, in the supply's unit; 0 at power-up.
    double current() const { return current_; }
    // Every byte written to the supply, in order.
    const std::string& received() const { return received_; }
    // The addresses ibdev was called with, in order.
    const std::deque<link::GpibAddress>& opened() const { return opened_; }

    // Faults for tests: ibdev fails; every ibwrt fails (ERR, count 0).
    void setRefuseOpen(bool refuse) { refuseOpen_ = refuse; }
    void setFailWrites(bool fail) { failWrites_ = fail; }

private:
    class Device;
    void take(char c);
    void answer(std::string_view line);

    double current_ = 0;
    std::string received_;
    std::string line_;    // the line being written
    std::string pending_; // replies not read yet
    std::deque<link::GpibAddress> opened_;
    bool refuseOpen_ = false;
    bool failWrites_ = false;
};

} // namespace znmr::sim
