// Replay of the last download from its two cache files, without the instrument.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/user/AWU_TestDevInfo.h"
#include "instrument/KS6_Driver.h"
#include "measurements/KS6_LayoutTables.h"
#include "measurements/CMeasure.h"
#include "platform/rtl/Strings.h"

// What the cache pair in one folder holds, as the replay reads it.
struct CCachedDownload {
    // The instrument: each field from the header file's tester block, else from the measure file's;
    // a field neither reads is empty and in UnreadFields.
    AWU::CTestDevInfo Identity;
    AWU::CTesterFieldSet UnreadFields;
    std::vector<AnsiString> HeaderRecords;  // raw header records, in download order
    std::vector<AnsiString> DataRecords;    // raw data records, in download order
    // The leading positions whose header record and data record belong to one test for certain: both
    // files hold them where the download wrote them, before the first place where either deviates,
    // and both heads name one download.
    std::size_t Paired = 0;
    // How many tests the download stored: the count both count blocks name where a file's blocks bear
    // it out, or the one count block's where its file's blocks make it; a count whose own file holds
    // more records, or bytes of one after those that make it, is none. Otherwise only a lower bound
    // is known (StoredKnown false), from what is certain and never above a count; 0 when nothing is.
    std::size_t Stored = 0;
    bool StoredKnown = true;
    // The two heads name two downloads (not one moment, nor the measure file's a little after the
    // header file's, or another instrument): the files are no pair, and nothing of them is imported.
    bool TwoDownloads = false;
    // Where the two files disagree with their counts or with each other, a line each for the log;
    // none for a whole pair, nor when there is no pair at all.
    std::vector<AnsiString> Faults;
    // Lines for the log that cost no test: bytes after a file's last record that make no record (line
    // ends, NUL bytes, in the header file an empty block), a head's line not as written.
    std::vector<AnsiString> Notes;
    bool Found = false;  // a file of the pair exists
    // A cache name taken by something that is no file; empty when there is none. Such a name is
    // never opened.
    UnicodeString Foreign;
    // It is a name the pair needs: nothing was read (see KS6::ResolveDownloadCache).
    bool Blocked = false;
};

// Reads both files of the folder under the folder's lock, after a replacement of the pair that was
// stopped half way has been completed or dropped; reads nothing where a name the pair needs is taken
// by something that is no file. A missing file, or one whose count block is not a count (a decimal
// number), gives no records; a file gives the records its count names as far as it holds them, a
// damaged separator closing a record too.
// Raises what opening an existing file raises, and KS6::ECacheFault when the lock cannot be had.
CCachedDownload ReadCacheFiles(const UnicodeString& folder);

struct CCachedTests {
    CMeasureList Tests;
    std::size_t LeftOut = 0;   // stored tests that are not among them
    bool LeftOutKnown = true;  // false: LeftOut is a lower bound (CCachedDownload::StoredKnown)
};

// One test per certain pair, in stored order, decoded like a downloaded test. A header record too
// short for the fields the dispatch goes by gives no test, nor does any position after the certain
// pairs; those are counted as left out and named in the traffic log when one is open. A test whose
// data record cannot be decoded keeps its name and header, and the log names it; so it does a data
// record shorter than its layout reads, with both lengths, which is decoded as it was stored.
CCachedTests DecodeCachedTests(const KS6::LayoutTables& layouts, const CCachedDownload& cache);

// The replay of the cache pair in the cache folder: the stored identity goes into the driver (every
// text, empty ones too), the driver's layout tables are filled when they are not yet, and the
// lists receive exactly one list: the stored tests in download order, possibly none. A pair that
// leaves tests out is told to the user once with their number; the traffic log says what was left
// out and why, and what of the files costs no test. An instrument field neither head gives is told
// with what lacks it: on the module's road (toModule) the identity handed to it, which the import
// notes as incomplete. A cache name taken by something that is no file is told too, and costs no
// test unless the pair needs it. When the folder's lock cannot be had (the user is told
// that the replay cannot run, and why) or the pair needs such a name, the log names it, and the
// lists stay empty; so they do without any cache file, and the user is told that there is no
// earlier download; and so they do when the two heads name two downloads, which the user is told.
void ReadCachedDownload(KS6::CDriver& driver, std::vector<CMeasureList>& lists, bool toModule = false);

// The menu's import from the cache: the replay, then the data-import form in database mode; without
// a test, the form's word that there is nothing to import, and no form. True whenever the replay
// found the cache, also without tests; what the user does in the form does not count.
bool ShowCachedDownload(KS6::CDriver& driver);

namespace KS6 {
class CM_PwrInstTester;
}

// The module's import from the cache: the replay, the stored identity to the module, then the
// data-import form in results mode. True as for ShowCachedDownload.
bool ShowCachedDownloadWithTesterInfo(KS6::CDriver& driver, KS6::CM_PwrInstTester& module, int kind);
