// A fresh folder under the system's temporary folder for one end-to-end test, removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace e2e {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& sub) const { return (path_ / sub).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace e2e
