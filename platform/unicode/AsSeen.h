// Texts compared as the eye reads them, not by their bytes.
#pragma once

#include <string>
#include <string_view>

namespace Unicode {

// The form of a UTF-8 text that two texts share where they read alike: composed (NFC, so a letter
// with a combining mark as one precomposed), blanks of every kind as one blank, none at either end,
// characters that show nothing (zero-width, soft hyphen, direction marks, byte-order mark) dropped,
// and dashes, quotes and slashes that look alike as one. Not for showing: only for comparing. Bytes
// that are no UTF-8 come back as they are. Costs time in proportion to the text; throws
// std::bad_alloc where no memory is left.
std::string AsSeen(std::string_view utf8);

}  // namespace Unicode
