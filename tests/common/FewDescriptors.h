// The process's limit of open files lowered to at most 512 while it lives, so that TakeAll can use up
// every descriptor left quickly; at its end those are given back, and the limit.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ks6test {

class CFewDescriptors {
public:
    CFewDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        limit_ = lowered.rlim_cur;
    }
    ~CFewDescriptors() {
        GiveBack();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    CFewDescriptors(const CFewDescriptors&) = delete;
    CFewDescriptors& operator=(const CFewDescriptors&) = delete;

    void TakeAll() {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
        took_ = took_ || !taken_.empty();
    }
    void GiveBack() {
        for (const int fd : taken_) ::close(fd);
        taken_.clear();
    }
    // Whether TakeAll ever took one.
    bool Took() const { return took_; }
    // The lowered limit, as a line that names it says it.
    std::string Most() const { return std::to_string(limit_); }

private:
    rlimit saved_{};
    rlim_t limit_ = 0;
    std::vector<int> taken_;
    bool took_ = false;
};

}  // namespace ks6test
