// One consumer thread that runs posted callables in posting order, as the UI thread's event
// loop does for the device component in the window.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "comm/RkCommDevice.h"

class EventLoop {
public:
    EventLoop() : thread_([this] { run(); }) {}
    ~EventLoop() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    KestrinComm32::TEventPoster poster() {
        return [this](std::function<void()> fn) { post(std::move(fn)); };
    }
    void post(std::function<void()> fn) {
        {
            std::lock_guard lock(m_);
            queue_.push_back(std::move(fn));
        }
        cv_.notify_one();
    }

private:
    // Runs what is queued; on stop, returns once the queue is empty.
    void run() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;
            std::function<void()> fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread thread_;
};
