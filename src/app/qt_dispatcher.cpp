/*
 * Runs work from other threads on the Qt thread this object belongs to. post counts the item in
 * pending_ under mutex_ and queues an event, whose run uncounts it, wakes waiting posters and
 * calls the work.
 */
#include "app/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace znmr::app {

QtDispatcher::QtDispatcher(std::size_t capacity, QObject* parent)
    : QObject(parent), capacity_(capacity == 0 ? 1 : capacity) {}

bool QtDispatcher::onMainThread() const {
    return QThread::currentThread() == thread();
}

void QtDispatcher::run(const std::function<void()>& fn) {
    {
        std::lock_guard lock(mutex_);
        // Uncounted before fn runs, so capacity_ limits the items still waiting, not the running
        // one.
        --pending_;
    }
    room_.notify_all();
    fn();
}

void QtDispatcher::post(std::function<void()> fn) {
    {
        std::unique_lock lock(mutex_);
        // The main thread never waits for room in its own queue: it would wait for itself.
        if (!onMainThread())
            room_.wait(lock, [this] { return pending_ < capacity_; });
        ++pending_;
    }
    QMetaObject::invokeMethod(
        this, [this, fn = std::move(fn)] { run(fn); }, Qt::QueuedConnection);
}

void QtDispatcher::invokeSync(std::function<void()> fn) {
    if (onMainThread()) {
        fn();
        return;
    }
    postAndWait(fn);
}

} // namespace znmr::app
