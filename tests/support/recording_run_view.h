#pragma once
// A RunView for tests: keeps every status and message, and asks for a stop once the job
// has named a given number of statuses. Safe to call from the job's threads at once.

#include "core/run_view.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace tevra::test {

class RecordingRunView : public RunView {
public:
    // Stop is asked for once `stopAfterStatuses` statuses are named (0: from the start);
    // -1: never.
    explicit RecordingRunView(int stopAfterStatuses = -1)
        : stopAfter_(stopAfterStatuses), stop_(stopAfterStatuses == 0) {}

    void setStatus(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_.push_back(text);
        if (stopAfter_ >= 0 && static_cast<int>(statuses_.size()) >= stopAfter_) stop_ = true;
    }
    void showMessage(MessageIcon, const std::string&, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(text);
    }
    bool stopRequested() const override { return stop_.load(); }

    std::vector<std::string> statuses() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return statuses_;
    }
    std::vector<std::string> messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

private:
    const int stopAfter_;
    std::atomic<bool> stop_;
    mutable std::mutex mutex_;
    std::vector<std::string> statuses_;
    std::vector<std::string> messages_;
};

}  // namespace tevra::test
