// Writes ZIP archives from whole files, each entry stored or deflated. No ZIP64: sizes, offsets
// and positions are 32-bit, entry counts 16-bit; what does not fit is refused, never wrapped.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace AWU {
struct TZip;
}

using HZIP = AWU::TZip*;

constexpr DWORD ZR_OK = 0;
constexpr DWORD ZR_NOFILE = 0x200;    // source cannot be opened, or its information read
constexpr DWORD ZR_READ = 0x800;      // reading the source failed part way (the last error says why)
constexpr DWORD ZR_WRITE = 0x400;     // writing or compressing failed, or a size does not fit the format
constexpr DWORD ZR_ARGS = 0x10000;    // no handle, or an empty or over-long name
constexpr DWORD ZR_SEEK = 0x2000000;  // moving back to a local header, or forward again, failed

// Creates the archive new, where nothing is under its name (a symbolic link there too refuses it), readable
// and writable by its owner alone (0600), so that no other account reads it while it is written; none,
// with the last error set, when it cannot be created.
HZIP OpenZipForWriting(const UnicodeString& fileName);

// Adds the whole source file as the next entry under `name` ("\" becomes "/"). A source that is no
// plain file is never opened (ZR_NOFILE). After ZR_READ or ZR_WRITE the archive is incomplete; the
// last error tells why.
DWORD AddFileToZip(HZIP zip, const UnicodeString& name, const UnicodeString& sourceFile);

// Writes the central directory and end record, flushes the file to the disk, closes it and frees
// the handle, whatever the result. Anything but ZR_OK means the archive on disk is incomplete.
DWORD FinishZip(HZIP zip);

// Whether a name carries the extension of an already compressed format, which is stored as it is.
bool IsStoredSuffix(const UnicodeString& name);
