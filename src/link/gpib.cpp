/*
 * Binds linux-gpib at run time and puts its C calls behind the bus and device interfaces. Loading
 * fills a table of function pointers and publishes it only once the required ones are found;
 * opening a device calls ibdev through that table and wraps the descriptor, and the device then
 * writes and reads through the same table. The bus and its devices share ownership of the table,
 * so the library is closed when the last holder lets go. Status and count are fetched by separate
 * calls, which must follow the I/O call on the same thread.
 */
#include "link/gpib.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <dlfcn.h>

namespace znmr::link {

// The entry points as linux-gpib declares them in <gpib/ib.h>.
struct LinuxGpibBus::Library {
    using Ibdev = int (*)(int board, int pad, int sad, int timo, int sendEoi, int eos);
    using Ibwrt = int (*)(int ud, const void* data, long count);
    using Ibrd = int (*)(int ud, void* data, long count);
    using Ibonl = int (*)(int ud, int online);
    using ThreadValue = int (*)();

    // unique_ptr skips its deleter for a null pointer, so a failed dlopen never reaches dlclose.
    struct Closer {
        void operator()(void* library) const { dlclose(library); }
    };

    std::unique_ptr<void, Closer> handle;
    Ibdev ibdev = nullptr;
    Ibwrt ibwrt = nullptr;
    Ibrd ibrd = nullptr;
    ThreadValue threadIbsta = nullptr;
    ThreadValue threadIbcnt = nullptr;
    // Not needed to talk to the supply, only to give the descriptor back when a device closes;
    // a library without it still loads.
    Ibonl ibonl = nullptr;

    GpibResult lastResult() const { return {threadIbsta(), threadIbcnt()}; }
};

namespace {

// dlsym hands out a data pointer; POSIX guarantees it converts to the function's type.
template <typename Fn> bool resolve(void* handle, const char* name, Fn& fn) {
    void* symbol = dlsym(handle, name);
    static_assert(sizeof(symbol) == sizeof(fn));
    // Copying the bits avoids a cast between object and function pointers. A missing symbol leaves
    // fn null, which the device's destructor relies on for ibonl.
    std::memcpy(&fn, &symbol, sizeof(fn));
    return symbol != nullptr;
}

class LinuxGpibDevice final : public GpibDevice {
public:
    LinuxGpibDevice(std::shared_ptr<const LinuxGpibBus::Library> library, int descriptor)
        : library_(std::move(library)), descriptor_(descriptor) {}
    // The body runs before library_ is released, so the code behind ibonl is still mapped when it
    // is called.
    ~LinuxGpibDevice() override {
        if (library_->ibonl != nullptr)
            library_->ibonl(descriptor_, 0);
    }
    LinuxGpibDevice(const LinuxGpibDevice&) = delete;
    LinuxGpibDevice& operator=(const LinuxGpibDevice&) = delete;

    int descriptor() const override { return descriptor_; }

    GpibResult write(std::string_view bytes) override {
        library_->ibwrt(descriptor_, bytes.data(), static_cast<long>(bytes.size()));
        return library_->lastResult();
    }

    GpibResult read(std::size_t maxBytes, std::string& reply) override {
        // ibrd needs maxBytes of writable storage, so the string is filled first and cut
        // afterwards: with maxBytes 2000 and a count of 12, 12 bytes remain.
        reply.assign(maxBytes, '\0');
        library_->ibrd(descriptor_, reply.data(), static_cast<long>(maxBytes));
        GpibResult result = library_->lastResult();
        // A count outside the buffer would be the library's fault; keep to the buffer.
        const bool counted = !result.failed() && result.count > 0;
        reply.resize(counted ? std::min(static_cast<std::size_t>(result.count), maxBytes) : 0);
        return result;
    }

private:
    std::shared_ptr<const LinuxGpibBus::Library> library_;
    int descriptor_;
};

} // namespace

LinuxGpibBus::LinuxGpibBus() = default;
LinuxGpibBus::~LinuxGpibBus() = default;

int LinuxGpibBus::load(const std::string& path) {
    // Done before the new attempt, so a failed load leaves the bus with no library, even if one
    // was bound before.
    unload();
    auto library = std::make_shared<Library>();
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
    library->handle.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (library->handle == nullptr)
        return libraryMissing;
    void* handle = library->handle.get();
    const bool complete = resolve(handle, "ibdev", library->ibdev) &&
                          resolve(handle, "ibwrt", library->ibwrt) &&
                          resolve(handle, "ibrd", library->ibrd) &&
                          resolve(handle, "ThreadIbsta", library->threadIbsta) &&
                          resolve(handle, "ThreadIbcnt", library->threadIbcnt);
    if (!complete)
        return entryMissing; // the handle closes with `library`
    resolve(handle, "ibonl", library->ibonl);
    library_ = std::move(library);
    return loaded;
}

std::string LinuxGpibBus::loadResultText(int result) {
    switch (result) {
    case loaded:
        return {};
    case libraryMissing:
        return "The GPIB library " + std::string(defaultLibrary) + " cannot be loaded.";
    default:
        return "The GPIB library " + std::string(defaultLibrary) +
               " lacks an entry point this program uses.";
    }
}

std::string LinuxGpibBus::prepare() {
    return loadResultText(load());
}

void LinuxGpibBus::unload() {
    library_.reset();
}

std::unique_ptr<GpibDevice> LinuxGpibBus::open(const GpibAddress& address, GpibResult& result) {
    if (library_ == nullptr) {
        result = {gpib::ERR, 0};
        return nullptr;
    }
    const int descriptor = library_->ibdev(address.board, address.primary, address.secondary,
                                           address.timeout, address.sendEoi, address.eos);
    result = {library_->threadIbsta(), 0};
    // A negative descriptor gives nullptr even when ERR is clear, so callers must test the
    // pointer, not only result.failed().
    if (descriptor < 0 || result.failed())
        return nullptr;
    return std::make_unique<LinuxGpibDevice>(library_, descriptor);
}

} // namespace znmr::link
