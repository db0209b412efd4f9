// The advice on a file, a folder or a device this account is kept from, in each of its cases and both
// languages: whose it is, and the one command that mends it, the account named by its name and every
// chown with the group; a colleague's thing is never taken over; and the look that finds the case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/Account.h"
#include "platform/win32/Advice.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Ownership.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;
using Win32::CAccessLook;
using Win32::EThing;

// The account "me" and a file of the data folder, as the look would find them.
CAccessLook Thing(EThing thing, const std::string& owner, const std::string& group) {
    // Fields not set here keep the defaults of CAccessLook; a case fills in lacked, ownerLacks,
    // shared, newGroup and the like after the call, as its situation needs them.
    CAccessLook look;
    look.thing = thing;
    // The path hangs on the kind of thing alone. Both strings must stay equal to the file and
    // folder in the test below, as the expected commands are put together from those.
    look.path = thing == EThing::Folder ? "/home/me/data/UserData" : "/home/me/data/UserData/Ini/ks6addin.ini";
    look.account = "me";
    look.owner = owner;
    // The flags are worked out once, from the owner and group passed in and for the account "me".
    // A case that changes owner or account afterwards has to set own itself, as the cases for root
    // do.
    look.own = owner == "me";
    look.ownerRoot = owner == "root";
    look.group = group;
    // Only "me" and "team" count as groups the account is in; "root" and "anna" give false. So a
    // thing of "me" in the group "root" already has the one mark that leads to the "chown me:"
    // advice, with nothing lacked.
    look.inGroup = group == "me" || group == "team";
    return look;
}

// The cases are gathered in one table first and then run in a single loop, each through
// Win32::Advice in English and in German. The whole text is compared, so a changed word, blank or
// quotation mark fails the case under its label.
TEST(Advice, EachCaseGetsWhoseItIsAndTheCommandThatMendsIt) {
    const std::string file = "/home/me/data/UserData/Ini/ks6addin.ini", folder = "/home/me/data/UserData";
    // An empty text in both languages means that no advice is due. Every other text begins with a
    // blank, which is part of what is compared.
    struct Case {
        const char* label;
        CAccessLook look;
        std::string english, german;
    };
    // Each block below has its own scope, so names such as own and roots can be used again. The
    // look is copied into its case, so a block may go on changing its variable after push_back
    // without touching the cases already stored.
    std::vector<Case> cases;
    {
        CAccessLook own = Thing(EThing::File, "me", "me");
        // lacked is what the account is kept from, ownerLacks what the owner's own rights leave
        // out. On the account's own file the two agree, and the letters go straight into the
        // command: "w" gives "chmod u+w".
        own.lacked = own.ownerLacks = "w";
        cases.push_back(
            {"the account's own, read-only", own,
             " The file is this account's: give the account its rights to it back with \"chmod u+w " + file + "\".",
             " Die Datei gehört diesem Konto: Geben Sie dem Konto mit „chmod u+w " + file +
                 "“ seine Rechte daran zurück."});
    }
    {
        CAccessLook own = Thing(EThing::Folder, "me", "me");
        own.lacked = own.ownerLacks = "rwx";
        cases.push_back({"the account's own folder of mode 000", own,
                         " The folder is this account's: give the account its rights to it back with \"chmod u+rwx " +
                             folder + "\".",
                         " Der Ordner gehört diesem Konto: Geben Sie dem Konto mit „chmod u+rwx " + folder +
                             "“ seine Rechte daran zurück."});
    }
    {
        // Nothing is lacked here; the group alone calls for advice, as inGroup is false for
        // "root". In "chown me:" the empty part after the colon stands for the account's login
        // group, so the command needs no group name.
        CAccessLook own = Thing(EThing::File, "me", "root");
        cases.push_back({"the account's own in group root", own,
                         " The file is this account's, but in the group root, which this account is not in: give it "
                         "this account's group with \"chown me: " +
                             file + "\".",
                         " Die Datei gehört diesem Konto, aber der Gruppe root, der dieses Konto nicht angehört: "
                         "Übergeben Sie sie mit „chown me: " +
                             file + "“ der Gruppe dieses Kontos."});
    }
    {
        CAccessLook own = Thing(EThing::File, "me", "root");
        // With newGroup set, the command names that group, "me:team" in place of "me:", and the
        // sentence speaks of the group team and no longer of the account's own.
        own.newGroup = "team";
        cases.push_back({"the account's own in group root, in a folder of the group team", own,
                         " The file is this account's, but in the group root, which this account is not in: give it "
                         "the group team with \"chown me:team " +
                             file + "\".",
                         " Die Datei gehört diesem Konto, aber der Gruppe root, der dieses Konto nicht angehört: "
                         "Übergeben Sie sie mit „chown me:team " +
                             file + "“ der Gruppe team."});
    }
    {
        CAccessLook roots = Thing(EThing::File, "root", "root");
        // ownerLacks stays empty: the owner's rights are enough, so once the account owns the file
        // it can write it, and chown alone will do. The next case differs in just this point.
        roots.lacked = "w";
        cases.push_back(
            {"root's, as sudo cp leaves it", roots,
             " The file belongs to the account root and the group root: give it to this account and its "
             "group with \"sudo chown me: " +
                 file + "\".",
             " Die Datei gehört dem Konto root und der Gruppe root: Übergeben Sie sie mit „sudo chown me: " + file +
                 "“ diesem Konto und seiner Gruppe."});
    }
    {
        CAccessLook roots = Thing(EThing::File, "root", "root");
        // Here the owner may not write either, so a new owner would still be kept out; the command
        // therefore goes on with "&& chmod u+w". That second half needs no sudo, because by then
        // the file is the account's.
        roots.lacked = roots.ownerLacks = "w";
        roots.path = "/home/me/data/Database/qmhost.db-journal";
        cases.push_back({"root's, read-only", roots,
                         " The file belongs to the account root and the group root: give it to this account and its "
                         "group with \"sudo chown me: /home/me/data/Database/qmhost.db-journal && chmod u+w "
                         "/home/me/data/Database/qmhost.db-journal\".",
                         " Die Datei gehört dem Konto root und der Gruppe root: Übergeben Sie sie mit „sudo chown me: "
                         "/home/me/data/Database/qmhost.db-journal && chmod u+w "
                         "/home/me/data/Database/qmhost.db-journal“ diesem Konto und seiner Gruppe."});
    }
    {
        // A folder is handed over with all in it, hence "-R". The path with a blank must come out
        // in single quotes, or the shell would take it for two arguments; paths without such
        // characters stay unquoted in the other cases.
        CAccessLook roots = Thing(EThing::Folder, "root", "root");
        roots.lacked = "wx";
        roots.newGroup = "team";
        roots.path = "/home/me/my data";
        cases.push_back({"root's folder in a folder of the group team, its name with a blank", roots,
                         " The folder belongs to the account root and the group root: give it and all in it to this "
                         "account and the group team with \"sudo chown -R me:team '/home/me/my data'\".",
                         " Der Ordner gehört dem Konto root und der Gruppe root: Übergeben Sie ihn samt Inhalt mit "
                         "„sudo chown -R me:team '/home/me/my data'“ diesem Konto und der Gruppe team."});
    }
    {
        CAccessLook nameless = Thing(EThing::File, "root", "root");
        // chown finds the login group for an empty part after the colon in the password database.
        // An account without an entry there has none to be found, so accountGroup is written out
        // and the command reads "4242:4242".
        nameless.account = nameless.accountGroup = "4242";
        nameless.lacked = "rw";
        cases.push_back({"root's, for an account the password database does not know", nameless,
                         " The file belongs to the account root and the group root: give it to this account and its "
                         "group with \"sudo chown 4242:4242 " +
                             file + "\".",
                         " Die Datei gehört dem Konto root und der Gruppe root: Übergeben Sie sie mit „sudo chown "
                         "4242:4242 " +
                             file + "“ diesem Konto und seiner Gruppe."});
    }
    {
        // shared stays empty, so the account anna is treated as root is: the file is handed over
        // with sudo. The cases that follow set shared, and there the advice turns to what anna can
        // do herself.
        CAccessLook another = Thing(EThing::File, "anna", "anna");
        another.lacked = "rw";
        cases.push_back(
            {"another account's that shares no group", another,
             " The file belongs to the account anna and the group anna: give it to this account and its "
             "group with \"sudo chown me: " +
                 file + "\".",
             " Die Datei gehört dem Konto anna und der Gruppe anna: Übergeben Sie sie mit „sudo chown me: " + file +
                 "“ diesem Konto und seiner Gruppe."});
    }
    {
        CAccessLook colleague = Thing(EThing::File, "anna", "team");
        // The file is in the shared group already, so the owner only has to add the right that is
        // lacked: "w" becomes "g+w". No sudo and no chown appear, as the command is for anna to
        // run.
        colleague.shared = "team";
        colleague.lacked = "w";
        cases.push_back({"a colleague's in the group both are in", colleague,
                         " The file belongs to the account anna, who shares the group team with this account: anna "
                         "can let the group write it with \"chmod g+w " +
                             file + "\".",
                         " Die Datei gehört dem Konto anna, das mit diesem Konto die Gruppe team teilt: anna kann der "
                         "Gruppe mit „chmod g+w " +
                             file + "“ das Schreiben erlauben."});
    }
    {
        CAccessLook colleague = Thing(EThing::File, "anna", "anna");
        // The file's group is anna and the shared one team, so rights for the file's present group
        // would not reach this account. Hence "chgrp team" comes first and "chmod g+rw" after it,
        // joined by "&&" so that the rights follow only a change of group that worked.
        colleague.shared = "team";
        colleague.lacked = "rw";
        cases.push_back({"a colleague's in its own group, both in the group team", colleague,
                         " The file belongs to the account anna, who shares the group team with this account: anna "
                         "can let the group read and write it with \"chgrp team " +
                             file + " && chmod g+rw " + file + "\".",
                         " Die Datei gehört dem Konto anna, das mit diesem Konto die Gruppe team teilt: anna kann der "
                         "Gruppe mit „chgrp team " +
                             file + " && chmod g+rw " + file + "“ das Lesen und Schreiben erlauben."});
    }
    {
        CAccessLook colleague = Thing(EThing::Folder, "anna", "team");
        colleague.shared = "team";
        // On a folder the letter x means searching, not running, so "wx" has to read "write and
        // search" and "das Schreiben und Durchsuchen".
        colleague.lacked = "wx";
        cases.push_back({"a colleague's folder", colleague,
                         " The folder belongs to the account anna, who shares the group team with this account: anna "
                         "can let the group write and search it with \"chmod g+wx " +
                             folder + "\".",
                         " Der Ordner gehört dem Konto anna, das mit diesem Konto die Gruppe team teilt: anna kann der "
                         "Gruppe mit „chmod g+wx " +
                             folder + "“ das Schreiben und Durchsuchen erlauben."});
    }
    {
        CAccessLook colleague = Thing(EThing::File, "anna", "team");
        // With shared set but nothing lacked, the advice says whose the file is and stops there,
        // since there is no right to ask for.
        colleague.shared = "team";
        cases.push_back({"a colleague's that the group may write", colleague,
                         " The file belongs to the account anna, who shares the group team with this account.",
                         " Die Datei gehört dem Konto anna, das mit diesem Konto die Gruppe team teilt."});
    }
    {
        CAccessLook root = Thing(EThing::File, "anna", "anna");
        root.account = "root";
        // Three cases grow out of this one look, each keeping what the one before has set. In the
        // first, root lacks nothing, so another owner and another group give no advice at all.
        root.root = true;
        cases.push_back({"root, whom another account's file keeps out of nothing", root, "", ""});
        root.lacked = root.ownerLacks = "w";
        // markOnly tells a write protection that is merely a mark from a real refusal. The advice
        // is then to lift the mark where the file is to be written over, and the file stays with
        // its owner.
        root.markOnly = true;
        cases.push_back({"root, whom another account's read-only file keeps out by its mark alone", root,
                         " The file is read-only and belongs to the account anna and the group anna: where it is to "
                         "be written over, lift the mark with \"chmod u+w " +
                             file + "\".",
                         " Die Datei ist schreibgeschützt und gehört dem Konto anna und der Gruppe anna: Soll sie "
                         "überschrieben werden, heben Sie den Schreibschutz mit „chmod u+w " +
                             file + "“ auf."});
        // own and owner are set by hand, since Thing worked them out for "me" and "anna". markOnly
        // is still true from the case before, so this also shows that a file of the account's own
        // gets the plain "chmod u+w" advice ahead of the words about the mark.
        root.own = true;
        root.owner = "root";
        root.lacked = root.ownerLacks = "w";
        cases.push_back(
            {"root's own read-only file", root,
             " The file is this account's: give the account its rights to it back with \"chmod u+w " + file + "\".",
             " Die Datei gehört diesem Konto: Geben Sie dem Konto mit „chmod u+w " + file +
                 "“ seine Rechte daran zurück."});
    }
    {
        // Processes without the group: the group is the mend, never a take-over or a chgrp out of it.
        CAccessLook colleague = Thing(EThing::File, "anna", "team");
        // Thing sets inGroup for "team", so it is taken back here. listed says that the databases
        // have the account in the group while the running process is not: a new login or "newgrp"
        // is enough, and no "adduser" is advised.
        colleague.inGroup = false;
        colleague.lacked = "w";
        colleague.wantedGroup = "team";
        colleague.listed = true;
        cases.push_back({"a colleague's, the account in the group but its run not", colleague,
                         " The file belongs to the account anna and the group team. This account is in the group "
                         "team, but this run is not, most likely as its session began before the account joined the "
                         "group: log in again, or start a shell in the group with \"newgrp team\" and run qmhost "
                         "there.",
                         " Die Datei gehört dem Konto anna und der Gruppe team. Dieses Konto gehört der Gruppe team "
                         "an, dieser Lauf aber nicht, vermutlich weil die Sitzung vor der Aufnahme in die Gruppe "
                         "begonnen hat: Melden Sie sich neu an, oder starten Sie mit „newgrp team“ eine Shell in der "
                         "Gruppe und darin qmhost."});
        CAccessLook own = Thing(EThing::File, "me", "team");
        own.inGroup = false;
        // The file's group and the wanted one differ: the file is in team, the folder above it
        // belongs to pruefung. listed is not set, so the account has to be added to the group with
        // "adduser" before a new login can help.
        own.wantedGroup = "pruefung";
        cases.push_back({"the account's own in a group's shared folder, the account not in the group", own,
                         " The file is this account's, in the group team. The folder it lies in is shared by the "
                         "group pruefung. This account is not in the group pruefung: join it with \"sudo adduser me "
                         "pruefung\", then log in again.",
                         " Die Datei gehört diesem Konto und der Gruppe team. Der Ordner darüber gehört der Gruppe "
                         "pruefung, die ihn gemeinsam nutzt. Dieses Konto gehört der Gruppe pruefung nicht an: "
                         "Nehmen Sie es mit „sudo adduser me pruefung“ in die Gruppe auf, und melden Sie sich danach "
                         "neu an."});
    }
    {
        // The counterpart to the cases above: own file, own group, nothing lacked, and so silence
        // in both languages.
        CAccessLook own = Thing(EThing::File, "me", "me");
        cases.push_back({"the account's own that it may use", own, "", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            // The inner block ends the English guard before the German one is made, so the two do
            // not overlap.
            const UiLanguageGuard language(TUiLanguage::English);
            EXPECT_EQ(Win32::Advice(c.look), c.english);
        }
        const UiLanguageGuard language(TUiLanguage::German);
        EXPECT_EQ(Win32::Advice(c.look), c.german);
    }
}

// The looks are filled in by hand, so no such device has to exist. What the group and the owner
// may do picks the sentence; whether the account is in the group already and whether there is a
// group to give the device to change the rest of it.
TEST(Advice, ADeviceGetsWhoMayOpenItAndHowToGetThere) {
    const std::string device = "/dev/ttyUSB0";
    // Builds a look for the account "me" with own worked out from the owner. "dialout" is the
    // group to give the device to unless a case clears it, and inGiveTo keeps its default until a
    // case sets it.
    const auto look = [&](const std::string& owner, const std::string& group, bool ownerMay, bool groupMay) {
        Win32::CDeviceLook l;
        l.path = device;
        l.account = "me";
        l.owner = owner;
        l.group = group;
        l.own = owner == "me";
        l.ownerMay = ownerMay;
        l.groupMay = groupMay;
        l.giveTo = "dialout";
        return l;
    };
    struct Case {
        const char* label;
        Win32::CDeviceLook look;
        std::string english, german;
    };
    Win32::CDeviceLook inDialout = look("root", "root", true, false);
    // An account that is in dialout already needs only the device's group and rights changed, so
    // the part about "adduser" and the new login falls away.
    inDialout.inGiveTo = true;
    Win32::CDeviceLook noGroup = look("root", "root", true, false);
    // Without a group to give the device to, what is left is to hand it to the account, as the
    // case built from this look expects.
    noGroup.giveTo.clear();
    // Where the group may open the device, joining it is enough. Where only the owner may, the
    // group must get its rights first: "chmod g+rw" alone if the device is in dialout, "chgrp
    // dialout" before it if it is in root. Unlike the texts of Advice, these begin without a
    // blank.
    const Case cases[] = {
        {"the group may open it", look("root", "dialout", true, true),
         "The group dialout may open the device: join it with \"sudo adduser me dialout\", then log in again.",
         "Die Gruppe dialout darf das Gerät öffnen: Nehmen Sie dieses Konto mit „sudo adduser me dialout“ in die "
         "Gruppe auf, und melden Sie sich danach neu an."},
        {"only its owner, in the group dialout", look("root", "dialout", true, false),
         "Only its owner root may open the device. Let the group dialout open it with \"sudo chmod g+rw " + device +
             "\", and join the group with \"sudo adduser me dialout\", then log in again.",
         "Öffnen darf das Gerät nur sein Eigentümer root. Erlauben Sie der Gruppe dialout mit „sudo chmod g+rw " +
             device +
             "“, das Gerät zu öffnen, nehmen Sie dieses Konto mit „sudo adduser me dialout“ in die Gruppe auf, und "
             "melden Sie sich danach neu an."},
        {"only its owner, in the group root", look("root", "root", true, false),
         "Only its owner root may open the device. Let the group dialout open it with \"sudo chgrp dialout " + device +
             " && sudo chmod g+rw " + device +
             "\", and join the group with \"sudo adduser me dialout\", then log in again.",
         "Öffnen darf das Gerät nur sein Eigentümer root. Erlauben Sie der Gruppe dialout mit „sudo chgrp dialout " +
             device + " && sudo chmod g+rw " + device +
             "“, das Gerät zu öffnen, nehmen Sie dieses Konto mit „sudo adduser me dialout“ in die Gruppe auf, und "
             "melden Sie sich danach neu an."},
        {"only its owner, the account in dialout already", inDialout,
         "Only its owner root may open the device. Let the group dialout open it with \"sudo chgrp dialout " + device +
             " && sudo chmod g+rw " + device + "\".",
         "Öffnen darf das Gerät nur sein Eigentümer root. Erlauben Sie der Gruppe dialout mit „sudo chgrp dialout " +
             device + " && sudo chmod g+rw " + device + "“, das Gerät zu öffnen."},
        {"only root, no group to give it to",
         [&] {
             // The lambda is called on the spot and gives a changed copy of noGroup. With ownerMay
             // false as well, the text says that only root can read and write the device.
             Win32::CDeviceLook l = noGroup;
             l.ownerMay = false;
             return l;
         }(),
         "Its permissions let only root read and write the device. Give it to this account and its group with \"sudo "
         "chown me: " +
             device + "\".",
         "Die Zugriffsrechte des Geräts erlauben nur root das Lesen und Schreiben. Übergeben Sie es mit „sudo chown "
         "me: " +
             device + "“ diesem Konto und seiner Gruppe."},
        {"the account's own, shut out", look("me", "me", false, false),
         "The device is this account's: give the account its rights to it back with \"chmod u+rw " + device + "\".",
         "Das Gerät gehört diesem Konto: Geben Sie dem Konto mit „chmod u+rw " + device +
             "“ seine Rechte daran zurück."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            const UiLanguageGuard language(TUiLanguage::English);
            EXPECT_EQ(Win32::DeviceAdvice(c.look), c.english);
        }
        const UiLanguageGuard language(TUiLanguage::German);
        EXPECT_EQ(Win32::DeviceAdvice(c.look), c.german);
    }
}

// The one command for all that is not the account's in a data folder: chown -R where nothing of another
// account's is there, else a find that takes root's things and the account's own in the groups named,
// and no sudo where root has nothing there.
TEST(Advice, TheDataFolderGetsOneCommandThatTakesNothingOfAnotherAccounts) {
    // One object serves the whole test, and its fields are changed step by step. Each expectation
    // rests on what earlier steps left behind, so a step moved or added in between must set or
    // clear the same fields.
    Win32::CStrayMend mend;
    mend.folder = "/home/me/.local/share/qmhost";
    mend.account.account = "me";
    // others decides the form: without it a plain "chown -R" covers everything, with it a find
    // picks out by owner and group what may be taken. roots decides on sudo, as an account can
    // change the group of its own files without it.
    const struct {
        const char* label;
        bool roots;
        std::vector<std::string> groups;
        bool others;
        const char* command;
    } cases[] = {
        {"root's, as sudo cp -r leaves them", true, {}, false, "sudo chown -R me: /home/me/.local/share/qmhost"},
        {"root's and the account's own in group root",
         true,
         {"root"},
         false,
         "sudo chown -R me: /home/me/.local/share/qmhost"},
        {"the account's own in group root alone", false, {"root"}, false, "chown -R me: /home/me/.local/share/qmhost"},
        {"root's beside a colleague's",
         true,
         {},
         true,
         "sudo find /home/me/.local/share/qmhost -mindepth 1 -user root -exec chown -h me: {} +"},
        {"root's and the account's own in group root beside a colleague's",
         true,
         {"root"},
         true,
         "sudo find /home/me/.local/share/qmhost -mindepth 1 \\( -user root -o -user me -group root \\) -exec chown "
         "-h me: {} +"},
        {"the account's own in two groups beside a colleague's",
         false,
         {"root", "staff"},
         true,
         "find /home/me/.local/share/qmhost -mindepth 1 -user me \\( -group root -o -group staff \\) -exec chown -h "
         "me: {} +"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        mend.roots = c.roots;
        mend.foreignGroups = c.groups;
        mend.others = c.others;
        EXPECT_EQ(Win32::StrayMendCommand(mend), c.command);
    }
    // The data folder itself among them: the find takes it too.
    mend.roots = true;
    // The last case of the table left the groups root and staff in mend; they must go, or the find
    // would ask for them too.
    mend.foreignGroups.clear();
    mend.others = true;
    // The find starts at the folder itself, and "-mindepth 1" is what leaves it out. With the
    // folder among the things to mend, that option has to disappear from the command.
    mend.topIncluded = true;
    EXPECT_EQ(Win32::StrayMendCommand(mend),
              "sudo find /home/me/.local/share/qmhost -user root -exec chown -h me: {} +");
    mend.topIncluded = false;
    // An old machine's account's things, as sudo cp -a keeps them, go with root's: all at once where no
    // colleague has anything there, else by their owner.
    mend.foreignOwners = {"1001"};
    // roots is still true here, and a numbered owner beside it changes nothing in "chown -R",
    // which takes all owners alike. Below, with roots off and others on, the owner 1001 is
    // searched for by name, and sudo stays, as the things are not the account's.
    mend.others = false;
    EXPECT_EQ(Win32::StrayMendCommand(mend), "sudo chown -R me: /home/me/.local/share/qmhost");
    mend.roots = false;
    mend.others = true;
    EXPECT_EQ(Win32::StrayMendCommand(mend),
              "sudo find /home/me/.local/share/qmhost -mindepth 1 -user 1001 -exec chown -h me: {} +");
    mend.foreignOwners.clear();
    // In a group's shared folder root's things keep their owner and get the group's rights, the data
    // folder's top and a colleague's things as they are; the account's own in group root get the group.
    mend.roots = true;
    // sharedGroup switches the command from handing over to sharing: root's things get the group
    // and its rights by "chgrp" and "chmod", not a new owner. newGroup names the group for the
    // account's own things, which are still mended with "chown".
    mend.sharedGroup = "team";
    mend.account.newGroup = "team";
    // Links are left out by "! -type l", because chgrp and chmod would act on what a link points
    // to. The capital X gives the right to search folders, but the right to run only to files that
    // someone may run already.
    const std::string share = "sudo find /srv/ks6 -user root ! -type l -exec chgrp team {} + -exec chmod g+rwX {} +";
    mend.folder = "/srv/ks6";
    EXPECT_EQ(Win32::StrayMendCommand(mend), share);
    // The same command is expected with and without things of others: in a shared folder there is
    // no short form with "chown -R", since that would take root's things from their owner.
    mend.others = false;
    EXPECT_EQ(Win32::StrayMendCommand(mend), share);
    // The account's own things in the group root need a second command, joined by "&&". It runs
    // without sudo and with "-mindepth 1", while the first one has no such limit and so takes in
    // the folder itself.
    mend.foreignGroups = {"root"};
    EXPECT_EQ(Win32::StrayMendCommand(mend),
              share + " && find /srv/ks6 -mindepth 1 -user me -group root -exec chown -h me:team {} +");
    mend.foreignGroups.clear();
    // Two owners are joined by "-o" within brackets. In find, tests written side by side bind
    // tighter than "-o", so without the brackets the link test and both actions would belong to
    // the owner 1001 alone.
    mend.foreignOwners = {"1001"};
    EXPECT_EQ(Win32::StrayMendCommand(mend),
              "sudo find /srv/ks6 \\( -user root -o -user 1001 \\) ! -type l -exec "
              "chgrp team {} + -exec chmod g+rwX {} +");
    mend.foreignOwners.clear();
    // Takes the shared folder's settings back, so that the commands in the table of words are
    // again those of a private data folder.
    mend.sharedGroup.clear();
    mend.account.newGroup.clear();
    mend.folder = "/home/me/.local/share/qmhost";
    // The words around it: all of them, one folder, one file; the account's group or the folder's.
    mend.roots = true;
    mend.others = false;
    const std::string command = "sudo chown -R me: /home/me/.local/share/qmhost";
    // count and oneFolder choose the words only, not the command. English says "it" for one folder
    // and one file, German needs "ihn" for the folder and "sie" for the file. These texts have
    // neither a blank before them nor a full stop at the end.
    const struct {
        const char* label;
        std::size_t count;
        bool oneFolder;
        const char* newGroup;
        std::string english, german;
    } words[] = {
        {"all of them", 3, false, "", "Give them all to this account and its group with \"" + command + "\"",
         "Übergeben Sie sie alle mit „" + command + "“ diesem Konto und seiner Gruppe"},
        {"one folder", 1, true, "", "Give it to this account and its group with \"" + command + "\"",
         "Übergeben Sie ihn mit „" + command + "“ diesem Konto und seiner Gruppe"},
        {"one file", 1, false, "", "Give it to this account and its group with \"" + command + "\"",
         "Übergeben Sie sie mit „" + command + "“ diesem Konto und seiner Gruppe"},
        {"all of them, in a folder of the group team", 3, false, "team",
         "Give them all to this account and the group team with \"sudo chown -R me:team "
         "/home/me/.local/share/qmhost\"",
         "Übergeben Sie sie alle mit „sudo chown -R me:team /home/me/.local/share/qmhost“ diesem Konto und der "
         "Gruppe team"},
    };
    for (const auto& c : words) {
        SCOPED_TRACE(c.label);
        mend.count = c.count;
        mend.oneFolder = c.oneFolder;
        // sharedGroup is empty by now, so the new group shows up just in the owner part of the
        // command, "me:team", and in the words about the group.
        mend.account.newGroup = c.newGroup;
        {
            const UiLanguageGuard language(TUiLanguage::English);
            EXPECT_EQ(Win32::StrayMendAdvice(mend), c.english);
        }
        const UiLanguageGuard language(TUiLanguage::German);
        EXPECT_EQ(Win32::StrayMendAdvice(mend), c.german);
    }
}

// The look finds what the account lacks on its own file and folder, whose they are, and takes no link.
TEST(Advice, TheLookFindsWhatTheAccountLacksOnItsOwn) {
    ks6test::CPermissionsHold permissions;
    // The test rests on mode bits that really shut the account out. Where they do not bind it, as
    // is usual for root, there would be nothing lacked to find.
    if (!permissions.Holds()) GTEST_SKIP() << "file permissions do not hold for this account here";
    ks6test::TempFolder folder("ks6-advice-");
    const fs::path file = folder.Path() / "settings.ini", shut = folder.Path() / "shut", link = folder.Path() / "link";
    // The text is written while the file still has its first rights; the temporary stream is
    // closed at the end of this statement, before the mode 0444 is set.
    std::ofstream(file) << "[x]\n";
    fs::create_directory(shut);
    fs::create_symlink(file, link);
    fs::permissions(file, fs::perms(0444));
    fs::permissions(shut, fs::perms(0));
    CAccessLook look;
    // Asked for "rw" on a file of mode 0444, the look reports only the difference, "w". The same
    // look is filled again by the next call, so the checks of the file have to stand before it.
    ASSERT_TRUE(Win32::LookAt(file.string(), "rw", look));
    EXPECT_EQ(look.thing, EThing::File);
    EXPECT_TRUE(look.own);
    EXPECT_EQ(look.lacked, "w");
    EXPECT_EQ(look.ownerLacks, "w");
    // The name expected is that of the effective user, whose rights the system checks when a file
    // is opened.
    EXPECT_EQ(look.account, Win32::UserName(::geteuid()));
    EXPECT_NE(Win32::Advice(look).find("chmod u+w " + file.string()), std::string::npos) << Win32::Advice(look);
    ASSERT_TRUE(Win32::LookAt(shut.string(), "rwx", look));
    EXPECT_EQ(look.thing, EThing::Folder);
    EXPECT_EQ(look.lacked, "rwx");
    // The link points to the very file that gave a full look above, so the false comes from its
    // being a link, not from its target.
    EXPECT_FALSE(Win32::LookAt(link.string(), "rw", look));
    // A folder of mode 000 cannot be listed even by its owner, and a recursive removal has to list
    // it.
    fs::permissions(shut, fs::perms::owner_all);
}

// A file that keeps the account from nothing, refused as its folder may not be written in, gets the
// folder's advice, not the file's: the account's own file in a group it is not in is no cause there, and
// its "chown" would mend nothing. Where a new file could not keep its owner and group, the file's own.
TEST(Advice, ARefusalThatTheFileDoesNotCauseNamesTheFolder) {
    ks6test::TempFolder folder("ks6-advice-");
    const fs::path file = folder.Path() / "ks6addin.ini";
    std::ofstream(file) << "[x]\n";
    constexpr gid_t kNotMine = 4343;
    // chown is tried only if the account is not in the group, and it is part of the setup: where
    // it fails, the file would not have the foreign group that both halves of the test need. An
    // ordinary account may not give a file to such a group.
    if (Win32::InGroup(kNotMine) || ::chown(file.c_str(), ::geteuid(), kNotMine) != 0)
        GTEST_SKIP() << "this account cannot give its file a group it is not in";
    const UiLanguageGuard language(TUiLanguage::English);
    const std::string native = file.string(), within = folder.Native();
    // Owner and group in the expected command come from the same helpers for whatever account runs
    // the test, so this pins the sentence and the choice of the file's own advice, not how the
    // group is worked out.
    EXPECT_EQ(Win32::OwnerNote(native, ERROR_OWNER_NOT_KEPT, "w", within).ToUtf8(),
              " The file is this account's, but in the group " + Win32::GroupName(kNotMine) +
                  ", which this account is not in: give it this account's group with \"chown " +
                  Win32::OwnerAndGroup(Win32::AccountFor(within)) + " " + native + "\".");
    ks6test::CPermissionsHold permissions;
    if (!permissions.Holds()) GTEST_SKIP() << "file permissions do not hold for this account here";
    const fs::path aside = folder.Path() / "aside";
    // The aside folder has to be made before its parent loses the right to write below.
    fs::create_directory(aside);
    // Declared after the temporary folder, it is destroyed before it, also when a check leaves the
    // test early. It gives back the rights that a removal needs and unsets the aside folder, which
    // would otherwise still be in force for later tests.
    struct Restore {
        fs::path folder, aside;
        ~Restore() {
            fs::permissions(aside, fs::perms::owner_all);
            fs::permissions(folder, fs::perms::owner_all);
            Win32::SetAsideFolder(-1, {}, {});
        }
    } restore{folder.Path(), aside};
    // Mode 0555 still lets the account list and enter the folder, but nothing can be made in it.
    // The file inside keeps its rights and its foreign group.
    fs::permissions(folder.Path(), fs::perms(0555));
    const std::string folderNote = " This account may not make anything in the folder " + within +
                                   ". The folder is this account's: give the account its rights to it back with "
                                   "\"chmod u+w " +
                                   within + "\".";
    // The same file and the same access as in the first check, and only the error differs: for
    // ERROR_ACCESS_DENIED the foreign group goes unmentioned and the command is for the folder.
    EXPECT_EQ(Win32::OwnerNote(native, ERROR_ACCESS_DENIED, "w", within).ToUtf8(), folderNote);
    // The aside folder that keeps the old bytes of a save in place: the folder alone where it lets the
    // account in; where it refuses too, both, with the aside folder's advice.
    const int held = ::open(within.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The aside folder is given by its name below the held folder and by its full path, which is
    // how the last notes name it. It still has its first rights here, so the next note is
    // unchanged.
    Win32::SetAsideFolder(held, "aside", aside.string());
    ::close(held);
    EXPECT_EQ(Win32::OwnerNote(native, ERROR_ACCESS_DENIED, "w", within).ToUtf8(), folderNote);
    // Mode 0500 takes away only the right to write, so now neither folder lets the account make
    // anything. The note names both, but its one command, "chmod u+w", is for the aside folder
    // alone.
    fs::permissions(aside, fs::perms(0500));
    EXPECT_EQ(Win32::OwnerNote(native, ERROR_ACCESS_DENIED, "w", within).ToUtf8(),
              " This account may not make anything in the folder " + within + ", nor in the folder " + aside.string() +
                  ", which otherwise keeps the file's earlier content until the new content is saved. The folder is "
                  "this account's: give the account its rights to it back with \"chmod u+w " +
                  aside.string() + "\".");
    // This guard is made while the English one is still in force and is destroyed before it, in
    // the reverse order of their making.
    const UiLanguageGuard german(TUiLanguage::German);
    EXPECT_EQ(Win32::OwnerNote(native, ERROR_ACCESS_DENIED, "w", within).ToUtf8(),
              " Dieses Konto darf weder im Ordner " + within + " etwas anlegen noch im Ordner " + aside.string() +
                  ", in dem sonst die bisherige Fassung der Datei aufbewahrt wird, bis die neue gespeichert ist. Der "
                  "Ordner gehört diesem Konto: Geben Sie dem Konto mit „chmod u+w " +
                  aside.string() + "“ seine Rechte daran zurück.");
}

// Root is refused in a group's shared folder with how to run instead, and in another account's folder as
// before; a folder of root's own, or no folder, is no refusal.
TEST(Advice, RootIsToldHowToRunInAGroupsFolder) {
    const UiLanguageGuard language(TUiLanguage::English);
    const std::string home = "/srv/ks6-not-there";
    // Owner, group and mode are passed in, so the folder need not exist. This is the full pattern
    // of a shared folder: owned by root, in a group other than root's, open to that group's
    // writing, and setgid, so that new files take the folder's group.
    Win32::COwned shared{home, 0, 4711, unsigned(S_IFDIR | S_ISGID | 0775)};
    const std::string line = Win32::RootRunRefusal(home, shared);
    EXPECT_TRUE(line.starts_with("the data folder " + home + " is a folder that the group " + Win32::GroupName(4711) +
                                 " shares, and qmhost runs as root"))
        << line;
    // The way out must be to run as another account with "sudo -u"; which account follows is left
    // open. The check after it makes sure that no change of owner is offered for a folder that a
    // group shares.
    EXPECT_NE(line.find("\"sudo -u "), std::string::npos) << line;
    EXPECT_EQ(line.find("chown"), std::string::npos) << line;
    Win32::COwned roots{home, 0, 0, unsigned(S_IFDIR | 0755)};
    EXPECT_EQ(Win32::RootRunRefusal(home, roots), "");
    // Differs from the shared folder above by the setgid bit alone, so the empty answer is due to
    // that bit.
    Win32::COwned rootsGroupWritable{home, 0, 4711, unsigned(S_IFDIR | 0775)};
    EXPECT_EQ(Win32::RootRunRefusal(home, rootsGroupWritable), "") << "not setgid: no group's shared folder";
    // Has the setgid bit and the group's rights but is a regular file, so it counts as no folder
    // and is not refused.
    Win32::COwned file{home, 0, 4711, unsigned(S_IFREG | S_ISGID | 0775)};
    EXPECT_EQ(Win32::RootRunRefusal(home, file), "");
    // Another owner is enough for a refusal, with no setgid bit or group right needed. If 4242 has
    // no entry in the password database, UserName gives the number itself, and the expected text
    // follows suit.
    Win32::COwned anothers{home, 4242, 4242, unsigned(S_IFDIR | 0755)};
    const std::string refused = Win32::RootRunRefusal(home, anothers);
    EXPECT_TRUE(refused.starts_with("the data folder " + home + " belongs to the account " + Win32::UserName(4242)))
        << refused;
    EXPECT_NE(refused.find("\"sudo -u "), std::string::npos) << refused;
}

// A file of the installation that keeps the account from reading it is everybody's to read: the advice
// lets every account read it, never gives it to one.
TEST(Advice, AnInstallationFileKeptFromTheAccountIsLetReadByAll) {
    ks6test::CPermissionsHold permissions;
    if (!permissions.Holds() || ::geteuid() == 0) GTEST_SKIP() << "file permissions do not hold for this account here";
    // The test needs a file that is there and that this account cannot read. An account with read
    // access to it, by its group for instance, skips the test.
    if (::access("/etc/shadow", F_OK) != 0 || ::access("/etc/shadow", R_OK) == 0)
        GTEST_SKIP() << "no file of root's that this account may not read";
    const UiLanguageGuard language(TUiLanguage::English);
    // The error is handed in, not brought about by opening the file, so the note depends on the
    // path, its rights and this code.
    const std::string note = Win32::InstalledFileNote("/etc/shadow", ERROR_ACCESS_DENIED).ToUtf8();
    // The quotation marks are part of the search, so the command must be exactly this one, with
    // nothing joined before or after it.
    EXPECT_NE(note.find("\"sudo chmod a+r /etc/shadow\""), std::string::npos) << note;
    EXPECT_EQ(note.find("chown"), std::string::npos) << note;
}

}  // namespace
