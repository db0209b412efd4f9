// A look at a file's two ends, without reading what lies between: enough to tell whether a file of a
// known kind is whole (its header, its end mark, its last line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/LastError.h"
#include "platform/win32/windef.h"

namespace Win32 {

struct CFileEnds {
    DWORD code = ERROR_SUCCESS;  // why the file could not be looked at; the rest is then empty
    std::uint64_t size = 0;
    std::string head;  // its first bytes, as many as asked for where it holds them
    std::string tail;  // its last bytes, the same; they overlap the head in a short file
};

// The first headBytes and the last tailBytes of the plain file at the native path (a symbolic link
// followed), opened without waiting (OpenNative: nothing but a plain file is opened), each read at
// its place: a file of any size costs two reads. A read that fails by an input or output error is a
// read fault (ERROR_READ_FAULT), one that gives fewer bytes than the file's size promised too (the file
// shrank meanwhile).
CFileEnds ReadFileEnds(const std::string& nativePath, std::size_t headBytes, std::size_t tailBytes);

}  // namespace Win32
