#pragma once

// The main-thread queue of a front end whose main thread waits for its news on the link's clock
// (znmr, the Python module): each item queued tells the clock, so that the waiting thread wakes
// for it before virtual time moves on.

#include <functional>
#include <memory>
#include <utility>

#include "common/dispatcher.h"
#include "link/transport/device_bus.h"

namespace znmr::acquisition {

class ClockedDispatcher final : public QueueDispatcher {
public:
    void post(std::function<void()> fn) override {
        QueueDispatcher::post(std::move(fn));
        if (clock_)
            clock_->notify();
    }
    void setClock(std::shared_ptr<link::Clock> clock) { clock_ = std::move(clock); }

private:
    std::shared_ptr<link::Clock> clock_;
};

} // namespace znmr::acquisition
