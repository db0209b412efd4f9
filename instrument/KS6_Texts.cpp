#include "instrument/KS6_Texts.h"

#include "platform/rtl/SysUtils.h"

namespace KS6 {

// Until the add-in's numbered-text file is read here, a text names its number.
UnicodeString GetIDSString(int n) { return u"IDS " + IntToStr(n); }

}  // namespace KS6
