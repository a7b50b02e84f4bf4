// Collects the program's log lines (wx log records) for one test scope.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <wx/log.h>

class LogCapture : public wxLog {
public:
    // Becomes wx's active log target and keeps the one it replaced; the destructor puts that back,
    // so the capture lasts exactly one scope.
    LogCapture() { previous = wxLog::SetActiveTarget(this); }
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }

    // Every line logged so far, in order.
    std::vector<std::string> lines()
    {
        // Flushing first lets records that wx still holds back reach DoLogRecord before the copy
        // is taken.
        wxLog::FlushActive();
        std::lock_guard<std::mutex> hold(mutex);
        return captured;
    }
    bool contains(const std::string& line)
    {
        for (const auto& l : lines())
            if (l == line)
                return true;
        return false;
    }
    void clear()
    {
        wxLog::FlushActive();
        std::lock_guard<std::mutex> hold(mutex);
        captured.clear();
    }

protected:
    // Records may arrive from other threads, so the mutex keeps appends apart from copies and
    // clears; only the message text, as UTF-8, is kept.
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        captured.push_back(msg.utf8_string());
    }

private:
    wxLog* previous = nullptr;
    std::mutex mutex;
    std::vector<std::string> captured;
};
