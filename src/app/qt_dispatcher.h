#pragma once

// The dispatcher of the window: work from the link's and the reception's threads runs on the
// Qt main thread, through its event queue. At most `capacity` posted items wait at a time; a
// worker that posts to a full queue waits, so a stalled window slows its producers instead of
// growing without bound.

#include <QObject>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "common/dispatcher.h"

namespace znmr::app {

class QtDispatcher final : public QObject, public Dispatcher {
    Q_OBJECT
public:
    explicit QtDispatcher(std::size_t capacity = 256, QObject* parent = nullptr);

    void invokeSync(std::function<void()> fn) override;
    void post(std::function<void()> fn) override;

private:
    bool onMainThread() const;
    void run(const std::function<void()>& fn);

    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::size_t pending_ = 0;
};

} // namespace znmr::app
