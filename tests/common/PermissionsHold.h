// File permissions hold for this thread while the object lives, as for any account: root gives up the
// rights that let it past them (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, from its effective set alone)
// and takes them back at the end; with ownersHold, also the right to give a file to another owner or a
// group of which it is no member (CAP_CHOWN); with ownerRightsHold, the right to act as any file's owner
// (CAP_FOWNER), so that a sticky folder keeps it from another's file. Another account has none to give up.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ks6test {

class CPermissionsHold {
public:
    explicit CPermissionsHold(bool ownersHold = false, bool ownerRightsHold = false) {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) |
                                  (ownersHold ? 1u << CAP_CHOWN : 0u) | (ownerRightsHold ? 1u << CAP_FOWNER : 0u));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~CPermissionsHold() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    CPermissionsHold(const CPermissionsHold&) = delete;
    CPermissionsHold& operator=(const CPermissionsHold&) = delete;

    // Whether a folder of mode 0 keeps this thread out now.
    bool Holds() const { return ::geteuid() != 0 || lowered_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool lowered_ = false;
};

}  // namespace ks6test
