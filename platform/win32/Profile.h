// Private-profile (ini) files with the documented Win32 behaviour: sections and keys compared
// without case, names and values trimmed of blanks, tabs and vertical tabs and one pair of
// enclosing quotes dropped, ";" lines comments, lines without "=" no keys, lists as
// double-zero-terminated buffers, files read with CR LF, LF or CR line ends and written with CR LF.
// The form of each line is decided here, for every reader and writer of such a file alike. A file
// that begins with the mark of UTF-16 (little or big endian) is read in it and written back so, mark
// and byte order kept. Text of 8 bits holds no zero byte: a file without a mark that holds one is read
// in the form its zero bytes show across the whole file (FormByZeroBytes): UTF-16 in the byte order in
// which more of its line ends are code units, where its characters of ASCII show the text of settings,
// whatever bytes its other characters hold. A file in UTF-32, with its mark or without, one whose zero
// bytes show no form (8-bit text with a zero byte among it), or one whose bytes the system does not
// give (this account may not read it, a read fault), cannot be read as a whole: it reads as no entry, no
// write goes to it (ERROR_UNREADABLE_TEXT_FORM, or the read's own code), and UnreadableProfileFile names
// it. Any other file is read line by line as it was written: a line whose bytes above 127 form UTF-8 as
// UTF-8, any other in code page 1252. Such a file is written back in code page 1252 where it was read so
// (a new file too) and each line reads back the same in it; else in UTF-8, its leading mark kept. A mark
// of UTF-8 or UTF-16 that starts a line is no part of it, in any form.
// A line that cannot be read (no UTF-8 and a byte code page 1252 leaves undefined; in UTF-16 a
// surrogate without its other half, the code unit 0x0000, a line of 8-bit text as `echo ... >>` appends
// one, in little endian also the last line where such text was appended to it, or the line the file ends
// inside a code unit of; such a line that ends the file starts no section and stays last) is kept as the
// file holds it, a mark before it too, and UnreadableProfileLines names it. Its entry counts as missing.
// A write of its key that puts back the default a read of it gave keeps the line; a write of any other
// value, or of a value chosen (ProfileImage::Chosen), replaces it, but for a line that 8-bit text was
// appended to, which stays last as it is, the value written going on a line of its own before it.
// Parsed files stay cached until a write or a change of the file's modification time, shared by the
// images made of them (one that could not be read is read again); a value written reads back as it will
// after a restart. A read or a write costs time and memory in proportion to the file; a read that finds
// no memory throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

// Null section: all section names; null key: all key names of the section. A value that does
// not fit is cut to size - 1 characters (returns size - 1); a list that does not fit is cut and
// ends in two zeros (returns size - 2). A missing file, section or key gives the default with
// its trailing blanks dropped. The section argument loses its spaces (not its tabs), the key
// argument its blanks. A file name without folder lies in the Windows folder.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// The decimal number at the start of the value (0 when there is none); the default when the key
// is missing or empty.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName);
// Null value deletes the key, null key the section, keeping their comment lines; all three null
// only flushes (nothing is held back here). A new key follows the last key of its section, a new
// section the file's last line. Creates the file but not its folder (ERROR_PATH_NOT_FOUND); a read-only
// file fails with ERROR_ACCESS_DENIED. The file is written under a temporary name beside it
// (Win32::ProfileTempFile), then renamed over it; only a plain file is replaced, or made where
// nothing is (Win32::PlainOrAbsent tells why not), and a symbolic link to one keeps leading to it.
// Reads take a name that holds no plain file for a missing file.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

// The same on the system's win.ini (C:\windows\win.ini).
DWORD GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size);
UINT GetProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue);
BOOL WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value);

namespace Win32 {

// A private-profile file held in memory for the form library's in-memory ini file: read once when
// made, read and changed with the rules of the functions above, and written in one go by Store.
class ProfileImage {
public:
    explicit ProfileImage(LPCWSTR fileName);
    ~ProfileImage();
    ProfileImage(const ProfileImage&) = delete;
    ProfileImage& operator=(const ProfileImage&) = delete;
    // As GetPrivateProfileStringW, on the image.
    DWORD GetString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size) const;
    // As WritePrivateProfileStringW, on the image only (null section: ERROR_INVALID_PARAMETER).
    BOOL WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value);
    // Whether the key's entry is on a line that cannot be read, with none of it that can: it reads
    // as missing.
    bool Unreadable(LPCWSTR section, LPCWSTR key) const;
    // The key's next value is the user's choice: its write replaces a line that cannot be read also
    // where it is the default a read gave.
    void Chosen(LPCWSTR section, LPCWSTR key);
    // Whether the image differs from the file as it was read or last stored.
    bool Changed() const;
    // Writes the file when the image changed (nothing otherwise): FALSE with the last error as
    // WritePrivateProfileStringW gives it, the file and the image's changes then kept as they were.
    // asItWrites, where given, is called once the write is to be tried, just before the file is looked
    // at for it: never where nothing would be written.
    BOOL Store(const std::function<void()>& asItWrites = {});

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

// The temporary file a write of the file goes to before it is renamed over it: beside the file, or
// beside the file a symbolic link leads to, with a name of this process's own.
UnicodeString ProfileTempFile(LPCWSTR fileName);

// The sentences that name the file (with its native path beside a drive path) and its lines that
// cannot be read, with why, then for each kind of line (an entry, a header, a comment, other text, 8-bit
// text in UTF-16) what holds meanwhile and each way out on a line of its own, in the user's language;
// empty when every line reads (or there is no file). count, where given, receives the number of such
// lines.
UnicodeString UnreadableProfileLines(LPCWSTR fileName, std::size_t* count = nullptr);
// The sentence that names a file that cannot be read as a whole (in UTF-32, whose zero bytes show no
// form, or whose bytes the system did not give, with its reason), with why, then the ways out, how to mend
// it and to start anew, each on a line of its own, in the user's language; empty for any other file.
UnicodeString UnreadableProfileFile(LPCWSTR fileName);
// The line that tells why the system did not give the file's bytes, in the user's language: the read
// that failed, with the file and the reason, or the folder on the file's way that this account may not
// search (mode 000 or 444), with its native path; empty for any other file.
UnicodeString UnreadableProfileReason(LPCWSTR fileName);
// Why no write goes to a file that cannot be read as a whole: the system's code of a read that failed, or
// ERROR_UNREADABLE_TEXT_FORM; ERROR_SUCCESS for any other file.
DWORD ProfileFileError(LPCWSTR fileName);

// Test seam: from now on every read of a file's bytes fails with the errno value error, as a failing
// disk would fail it (EIO); 0 lets them read again.
void FailProfileReads(int error);

// Number of times a file has been parsed since start, for tests of the cache.
std::size_t ProfileParseCount();
void ResetProfileCache();
}  // namespace Win32
