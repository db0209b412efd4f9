// What the instrument answers to the identification request.
#pragma once

#include "platform/rtl/Strings.h"

struct CTesterIdent {
    UnicodeString Model;
    UnicodeString SerialNo;
    UnicodeString Firmware;
    UnicodeString Maker;
};
