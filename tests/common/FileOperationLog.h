// The file operations of the code under test, in order, as the file layer's observer sees them.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/FileFaults.h"

namespace ks6test {

// Each step reads "<operation> <name>": the file's or folder's own name (a settings file's
// temporary name without the process number); runs of writes to one file count once.
class FileOperationLog {
public:
    FileOperationLog() {
        Win32::SetFileOperationObserver([this](Win32::FileOperation operation, const std::string& path) {
            std::string name = std::filesystem::path(path).filename().string();
            if (const auto temp = name.find(".~wr"); temp != std::string::npos) name.resize(temp + 4);
            std::string step = Name(operation) + " " + name;
            const std::lock_guard<std::mutex> guard(lock_);
            if (steps_.empty() || steps_.back() != step || operation != Win32::FileOperation::Write)
                steps_.push_back(std::move(step));
        });
    }
    ~FileOperationLog() { Win32::SetFileOperationObserver(nullptr); }
    FileOperationLog(const FileOperationLog&) = delete;
    FileOperationLog& operator=(const FileOperationLog&) = delete;

    std::vector<std::string> Steps() {
        const std::lock_guard<std::mutex> guard(lock_);
        return steps_;
    }

private:
    static std::string Name(Win32::FileOperation operation) {
        switch (operation) {
            case Win32::FileOperation::Write:
                return "write";
            case Win32::FileOperation::Flush:
                return "flush";
            case Win32::FileOperation::Rename:
                return "rename to";
            case Win32::FileOperation::Delete:
                return "delete";
            case Win32::FileOperation::FlushFolder:
                return "flush folder";
            case Win32::FileOperation::Lock:
                return "lock";
        }
        return "?";
    }

    std::mutex lock_;
    std::vector<std::string> steps_;
};

}  // namespace ks6test
