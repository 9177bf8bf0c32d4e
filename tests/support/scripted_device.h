#pragma once

// A device whose received bytes the test hands in and whose written bytes it reads back, safe
// to use from the thread under test and the test's own thread at once.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/transport/device_bus.h"

namespace znmr::test {

class ScriptedDevice final : public link::Device {
public:
    link::FTStatus write(const std::uint8_t* data, std::size_t n, std::size_t& written) override {
        std::lock_guard lock(mutex_);
        written_.insert(written_.end(), data, data + n);
        written = n;
        return link::ft::OK;
    }
    link::FTStatus read(std::uint8_t* data, std::size_t n, std::size_t& got) override {
        std::lock_guard lock(mutex_);
        got = std::min(n, input_.size());
        for (std::size_t i = 0; i < got; ++i) {
            data[i] = input_.front();
            input_.pop_front();
        }
        return link::ft::OK;
    }
    link::FTStatus queueStatus(std::uint32_t& count) override {
        std::lock_guard lock(mutex_);
        count = static_cast<std::uint32_t>(input_.size());
        return link::ft::OK;
    }
    link::FTStatus setBaudRate(std::uint32_t) override { return link::ft::OK; }

    void receive(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard lock(mutex_);
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }
    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        return input_.size();
    }
    std::string written() const {
        std::lock_guard lock(mutex_);
        return std::string(written_.begin(), written_.end());
    }
    std::size_t crCount() const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (std::uint8_t b : written_)
            n += b == 0x0D;
        return n;
    }
    // Waits (in real time, at most 5 s) until at least n CRs were written.
    bool awaitCRs(std::size_t n) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (crCount() < n) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::uint8_t> input_;
    std::vector<std::uint8_t> written_;
};

// Big-endian bytes of samples (re, im) as the receiver sends them.
inline std::vector<std::uint8_t>
sampleBytes(const std::vector<std::pair<std::int32_t, std::int32_t>>& samples) {
    std::vector<std::uint8_t> out;
    for (const auto& [re, im] : samples)
        for (std::int32_t v : {re, im}) {
            const auto u = static_cast<std::uint32_t>(v);
            out.push_back(static_cast<std::uint8_t>(u >> 24));
            out.push_back(static_cast<std::uint8_t>(u >> 16));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
            out.push_back(static_cast<std::uint8_t>(u));
        }
    return out;
}

} // namespace znmr::test
