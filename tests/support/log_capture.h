// Collects every message the library logs while in scope, for tests that check messages.
#ifndef WDN_TESTS_SUPPORT_LOG_CAPTURE_H
#define WDN_TESTS_SUPPORT_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "platform/standin/log_standin.h"

namespace wdn_test {

struct LogLine {
    int prio;
    std::string tag;
    std::string text;
};

class LogCapture {
public:
    LogCapture() { log_standin_set_sink(&LogCapture::sink, this); }
    ~LogCapture() { log_standin_set_sink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Messages whose text equals `text` exactly (with any "\n" it carries).
    int count(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& l : lines_) n += l.text == text;
        return n;
    }
    // Messages whose text contains `part`.
    int count_containing(const std::string& part) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& l : lines_) n += l.text.find(part) != std::string::npos;
        return n;
    }
    // The first message containing `part`, or nullptr-like empty line with prio -1.
    LogLine find(const std::string& part) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_)
            if (l.text.find(part) != std::string::npos) return l;
        return LogLine{-1, "", ""};
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    static void sink(int prio, const char* tag, const char* message, void* context) {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->lines_.push_back(LogLine{prio, tag, message});
    }
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace wdn_test

#endif
