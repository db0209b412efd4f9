// Whether this build runs under AddressSanitizer: there no program runs at a low limit of its own, since
// its shadow memory alone passes any limit on the address space (ulimit -v), and the checks of the
// undefined-behaviour sanitizer beside it need descriptors of their own (ulimit -n).
#pragma once

namespace ks6test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace ks6test
