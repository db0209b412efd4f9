// What a writer puts on a text stream, as the bytes it wrote.
#pragma once

#include <string>

#include "BTL/BTL_Streams.h"
#include "platform/vcl/Classes.h"

namespace ks6test {

template <class Writer>
std::string StreamText(Writer&& write) {
    Classes::TMemoryStream memory;
    {
        BTL::COutStream out(&memory, 1);
        write(out);
    }
    return std::string(memory.Bytes().begin(), memory.Bytes().end());
}

}  // namespace ks6test
