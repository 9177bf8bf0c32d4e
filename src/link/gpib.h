#pragma once

// The GPIB-488 bus the magnet power supply hangs on: the three NI-488.2 calls the program makes
// (ibdev to open a device, ibwrt, ibrd) with the status word and byte count each call leaves,
// and the linux-gpib backend, which binds libgpib at run time, so the program starts (and runs
// without a magnet) on machines that have no GPIB library. The simulator has a magnet supply
// in memory behind the same interface.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace znmr::link {

namespace gpib {
// Bits of the NI-488.2 status word (ibsta).
inline constexpr int ERR = 0x8000;  // the call failed
inline constexpr int TIMO = 0x4000; // the time limit passed
inline constexpr int END = 0x2000;  // a read stopped at EOI or the end-of-string byte
inline constexpr int CMPL = 0x0100; // the I/O completed

// The ibdev timeout code for one second (T1s).
inline constexpr int timeout1s = 11;
} // namespace gpib

// What one call leaves behind: the status word and the number of bytes it moved.
struct GpibResult {
    int status = 0;
    long count = 0;

    bool failed() const { return (status & gpib::ERR) != 0; }
};

// The arguments of ibdev. The defaults are the magnet supply's: board 0, primary address 4, no
// secondary address, a one-second timeout, no EOI at the end of a write, no end-of-string byte.
struct GpibAddress {
    int board = 0;
    int primary = 4;
    int secondary = 0;
    int timeout = gpib::timeout1s;
    int sendEoi = 0;
    int eos = 0;
};

// One device opened by ibdev. Closing is destruction.
class GpibDevice {
public:
    virtual ~GpibDevice() = default;
    // The descriptor ibdev returned.
    virtual int descriptor() const = 0;
    // One ibwrt of all of `bytes`.
    virtual GpibResult write(std::string_view bytes) = 0;
    // One ibrd of at most maxBytes; reply holds the bytes the result counts (none on failure).
    virtual GpibResult read(std::size_t maxBytes, std::string& reply) = 0;
};

class GpibBus {
public:
    virtual ~GpibBus() = default;
    // ibdev. A negative descriptor or the ERR bit means no device: nullptr, and result tells
    // the status. result.count is 0.
    virtual std::unique_ptr<GpibDevice> open(const GpibAddress& address, GpibResult& result) = 0;
    // Makes the bus ready for its first device (binds its library, say), once, when the
    // program starts to use it: empty when it is ready, else why not, for the operator's
    // status line; the bus then opens no device.
    virtual std::string prepare() { return {}; }
};

// linux-gpib's libgpib, bound with dlopen. Its status word and count are read with
// ThreadIbsta and ThreadIbcnt rather than from the ibsta and ibcnt globals: the functions give
// the values of the calling thread's last call, whereas the globals change with any thread's
// call, and they need no reading of library data through dlsym.
class LinuxGpibBus final : public GpibBus {
public:
    static constexpr std::string_view defaultLibrary = "libgpib.so.0";

    // Load results.
    static constexpr int loaded = 0;
    static constexpr int libraryMissing = -1;
    static constexpr int entryMissing = -2;

    LinuxGpibBus();
    ~LinuxGpibBus() override;
    LinuxGpibBus(const LinuxGpibBus&) = delete;
    LinuxGpibBus& operator=(const LinuxGpibBus&) = delete;

    // Binds the library at `path` (a file name is searched as dlopen searches it): 0, -1 when
    // it cannot be loaded, -2 when an entry point the program calls is missing (the library is
    // then unloaded again). A library loaded before is unloaded first.
    int load(const std::string& path = std::string(defaultLibrary));
    // Loads the default library.
    std::string prepare() override;
    // The operator's line for a load result of the default library; empty for loaded.
    static std::string loadResultText(int result);
    // Devices still open keep the library until they close.
    void unload();
    bool isLoaded() const { return library_ != nullptr; }

    // Without a loaded library: nullptr with the ERR bit.
    std::unique_ptr<GpibDevice> open(const GpibAddress& address, GpibResult& result) override;

    struct Library; // the handle and the entry points

private:
    std::shared_ptr<const Library> library_;
};

} // namespace znmr::link
