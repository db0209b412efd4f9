// A fresh folder under the system's temporary folder for one test, removed afterwards. The random
// part of the name keeps checkouts that run the same test at the same time apart.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace ks6test {

class TempFolder {
public:
    // Only a folder this call created is taken: one left behind by another run never is.
    explicit TempFolder(const std::string& prefix) {
        std::random_device random;
        do path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        while (!std::filesystem::create_directory(path_));
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Native() const { return path_.string(); }
    std::string operator/(const std::string& sub) const { return (path_ / sub).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace ks6test
