#include "platform/unicode/AsSeen.h"

#include <utf8proc.h>

#include <new>
#include <vector>

namespace Unicode {

std::string AsSeen(std::string_view utf8) {
    // Canonical decomposition and composition (NFC); default-ignorable characters dropped; every
    // blank of general category Zs as U+0020, dashes, quotes and slashes that look alike as one.
    const auto options = utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_IGNORE | UTF8PROC_LUMP);
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    std::vector<utf8proc_int32_t> chars(utf8.size() + 1);
    utf8proc_ssize_t count = 0;
    for (;;) {
        count = utf8proc_decompose(bytes, utf8proc_ssize_t(utf8.size()), chars.data(), utf8proc_ssize_t(chars.size()),
                                   options);
        if (count < 0 || std::size_t(count) <= chars.size()) break;
        chars.resize(std::size_t(count));  // a decomposition longer than the room given: again with room
    }
    if (count >= 0) count = utf8proc_normalize_utf32(chars.data(), count, options);
    if (count == UTF8PROC_ERROR_NOMEM) throw std::bad_alloc();
    if (count < 0) return std::string(utf8);
    // Each run of blanks as one, none at either end.
    std::string seen;
    seen.reserve(utf8.size());
    bool blank = false;
    for (utf8proc_ssize_t i = 0; i < count; ++i) {
        const utf8proc_int32_t c = chars[std::size_t(i)];
        if (c == ' ' || c == '\t') {
            blank = !seen.empty();
            continue;
        }
        if (blank) seen += ' ';
        blank = false;
        utf8proc_uint8_t encoded[4];
        seen.append(reinterpret_cast<const char*>(encoded), std::size_t(utf8proc_encode_char(c, encoded)));
    }
    return seen;
}

}  // namespace Unicode
