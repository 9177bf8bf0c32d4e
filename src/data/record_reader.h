#pragma once

// The reading of a data file's records, on several threads when the file is large
// (data_files.cpp).

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "data/data_file_io.h"
#include "data/fft_core.h"
#include "data/fid.h"

namespace znmr::data_file_io {

// Reads records of a data file into records of the set that are there already, empty, with their
// memory reserved. A large file is read on several threads: most of the time of such a read goes
// into the first touch of the memory that receives the 64-bit values, three times the size of the
// file, which the system gives out page by page, and into the conversion; both spread well over
// processors.
//
// The records are handed out in batches of about kBlockBytes, in file order, so that when one
// fails every record before it has been read whole. Only the calling thread drives the progress
// indicator: position p is shown once records 0 .. p-1 are all read.
class RecordReader {
public:
    RecordReader(int fd, const fs::path& path, std::uint32_t al, float dw, TFID* records,
                 std::uint32_t count)
        : fd_(fd), path_(path), al_(al), dw_(dw), records_(records), count_(count),
          recordBytes_(std::uint64_t{al} * kPointBytes),
          batch_(static_cast<std::uint32_t>(
              std::clamp<std::uint64_t>(kBlockBytes / recordBytes_, 1, count == 0 ? 1 : count))),
          batches_((std::uint64_t{count} + batch_ - 1) / batch_),
          done_(std::make_unique<std::atomic<bool>[]>(count)) {}

    // Reads every record, or throws the failure of the first record that failed once every
    // thread has stopped; complete() then tells how many leading records are whole.
    void run(ProgressIndicator& progress) {
        std::vector<std::jthread> helpers;
        helpers.reserve(threadCount());
        try {
            for (unsigned t = 1; t < threadCount(); ++t)
                helpers.emplace_back([this] { work(nullptr); });
        } catch (const std::system_error&) {
            // No more threads to be had: the ones there are do the work, only more slowly.
        }
        try {
            work(&progress);
        } catch (...) {
            stop_ = true; // the progress indicator failed; the helpers are joined on the way out
            throw;
        }
        helpers.clear();
        if (failure_)
            std::rethrow_exception(failure_);
        report(progress);
    }

    std::uint32_t complete() const {
        std::uint32_t n = 0;
        while (n < count_ && done_[n].load(std::memory_order_acquire))
            ++n;
        return n;
    }

private:
    // Below this size the threads would cost more than they save.
    static constexpr std::uint64_t kParallelBytes = std::uint64_t{16} << 20;
    // The memory bandwidth is shared: beyond this many threads a read hardly gets faster.
    static constexpr unsigned kMaxThreads = 16;

    unsigned threadCount() const {
        if (recordBytes_ * count_ < kParallelBytes)
            return 1;
        return static_cast<unsigned>(
            std::min<std::uint64_t>({transformThreads(), kMaxThreads, batches_}));
    }

    void work(ProgressIndicator* progress) {
        std::vector<unsigned char> buffer;
        while (!stop_) {
            const std::uint64_t b = nextBatch_.fetch_add(1);
            if (b >= batches_)
                return;
            const auto first = static_cast<std::uint32_t>(b * batch_);
            const std::uint32_t n = std::min(batch_, count_ - first);
            try {
                readBatch(first, n, buffer, progress);
            } catch (...) {
                fail(first, std::current_exception());
                return;
            }
        }
    }

    void readBatch(std::uint32_t first, std::uint32_t n, std::vector<unsigned char>& buffer,
                   ProgressIndicator* progress) {
        std::uint64_t offset = first * recordBytes_;
        std::uint64_t left = n * recordBytes_;
        buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockBytes)));
        std::uint32_t r = first; // where the next point goes
        std::size_t i = 0;
        while (left > 0) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockBytes));
            readAt(buffer.data(), size, offset);
            offset += size;
            left -= size;
            const unsigned char* p = buffer.data();
            for (std::size_t points = size / kPointBytes; points > 0;) {
                TFID& record = records_[r];
                if (i == 0) {
                    if (progress != nullptr)
                        report(*progress);
                    record.setAL(al_);
                    record.setDW(dw_);
                }
                const std::size_t take = std::min<std::size_t>(points, al_ - i);
                convert(p, take, record, i);
                p += take * kPointBytes;
                points -= take;
                i += take;
                if (i == al_) {
                    done_[r].store(true, std::memory_order_release);
                    ++r;
                    i = 0;
                }
            }
        }
    }

    static void convert(const unsigned char* p, std::size_t n, TFID& record, std::size_t at) {
        double* re = record.real.sig.data() + at;
        double* im = record.imag.sig.data() + at;
        double* ab = record.abs.sig.data() + at;
        for (std::size_t k = 0; k < n; ++k, p += kPointBytes) {
            const double x = loadFloat(p);
            const double y = loadFloat(p + 4);
            re[k] = x;
            im[k] = y;
            ab[k] = std::sqrt(x * x + y * y);
        }
    }

    void readAt(unsigned char* to, std::size_t size, std::uint64_t offset) const {
        std::size_t have = 0;
        while (have < size) {
            const ssize_t n =
                ::pread(fd_, to + have, size - have, static_cast<off_t>(offset + have));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failRead(path_, reason(errno));
            }
            if (n == 0) // the file was cut short while it was read
                failRead(path_, "the file ended before its last record.");
            have += static_cast<std::size_t>(n);
        }
    }

    // Shows the position of every record whose predecessors are all read.
    void report(ProgressIndicator& progress) {
        while (reported_ < count_ &&
               (reported_ == 0 || done_[reported_ - 1].load(std::memory_order_acquire)))
            progress.position(reported_++);
    }

    void fail(std::uint32_t record, std::exception_ptr error) {
        stop_ = true;
        const std::lock_guard lock(failureMutex_);
        if (!failure_ || record < failedRecord_) {
            failure_ = std::move(error);
            failedRecord_ = record;
        }
    }

    const int fd_;
    const fs::path& path_;
    const std::uint32_t al_;
    const float dw_;
    TFID* const records_;
    const std::uint32_t count_;
    const std::uint64_t recordBytes_;
    const std::uint32_t batch_;
    const std::uint64_t batches_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::atomic<std::uint64_t> nextBatch_{0};
    std::atomic<bool> stop_{false};
    std::mutex failureMutex_;
    std::exception_ptr failure_;
    std::uint32_t failedRecord_ = 0;
    std::uint32_t reported_ = 0; // the calling thread's only
};

} // namespace znmr::data_file_io
