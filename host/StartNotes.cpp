#include "host/StartNotes.h"

#include <algorithm>
#include <vector>

#include "host/HomeFolder.h"
#include "host/HomeLayout.h"
#include "host/HostWords.h"
#include "platform/posix/Strays.h"
#include "platform/win32/Account.h"
#include "platform/win32/Advice.h"

namespace QMHost {

namespace {

// "3 folders and 12 files", "1 Datei".
std::string Counted(std::size_t folders, std::size_t files) {
    std::vector<std::string> parts;
    if (folders > 0) parts.push_back(std::to_string(folders) + Say(folders == 1 ? " folder" : " folders", " Ordner"));
    if (files > 0)
        parts.push_back(std::to_string(files) +
                        Say(files == 1 ? " file" : " files", files == 1 ? " Datei" : " Dateien"));
    return parts.size() == 2 ? parts[0] + Say(" and ", " und ") + parts[1] : parts.front();
}

// The strays of one kind: how many folders and files, and the paths of the first few with how many more.
struct CStrayKind {
    std::size_t folders = 0, files = 0;
    std::vector<std::string> named;
    static constexpr std::size_t kNamed = 3;
    void Add(const std::string& path, bool folder) {
        ++(folder ? folders : files);
        if (named.size() < kNamed) named.push_back(path);
    }
    std::size_t Count() const { return folders + files; }
    bool Full() const { return named.size() >= kNamed; }
    // "(D/Log, D/Log/qmhost.log and 12 more)".
    std::string Examples() const {
        std::string list;
        const std::size_t more = Count() - named.size();
        for (std::size_t i = 0; i < named.size(); ++i)
            list += (i == 0 ? "" : i + 1 < named.size() || more > 0 ? ", " : Say(" and ", " und ")) + named[i];
        if (more > 0)
            list += Say(" and " + std::to_string(more) + " more", " und " + std::to_string(more) + " weitere");
        return " (" + list + ")";
    }
};

}  // namespace

namespace {

// "C (483 bytes, changed 2026-12-18 12:30:05)", "C (483 Bytes, geändert am 2026-12-18 12:30:05)".
std::string WithFacts(const std::string& path, const Win32::CFileFacts& facts) {
    return path + " (" + std::to_string(facts.size) + Say(" bytes, changed ", " Bytes, geändert am ") + facts.changed +
           ")";
}

// The one command that puts a copy's bytes into the file by hand, keeping the file's owner, mode and links.
std::string PutBackByHand(const std::string& copy, const std::string& file) {
    return Win32::CommandQuoted("cp --no-preserve=all " + ShellQuoted(copy) + " " + ShellQuoted(file));
}

}  // namespace

// What became of the copy aside that a save written in place left where it was cut off midway, told.
void TellCopyAside(const std::string& file, const std::string& copy, Win32::ECopyAside what, DWORD why,
                   std::ostream& errors) {
    std::string line;
    switch (what) {
        case Win32::ECopyAside::PutBack:
            line = Say("a save of " + file +
                           " was cut off midway (a run that was stopped, a crash or a power cut); qmhost put its "
                           "earlier content back",
                       "das Speichern von " + file +
                           " wurde mittendrin abgebrochen (ein abgebrochener Lauf, ein Absturz oder ein "
                           "Stromausfall); qmhost hat den früheren Inhalt wiederhergestellt");
            if (why != ERROR_SUCCESS)
                line += Say("; its copy " + copy + " stays: ", "; die Kopie " + copy + " bleibt liegen: ") +
                        FileReason(why, {}, copy);
            if (line.back() != '.') line += '.';
            break;
        case Win32::ECopyAside::Kept:
        case Win32::ECopyAside::Unread:
            line = Say("a save of " + file + " was cut off midway, and its earlier content, kept in " + copy +
                           ", cannot be put back: ",
                       "das Speichern von " + file + " wurde mittendrin abgebrochen, und der frühere Inhalt, den " +
                           copy + " aufbewahrt, lässt sich nicht zurückschreiben: ") +
                   FileReason(why, {}, what == Win32::ECopyAside::Unread ? copy : file);
            // Where no file is under the name, the copy alone is left to choose.
            if (Win32::FileFactsOf(file).there)
                line += Say(" Compare the two, keep the right one under the file's name and remove the copy.",
                            " Vergleichen Sie die beiden Dateien, behalten Sie die richtige unter dem Namen der Datei "
                            "und löschen Sie die Kopie.");
            else
                line += Say(" To have it back, give the copy the file's name (" +
                                Win32::CommandQuoted("mv " + ShellQuoted(copy) + " " + ShellQuoted(file)) +
                                "); else remove it once you no longer need it.",
                            " Um ihn zurückzuerhalten, geben Sie der Kopie den Namen der Datei (" +
                                Win32::CommandQuoted("mv " + ShellQuoted(copy) + " " + ShellQuoted(file)) +
                                "); sonst löschen Sie sie, sobald Sie sie nicht mehr brauchen.");
            break;
        case Win32::ECopyAside::Orphaned:
            line = Say(copy + " holds what a file named " + file +
                           " held before a save that was cut off midway; qmhost no longer finds the folder that "
                           "file was in, so it leaves the copy as it is. Put it back where it belongs, or remove it "
                           "once you no longer need it.",
                       copy + " enthält, was eine Datei namens " + file +
                           " vor einem mittendrin abgebrochenen Speichern enthielt; qmhost findet den Ordner dieser "
                           "Datei nicht mehr und lässt die Kopie deshalb unverändert. Stellen Sie sie selbst zurück, "
                           "oder löschen Sie sie, sobald Sie sie nicht mehr brauchen.");
            break;
        case Win32::ECopyAside::Replaced: {
            const Win32::CFileFacts kept = Win32::FileFactsOf(copy), now = Win32::FileFactsOf(file);
            line = Say(WithFacts(copy, kept) + " holds what " + file + " held before a save that was cut off midway; " +
                           WithFacts(file, now) +
                           " cannot be matched with that copy (the file was replaced or copied since, or the copy "
                           "records too little of it), so qmhost leaves both as they are and writes nothing into " +
                           file +
                           " while the copy stands. The copy holds the content from before that save; to put "
                           "it back: " +
                           PutBackByHand(copy, file) + ". If " + file +
                           " already holds what it should, remove the copy instead.",
                       WithFacts(copy, kept) + " enthält, was in " + file +
                           " vor einem mittendrin abgebrochenen Speichern stand; " + WithFacts(file, now) +
                           " lässt sich dieser Kopie nicht zuordnen (die Datei wurde seither ersetzt oder kopiert, "
                           "oder die Kopie hält zu wenig über sie fest). Deshalb lässt qmhost beide unverändert und "
                           "schreibt nichts in " +
                           file +
                           ", solange die Kopie besteht. Den Inhalt von vor diesem "
                           "Speichern enthält die Kopie; so stellen Sie ihn wieder her: " +
                           PutBackByHand(copy, file) + ". Enthält " + file +
                           " bereits, was darin stehen soll, löschen Sie stattdessen die Kopie.");
            break;
        }
        case Win32::ECopyAside::Foreign: {
            const Win32::CFileFacts kept = Win32::FileFactsOf(copy);
            const std::string whyNot =
                !kept.ownedHere ? Say("it belongs to the account " + kept.owner, "sie gehört dem Konto " + kept.owner)
                : kept.othersWrite ? Say("other accounts may write it", "andere Konten dürfen sie ändern")
                : kept.linked
                    ? Say("it has another name (a hard link)", "sie hat einen weiteren Namen (einen harten Link)")
                    : Say("an entry of its ACL lets another account write it",
                          "ein Eintrag ihrer ACL erlaubt einem anderen Konto, sie zu ändern");
            line = Say(
                copy + " is named as the copy a save keeps of " + file + ", but " + whyNot +
                    ", so qmhost does not trust it: it leaves the copy as it is and writes nothing of it into " + file +
                    ". Should its content go into " + file + ", do that by hand: " + PutBackByHand(copy, file) + ".",
                copy + " trägt den Namen der Kopie, die beim Speichern von " + file + " angelegt wird, aber " + whyNot +
                    "; qmhost vertraut ihr deshalb nicht, lässt sie unverändert und schreibt nichts "
                    "davon in " +
                    file + ". Soll ihr Inhalt doch in " + file +
                    " stehen, tun Sie das von Hand: " + PutBackByHand(copy, file) + ".");
            break;
        }
        case Win32::ECopyAside::NotPlain:
            line = Say(copy + ", where a save of " + file + " keeps its copy, is no copy: ",
                       copy + ", wo beim Speichern von " + file + " die Kopie liegt, ist keine Kopie: ") +
                   Win32::SystemErrorText(why).ToUtf8() +
                   Say(" qmhost leaves it as it is; a save of " + file +
                           " keeps its copy under another name where it "
                           "can.",
                       " qmhost lässt es unverändert; beim Speichern von " + file +
                           " wird die Kopie, wo es geht, unter "
                           "einem anderen Namen angelegt.");
            break;
    }
    errors << "qmhost: " << line << '\n';
}

// Tells what the look found in the data folder home that is not this account's (root's, and the
// account's own in groups it is not in), all together, with the one command that mends them all
// (Win32::StrayMendCommand). False where the start ends: where a file of root's that the start or the
// add-in uses keeps this account out (with onlyWhereItEnds, as a folder could not be made, a folder of
// root's too); the start goes on where none does, and a folder of root's then stops only what cannot be
// made in it, told by its own line (with onlyWhereItEnds, nothing is told then).
bool TellStrays(const Posix::CStrays& strays, const CMadeAtStart& made, const std::string& home, std::ostream& errors,
                bool onlyWhereItEnds) {
    // Things of a group this account's processes lack: the run needs the group, and nothing is taken.
    for (const unsigned group : strays.LackedGroups()) {
        const std::string name = Win32::GroupName(group);
        errors << "qmhost: "
               << Say("the data folder " + home + " holds things of the group " + name + ".",
                      "der Datenordner " + home + " enthält Dateien und Ordner der Gruppe " + name + ".")
               << Win32::GroupLackAdvice(Win32::AccountFor(home).account, name, Win32::ListedIn(group)) << '\n';
    }
    if (strays.Found().empty()) return true;
    CStrayKind roots, foreign, regrouped;
    std::vector<std::string> owners;
    std::vector<unsigned> groups;
    std::string blocking;
    bool blockingFolder = false;
    // The layout lies at most this deep: a deeper thing is none of the start's.
    constexpr std::size_t kLayoutDepth = 4;
    // A path is put together only for a thing named or one that may be of the layout, so that a chain of
    // thousands of root's folders costs no more than its length.
    const auto pathOf = [&](const std::string& below) { return below.empty() ? home : home + "/" + below; };
    for (const Posix::CStrays::CStray& stray : strays.Found()) {
        CStrayKind& kind = stray.root ? roots : stray.foreign ? foreign : regrouped;
        if (stray.foreign && std::find(owners.begin(), owners.end(), Win32::UserName(stray.owner)) == owners.end())
            owners.push_back(Win32::UserName(stray.owner));
        const bool shallow = strays.DepthOf(stray) <= kLayoutDepth;
        const bool mayBlock = blocking.empty() && stray.keepsOut && shallow;
        const std::string below = kind.Full() && !mayBlock ? std::string() : strays.PathOf(stray);
        kind.Add(pathOf(below), stray.isFolder);
        if (!stray.root && !stray.foreign && std::find(groups.begin(), groups.end(), stray.group) == groups.end())
            groups.push_back(stray.group);
        // A folder of root's stops the start only where it could not make what it needs there; a file of
        // root's that the account may not use stops it where the start needs it.
        if (mayBlock && (onlyWhereItEnds || !stray.isFolder) && UsedBelowTheDataFolder(below)) {
            blocking = pathOf(below);
            blockingFolder = stray.isFolder;
        }
    }
    if (onlyWhereItEnds && blocking.empty()) return true;
    Win32::CStrayMend mend;
    mend.count = roots.Count() + foreign.Count() + regrouped.Count();
    mend.oneFolder = roots.folders + foreign.folders + regrouped.folders == 1;
    mend.folder = Posix::RealPathOf(made.Held(), home);
    mend.account = Win32::AccountFor(mend.folder);
    mend.roots = roots.Count() > 0;
    for (const unsigned group : groups) mend.foreignGroups.push_back(Win32::GroupName(group));
    mend.others = strays.Others();
    mend.foreignOwners = owners;
    if (strays.SharedGroup() >= 0 && Win32::InGroup(unsigned(strays.SharedGroup())))
        mend.sharedGroup = Win32::GroupName(unsigned(strays.SharedGroup()));
    mend.topIncluded = std::any_of(strays.Found().begin(), strays.Found().end(),
                                   [&](const Posix::CStrays::CStray& stray) { return strays.DepthOf(stray) == 0; });
    std::string groupNames;
    for (std::size_t i = 0; i < mend.foreignGroups.size(); ++i)
        groupNames += (i == 0                              ? ""
                       : i + 1 < mend.foreignGroups.size() ? ", "
                                                           : Say(" and ", " und ")) +
                      mend.foreignGroups[i];
    const bool oneGroup = mend.foreignGroups.size() == 1;
    // "2 files belong to this account but …", German with its verb first where nothing precedes it ("gehören
    // 2 Dateien zwar …") and after "und" ("und 2 Dateien gehören zwar …").
    const auto regroupedWords = [&](bool verbFirst) {
        if (regrouped.Count() == 0) return std::string();
        const std::string counted = Counted(regrouped.folders, regrouped.files);
        const std::string verb = regrouped.Count() == 1 ? "gehört" : "gehören";
        return Say(counted + (regrouped.Count() == 1 ? " belongs" : " belong") + " to this account but to the " +
                       (oneGroup ? "group " : "groups ") + groupNames + ", which this account is not in" +
                       regrouped.Examples(),
                   (verbFirst ? verb + " " + counted : counted + " " + verb) + " zwar diesem Konto, aber " +
                       (oneGroup ? "der Gruppe " : "den Gruppen ") + groupNames + (oneGroup ? ", der" : ", denen") +
                       " dieses Konto nicht angehört" + regrouped.Examples());
    };
    // "1 file belongs to the account anna, not to this account" (root's, an old machine's accounts').
    std::string ownerList;
    for (std::size_t i = 0; i < owners.size(); ++i)
        ownerList += (i == 0 ? "" : i + 1 < owners.size() ? ", " : Say(" and ", " und ")) + owners[i];
    const auto whose = [&](const CStrayKind& kind, const std::string& english, const std::string& german,
                           bool verbFirst) {
        const std::string counted = Counted(kind.folders, kind.files);
        const std::string verb = kind.Count() == 1 ? "gehört" : "gehören";
        return Say(counted + (kind.Count() == 1 ? " belongs" : " belong") + " to " + english + ", not to this account" +
                       kind.Examples(),
                   (verbFirst ? verb + " " + counted : counted + " " + verb) + " " + german + " statt diesem Konto" +
                       kind.Examples());
    };
    std::vector<std::string> parts;
    if (roots.Count() > 0) parts.push_back(whose(roots, "the account root", "dem Konto root", parts.empty()));
    if (foreign.Count() > 0)
        parts.push_back(whose(foreign, (owners.size() == 1 ? "the account " : "the accounts ") + ownerList,
                              (owners.size() == 1 ? "dem Konto " : "den Konten ") + ownerList, parts.empty()));
    if (regrouped.Count() > 0) parts.push_back(regroupedWords(parts.empty()));
    std::string listed;
    for (std::size_t i = 0; i < parts.size(); ++i)
        listed += (i == 0 ? "" : i + 1 < parts.size() ? "; " : Say("; and ", ", und ")) + parts[i];
    std::string line =
        Say("in the data folder " + home + ", " + listed + ".", "im Datenordner " + home + " " + listed + ".");
    if (!blocking.empty())
        line +=
            Say(std::string(" Among them is the ") + (blockingFolder ? "folder " : "file ") + blocking +
                    ", which qmhost needs and this account may not use, so qmhost stopped.",
                std::string(" Darunter ist ") + (blockingFolder ? "der Ordner " : "die Datei ") + blocking +
                    (blockingFolder ? ", den" : ", die") + " qmhost braucht und " + (blockingFolder ? "den" : "die") +
                    " dieses Konto nicht verwenden darf; qmhost hat deshalb "
                    "abgebrochen.");
    line += ' ';
    line += Win32::StrayMendAdvice(mend);
    line += blocking.empty() ? std::string(".")
                             : Say(", then start qmhost again.", ", und starten Sie qmhost dann erneut.");
    if (blocking.empty()) {
        errors << "qmhost: " << line << '\n';
        return true;
    }
    TellWhyItEnds(line, errors);
    return false;
}

}  // namespace QMHost
