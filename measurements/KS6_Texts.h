// The add-in's numbered texts: one table of ids over "Data\AddIn_KESTA_6XX_VELTRONA_German.ids".
#pragma once

#include "BTL/BTL_IDS.h"
#include "platform/rtl/Strings.h"

namespace KS6 {

// The add-in's text table; the file name stays relative until SetIDSFolder puts a folder in front.
class Ci18n_IDSFile : public BTL::AIDSFile {
public:
    Ci18n_IDSFile();
};

// Drops the cache and puts the folder in front of the file name; check reports a missing file.
void SetIDSFolder(const UnicodeString& folder, bool check);

// How many texts the table holds.
constexpr int TextCount = 326;

// Text number n (a position 0 to TextCount - 1 in the add-in's id table, not the stored id).
UnicodeString GetIDSString(int n);
// Text n as it goes on from what stands before it ("2" and " Strukturknoten haben noch keinen Typ ..."):
// before and the text; where the file does not give it, the line that stands in for it alone, to which
// nothing is glued.
UnicodeString TextAfter(const UnicodeString& before, int n);

// Texts of ours, told where the instrument's own texts say nothing.
constexpr int TextDamagedCache = 297;           // a replay of a damaged cache pair that left tests out
constexpr int TextLogNotWritten = 298;          // the traffic log failed; %FILE% is its path, %CAUSE% why
constexpr int TextCacheInUse = 299;             // another import holds the cache folder's lock file %FILE%
constexpr int TextCacheNameTaken = 300;         // %FILE%, a name of the cache files, is taken by no file: %CAUSE%
constexpr int TextTestsLeftOut = 301;           // after text 14: %COUNT% tests were left out
constexpr int TextLeftOutTest = 302;            // one of them: %MARKER% and %TEST%, its number
constexpr int TextLostMarker = 303;             // a marker whose list was not read: %MARKER%, %TESTS% (below)
constexpr int TextNoEarlierDownload = 304;      // a replay without cache files
constexpr int TextCacheNotWritten = 305;        // the tests arrived, but the cache pair was not written
constexpr int TextWaitingForCache = 306;        // waiting for the lock file %FILE%, %SECONDS% at most
constexpr int TextCacheNameBlocksReplay = 307;  // as 300, for a name the cache pair needs
constexpr int TextTestsLeftOutAtLeast = 308;    // as 301, when a marker's count is not known
constexpr int TextUnreachedMarker = 309;        // a chosen marker the download broke off before: %MARKER%, %TESTS%
constexpr int TextMarkerTests = 310;            // a marker's %TESTS%: all %COUNT% of them
constexpr int TextMarkerOnlyTest = 311;         // a marker's %TESTS%: its only one
constexpr int TextMarkerTestsUnknown = 312;     // a marker's %TESTS%: all, their number not known
constexpr int TextReplayNotPossible = 313;      // a replay that cannot read the cache pair now; its cause follows
constexpr int TextLogNotCreated = 314;          // the traffic log cannot be made; %FILE% is its path, %CAUSE% why
constexpr int TextImportCancelled = 315;        // the user chose no customer: nothing was stored
constexpr int TextCacheOfTwoDownloads = 316;    // a replay whose two cache files are of two downloads
constexpr int TextInstrumentUnread = 317;       // the instrument's %FIELDS% that neither cache file's head gives
constexpr int TextModuleLacksFields = 318;      // after 317: the identity the module receives lacks them
constexpr int TextNothingLacksFields = 319;     // after 317: nothing imported lacks them
constexpr int TextFaultDownloadWentOn = 320;    // as 14, for a download that went on after it left tests out
constexpr int TextNoCustomer = 321;             // a facility without a customer, in the summary in place of 292
constexpr int TextNoCustomerToChoose = 322;     // after 295: no customer to make the new facility for
constexpr int TextCustomerNumber = 323;         // in the summary in place of 292, for a customer without a name
constexpr int TextNothingHandedOver = 324;      // as 296, where the hand-over failed before its first result
constexpr int TextMissingForImport = 325;       // an import that stored nothing for a text missing: %CAUSE%, its line

namespace Testing {
// Forgets the text table; the next lookup builds it again on the bare relative file name.
void ResetAddInTexts();
}  // namespace Testing

}  // namespace KS6
