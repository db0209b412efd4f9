// The add-in's texts as the user reads them, for the checks of what it shows: a check that took
// its expected words from the add-in's own text table would pass on an empty table.
#pragma once

namespace ks6test::words {

// A download that ended at a fault, and one that went on after it.
inline constexpr char16_t kTransferFault[] =
    u"Bei der Übertragung der Messdaten ist ein Fehler aufgetreten.\nDie bis dahin übertragenen Messungen werden "
    u"angezeigt.";
inline constexpr char16_t kTransferFaultWentOn[] =
    u"Bei der Übertragung der Messdaten ist ein Fehler aufgetreten.\nDie Übertragung wurde fortgesetzt. Alle "
    u"übertragenen Messungen werden angezeigt.";
inline constexpr char16_t kNothingToImport[] = u"Es liegen keine Messungen zum Importieren vor.";
inline constexpr char16_t kNoInstrument[] =
    u"Es wurde kein Messgerät gefunden.\nBitte prüfen Sie, ob das Messgerät eingeschaltet und angeschlossen ist, und "
    u"die Schnittstelle in den Optionen.";
inline constexpr char16_t kConnectionHint[] =
    u"1. Schalten Sie das Messgerät mit der ON/OFF Taste ein.\n2. Verbinden Sie das Gerät mit dem PC mit Hilfe des "
    u"optischen/USB Kabels.\n3. Berühren Sie das Symbol im Hauptmenü des Gerätes.";
inline constexpr char16_t kUntypedNodes[] =
    u" Strukturknoten haben noch keinen Typ und werden nicht übernommen.\nMöchten Sie trotzdem fortfahren?";

// The first words of a database import's summary, of its failure, its cancel at the customer
// choice, and of a failed hand-over.
inline constexpr char16_t kImportDone[] = u"Der Import ist abgeschlossen.\n\n";
inline constexpr char16_t kImportFailed[] =
    u"Der Import ist fehlgeschlagen. Es wurde nichts in die Datenbank übernommen.\n\n";
inline constexpr char16_t kImportCancelled[] =
    u"Der Import wurde abgebrochen. Es wurde nichts in die Datenbank übernommen.";
// After kImportFailed: no customer to make the new facility for.
inline constexpr char16_t kNoCustomerToChoose[] =
    u"In der Datenbank steht kein Kunde zur Auswahl, für den die neue Anlage angelegt werden kann.";
inline constexpr char16_t kHandOverFailed[] =
    u"Die Übergabe der Messwerte an das Modul ist fehlgeschlagen. Die bis dahin übergebenen Messwerte bleiben im "
    u"Modul.\n\n";
// The same where the module received nothing.
inline constexpr char16_t kNothingHandedOver[] =
    u"Die Übergabe der Messwerte an das Modul ist fehlgeschlagen. Das Modul hat keinen Messwert erhalten.\n\n";

// The cache pair and the traffic log; %FILE% stands for the file named, %CAUSE% for the system's
// reason.
inline constexpr char16_t kDamagedCache[] =
    u"Die zwischengespeicherten Messdaten der letzten Übertragung sind beschädigt.\nEs werden nur die vollständig "
    u"gespeicherten Messungen angezeigt.";
inline constexpr char16_t kCacheOfTwoDownloads[] =
    u"Die beiden Dateien der zwischengespeicherten Messdaten stammen nicht von derselben Übertragung. Es wurde "
    u"nichts importiert.\nBitte übertragen Sie die Messungen erneut vom Messgerät.";
inline constexpr char16_t kUnreadInstrumentFields[] =
    u"Diese Angaben zum Messgerät ließen sich aus keiner der beiden Dateien der zwischengespeicherten Messdaten "
    u"lesen: %FIELDS%";
inline constexpr char16_t kModuleIdentityIncomplete[] =
    u"Die Angaben zum Messgerät, die das Modul erhält, sind darum unvollständig.";
inline constexpr char16_t kNothingLacksUnreadFields[] = u"Den Messungen fehlt dadurch nichts.";
inline constexpr char16_t kLogNotWritten[] =
    u"Das Übertragungsprotokoll konnte nicht geschrieben werden:\n%FILE%\n%CAUSE%\n\nDie Übertragung wurde beendet. "
    u"Die bis dahin übertragenen Messungen werden angezeigt.";
inline constexpr char16_t kLogNotCreated[] =
    u"Das Übertragungsprotokoll lässt sich nicht anlegen:\n%FILE%\n%CAUSE%\n\nDie Messungen werden ohne Protokoll "
    u"übertragen.";
inline constexpr char16_t kCacheInUse[] =
    u"Die zwischengespeicherten Messdaten der letzten Übertragung werden gerade von einem anderen Import "
    u"verwendet:\n%FILE%\nSie wurden nicht verändert. Bitte versuchen Sie es erneut, wenn der andere Import beendet "
    u"ist.";
inline constexpr char16_t kCacheNameTaken[] =
    u"Im Ordner der zwischengespeicherten Messdaten lässt sich der Name\n%FILE%\nnicht verwenden: %CAUSE%\nBitte "
    u"entfernen Sie, was dort liegt, oder benennen Sie es um: Bis dahin werden dort keine Messdaten "
    u"zwischengespeichert.";
inline constexpr char16_t kCacheNameBlocksReplay[] =
    u"Im Ordner der zwischengespeicherten Messdaten lässt sich der Name\n%FILE%\nnicht verwenden: %CAUSE%\nBitte "
    u"entfernen Sie, was dort liegt, oder benennen Sie es um: Bis dahin kann keine frühere Übertragung ohne "
    u"Messgerät importiert werden, und es werden dort keine Messdaten zwischengespeichert.";
inline constexpr char16_t kCacheNotWritten[] =
    u"Die Messungen wurden übertragen, aber nicht für einen späteren Import ohne Messgerät gespeichert.";
inline constexpr char16_t kWaitingForCache[] =
    u"Warten auf einen anderen Import dieses Datenordners, höchstens %SECONDS% Sekunden. Sperrdatei: %FILE%";
inline constexpr char16_t kReplayNotPossible[] =
    u"Die frühere Übertragung kann jetzt nicht ohne Messgerät importiert werden.";
inline constexpr char16_t kNoEarlierDownload[] =
    u"Es liegt keine frühere Übertragung vor, die ohne Messgerät importiert werden könnte.\nBitte übertragen Sie die "
    u"Messungen zuerst vom Messgerät.";

}  // namespace ks6test::words
