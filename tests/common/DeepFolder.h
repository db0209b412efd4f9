// A chain of folders below a scratch folder whose path is longer than the system takes in one call
// (PATH_MAX): made and taken away by steps relative to the current folder, as no call takes its
// whole path (std::filesystem::remove_all of the scratch folder may give up at that depth). The
// current folder is the same before and after. Its folders are named by their depth, so two chains
// need a parent each.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ks6test {

class DeepFolder {
public:
    // Folders of names of 250 bytes at most below parent, until the path of the deepest has length
    // bytes (one more where only a slash would fit), parent's own path as std::filesystem::canonical
    // gives it.
    DeepFolder(const std::filesystem::path& parent, std::size_t length)
        : parent_(std::filesystem::canonical(parent).string()) {
        for (std::size_t at = parent_.size(); at < length;) {
            const std::size_t left = length - at - 1;
            names_.push_back(
                std::string(left > 250 ? 200 : std::max<std::size_t>(left, 1), char('a' + names_.size() % 26)));
            at += 1 + names_.back().size();
        }
        const Steps steps;
        std::filesystem::current_path(parent_);
        for (const std::string& name : names_) {
            std::filesystem::create_directory(name);
            std::filesystem::current_path(name);
        }
    }
    ~DeepFolder() {
        // Down as far as the chain goes, then up again, each folder taken away from the one above it.
        const Steps steps;
        std::error_code error;
        std::filesystem::current_path(parent_, error);
        std::size_t depth = 0;
        while (!error && depth < names_.size() && (std::filesystem::current_path(names_[depth], error), !error))
            ++depth;
        while (depth > 0) {
            std::filesystem::current_path("..", error);
            std::filesystem::remove_all(names_[--depth], error);
        }
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    // The deepest folder's path, absolute, and below parent.
    std::string Path() const { return parent_ + "/" + Relative(); }
    std::string Relative() const {
        std::string path;
        for (const std::string& name : names_) path += (path.empty() ? "" : "/") + name;
        return path;
    }
    // What each folder of the chain holds besides the next one, the deepest one's whole content,
    // each as its path below parent.
    std::vector<std::string> Strays() const {
        const Steps steps;
        std::vector<std::string> strays;
        std::string below;
        std::error_code error;
        std::filesystem::current_path(parent_, error);
        for (std::size_t depth = 0; !error && depth < names_.size(); ++depth) {
            std::filesystem::current_path(names_[depth], error);
            below += (depth ? "/" : "") + names_[depth];
            for (std::filesystem::directory_iterator entry(".", error), end; !error && entry != end;
                 entry.increment(error))
                if (depth + 1 == names_.size() || entry->path().filename() != names_[depth + 1])
                    strays.push_back(below + "/" + entry->path().filename().string());
        }
        if (error) strays.push_back("(" + error.message() + ")");
        return strays;
    }

private:
    // Takes the current folder back to where it was.
    struct Steps {
        Steps() : back(std::filesystem::current_path()) {}
        ~Steps() {
            std::error_code ignored;
            std::filesystem::current_path(back, ignored);
        }
        std::filesystem::path back;
    };

    std::string parent_;
    std::vector<std::string> names_;
};

}  // namespace ks6test
