#include "platform/vcl/TerminalFrontEnd.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ImportFacts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace Vcl {

namespace {

// The front end's own words, in the user's language as the system's dialogs are.
enum class Say {
    Default,
    Disabled,
    CheckList,
    List,
    Choice,
    Text,
    Tree,
    Pages,
    Tick,
    Pick,
    ClickItem,
    ShowPage,
    Replace,
    BarePress,
    BareTick,
    BareUntick,
    BareEmpty,
    BareClick,
    BareNothing,
    Image,
    ImageHelp,
    Progress,
    Menu,
    Unknown,
    BoxHint,
    Closed,
    InputEnded,
    UnreadableAnswers,
    NoAnswer,
    Opened,
    NotOpened,
    NotOpenedLink,
    NotFound,
    CancelHow,
    CancelHint,
    NoEscape,
    Marked,
};

const char* Words(Say what) {
    struct Entry {
        Say what;
        const char* english;
        const char* german;
    };
    // clang-format off
    static constexpr Entry entries[] = {
        {Say::Default, " (default)", " (Standard)"},
        {Say::Disabled, " (disabled)", " (gesperrt)"},
        {Say::CheckList, "list", "Liste"},
        {Say::List, "list", "Liste"},
        {Say::Choice, "choice", "Auswahl"},
        {Say::Text, "text", "Text"},
        {Say::Tree, "tree", "Baum"},
        {Say::Pages, "pages", "Seiten"},
        // What a control's number and an entry's number after it do: {n} the control, {k} the entry.
        {Say::Tick, "\"{n} {k}\" ticks or unticks entry {k}", "„{n} {k}“ hakt Eintrag {k} an oder ab"},
        {Say::Pick, "\"{n} {k}\" picks entry {k}", "„{n} {k}“ wählt Eintrag {k}"},
        {Say::ClickItem, "\"{n} {k}\" clicks entry {k}, \"{n} {k} r\" right-clicks it",
         "„{n} {k}“ klickt Eintrag {k} an, „{n} {k} r“ klickt ihn mit der rechten Maustaste an"},
        {Say::ShowPage, "\"{n} {k}\" shows page {k}", "„{n} {k}“ zeigt Seite {k}"},
        {Say::Replace, "\"{n} new text\" replaces it", "„{n} neuer Text“ ersetzt ihn"},
        // A control's number typed alone, {b}, where an entry shown has that number too: what it would do to
        // the control ({c} its caption, a check box's, a text field's text or a picture's as shown), then
        // {entries}, what the number does after each control with such an entry.
        {Say::BarePress, "? \"{b}\" alone would press [{c}]. {entries}. Type \"{b}\" again to press [{c}].",
         "? „{b}“ allein würde [{c}] drücken. {entries}. Geben Sie „{b}“ noch einmal ein, um [{c}] zu drücken."},
        {Say::BareTick, "? \"{b}\" alone would tick \"{c}\". {entries}. Type \"{b}\" again to tick it.",
         "? „{b}“ allein würde bei „{c}“ einen Haken setzen. {entries}. Geben Sie „{b}“ noch einmal ein, um den Haken zu setzen."},
        {Say::BareUntick, "? \"{b}\" alone would untick \"{c}\". {entries}. Type \"{b}\" again to untick it.",
         "? „{b}“ allein würde den Haken bei „{c}“ entfernen. {entries}. Geben Sie „{b}“ noch einmal ein, um den Haken zu entfernen."},
        {Say::BareEmpty, "? \"{b}\" alone would delete the text \"{c}\". {entries}. Type \"{b}\" again to delete it.",
         "? „{b}“ allein würde den Text „{c}“ löschen. {entries}. Geben Sie „{b}“ noch einmal ein, um den Text zu löschen."},
        {Say::BareClick, "? \"{b}\" alone would click [{c}]. {entries}. Type \"{b}\" again to click it.",
         "? „{b}“ allein würde [{c}] anklicken. {entries}. Geben Sie „{b}“ noch einmal ein, um es anzuklicken."},
        // A control that takes an entry, or an empty text: its number alone changes nothing.
        {Say::BareNothing, "? \"{b}\" alone changes nothing. {entries}.", "? „{b}“ allein ändert nichts. {entries}."},
        {Say::Image, "picture", "Bild"},
        {Say::ImageHelp, "(number clicks a picture, \"r\" after it: right click, \"r ctrl\", \"r shift\": with the key held)",
         "(Nummer klickt ein Bild an, „r“ dahinter: Rechtsklick, „r strg“, „r umschalt“: mit gedrückter Taste)"},
        {Say::Progress, "progress ", "Fortschritt "},
        {Say::Menu, "menu (Enter: close):", "Menü (Eingabetaste: schließen):"},
        {Say::Unknown, "? Type the number of a control and, if it takes one, a choice or text after it; \"k\" and a key's name press that key (\"k F10\"); \"x\" closes the window.",
         "? Geben Sie die Nummer eines Elements ein und dahinter, wenn nötig, die Auswahl oder den Text; mit „k“ und dem Namen einer Taste drücken Sie diese Taste („k F10“); „x“ schließt das Fenster."},
        {Say::BoxHint, "? Type the number or the first letter of a button; Enter alone presses the default button.",
         "? Geben Sie die Nummer oder den ersten Buchstaben einer Schaltfläche ein; die Eingabetaste allein drückt die Standardschaltfläche."},
        {Say::Closed, "closed", "geschlossen"},
        {Say::InputEnded, "input ended: ", "keine Eingabe mehr: "},
        // {f}: the form of the answers, UTF-16 or UTF-32.
        {Say::UnreadableAnswers, "? The answers are saved in {f}, so they cannot be read. Save them in UTF-8 or ANSI (code page 1252) and start qmhost again with them. Nothing more is read from the input.",
         "? Die Antworten sind in {f} gespeichert und lassen sich deshalb nicht lesen. Speichern Sie sie in UTF-8 oder ANSI (Codepage 1252), und starten Sie qmhost erneut mit ihnen. Von der Eingabe wird nichts mehr gelesen."},
        {Say::NoAnswer, "no answer", "keine Antwort"},
        {Say::Opened, "opened: ", "geöffnet: "},
        {Say::NotOpened, "nothing to open it with (xdg-open); the file: ",
         "kein Programm zum Öffnen (xdg-open); die Datei: "},
        {Say::NotOpenedLink, "nothing to open it with (xdg-open); the address: ",
         "kein Programm zum Öffnen (xdg-open); die Adresse: "},
        {Say::NotFound, "not found: ", "nicht gefunden: "},
        {Say::CancelHow, " (1 or \"k Esc\": cancel)", " (1 oder „k Esc“: abbrechen)"},
        {Say::CancelHint, "? While this window shows, only 1 or \"k Esc\" is taken: it presses the button.",
         "? Solange dieses Fenster steht, gilt nur 1 oder „k Esc“: das drückt die Schaltfläche."},
        {Say::NoEscape, "? Escape presses no button on this window; \"x\" closes it.",
         "? Escape drückt in diesem Fenster keine Schaltfläche; „x“ schließt es."},
        {Say::Marked, "   <- marked", "   <- markiert"},
    };
    // clang-format on
    for (const Entry& e : entries)
        if (e.what == what) return UiLanguage == TUiLanguage::German ? e.german : e.english;
    return "";
}

std::string Plain(const UnicodeString& caption) { return StripAccelerators(caption).ToUtf8(); }

std::string Indent(int depth) { return std::string(std::size_t(depth) * 2, ' '); }

std::string ButtonText(int id) { return UnicodeString(MessageBoxButtonText(id)).ToUtf8(); }

void PrintItems(std::ostream& out, const TStrings& items, int depth, int selected,
                const std::function<bool(int)>& ticked = nullptr) {
    for (int i = 0; i < items.Count(); ++i) {
        out << Indent(depth + 1) << (i + 1) << ". ";
        if (ticked) out << (ticked(i) ? "[x] " : "[ ] ");
        out << (i == selected ? "(*) " : "") << OneLine(items[i].ToUtf8()) << "\n";
    }
}

// Blanks typed around an answer mean nothing where it holds no text of its own.
constexpr char kBlanks[] = " \t";

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

int ParseIndex(const std::string& text) {
    const std::string number = Trimmed(text);
    try {
        std::size_t used = 0;
        const int value = std::stoi(number, &used);
        return used == number.size() ? value : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

// The text with each "{name}" in it replaced by its value.
std::string Filled(std::string text, std::initializer_list<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values) {
        const std::string key = "{" + name + "}";
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

// A control's entries as the screen numbers them: what an entry's number after the control's number
// does, and how many there are; Say::Default and none for a control without entries.
struct CEntries {
    Say action;
    int count;
};
CEntries EntriesOf(const TControl& c) {
    if (const auto* list = dynamic_cast<const TListBox*>(&c))
        return {dynamic_cast<const TCheckListBox*>(&c) ? Say::Tick : Say::Pick, list->Items.Count()};
    if (const auto* group = dynamic_cast<const TRadioGroup*>(&c)) return {Say::Pick, group->Items.Count()};
    if (const auto* combo = dynamic_cast<const TComboBox*>(&c)) return {Say::Pick, combo->Items.Count()};
    if (const auto* tree = dynamic_cast<const TTreeView*>(&c)) return {Say::ClickItem, tree->Items.Count()};
    if (const auto* pages = dynamic_cast<const TPageControl*>(&c)) return {Say::ShowPage, pages->PageCount()};
    return {Say::Default, 0};
}

// The answer that works on an entry of the control numbered so: "„4 1“ hakt Eintrag 1 an oder ab".
std::string EntryAnswer(const TControl& c, std::size_t number, int entry) {
    return Filled(Words(EntriesOf(c).action), {{"n", std::to_string(number)}, {"k", std::to_string(entry)}});
}

// A control's label: its kind or title, then the answer that works on its first entry.
std::string EntryLabel(std::string title, const TControl& c, std::size_t number) {
    if (title.ends_with(':')) title.pop_back();
    return title + ", " + EntryAnswer(c, number, 1) + ":";
}

// A picture the user can click: it answers clicks or mouse buttons.
bool Clickable(const TControl& c) { return dynamic_cast<const TImage*>(&c) && (c.OnClick || c.OnMouseDown); }

// A picture as the screen shows it: "Bild", with its hint after a colon where it has one.
std::string PictureText(const TControl& c) {
    return std::string(Words(Say::Image)) + (c.Hint.IsEmpty() ? "" : ": ") + Plain(c.Hint);
}

// A text that a number alone replaces with nothing: a text field's, or a choice's with an edit field.
bool HoldsText(const TControl& c, std::string& text) {
    const auto* combo = dynamic_cast<const TComboBox*>(&c);
    if (!dynamic_cast<const TEdit*>(&c) && !(combo && (combo->Style == csDropDown || combo->Style == csSimple)))
        return false;
    text = c.Text().ToUtf8();
    return true;
}

// A number typed alone where a list, a tree or a row of pages shown has an entry of that number too:
// the user may mean that entry. The hint: what the number alone would do to the control it numbers,
// what it does after each control with such an entry ("„4 2“ hakt Eintrag 2 an oder ab"), and, where
// it changes the control (changes), that typing it again does so; a number that no enabled control
// has changes nothing, and its hint names only the entries. No hint for any other answer.
struct CBareNumber {
    const TControl* control = nullptr;
    std::string hint;
    bool changes = false;
};
CBareNumber BareNumber(const std::string& typed, const std::vector<TControl*>& numbered) {
    const int n = ParseIndex(typed);
    if (n < 1 || typed.find_first_not_of("0123456789") != std::string::npos) return {};
    std::string entries;
    for (std::size_t i = 0; i < numbered.size(); ++i)
        if (EntriesOf(*numbered[i]).count >= n)
            entries += (entries.empty() ? "" : ". ") + EntryAnswer(*numbered[i], i + 1, n);
    if (entries.empty()) return {};
    const TControl* numberedSo = n <= int(numbered.size()) ? numbered[std::size_t(n - 1)] : nullptr;
    if (!numberedSo || !numberedSo->Enabled())
        return {numberedSo, Filled(Words(Say::BareNothing), {{"b", std::to_string(n)}, {"entries", entries}})};
    const TControl& c = *numberedSo;
    // As Act takes a number without an entry or text after it.
    Say says = Say::BareNothing;
    std::string caption, text;
    if (dynamic_cast<const TButton*>(&c)) {
        says = Say::BarePress;
        caption = Plain(c.Caption());
    } else if (const auto* box = dynamic_cast<const TCheckBox*>(&c)) {
        says = box->Checked() ? Say::BareUntick : Say::BareTick;
        // Quoted in a sentence, without the full stop that ends it.
        caption = Plain(c.Caption());
        if (caption.ends_with('.')) caption.pop_back();
    } else if (HoldsText(c, text) && !text.empty()) {
        says = Say::BareEmpty;
        caption = text;
    } else if (Clickable(c)) {
        says = Say::BareClick;
        caption = PictureText(c);
    }
    return {&c, Filled(Words(says), {{"b", std::to_string(n)}, {"c", caption}, {"entries", entries}}),
            says != Say::BareNothing};
}

// A text's lines, each of its line breaks (CR LF, LF or CR) ending one.
std::vector<std::string> LinesOf(const UnicodeString& text) {
    std::vector<std::string> lines(1);
    const std::string utf8 = text.ToUtf8();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '\r' && utf8[i] != '\n') {
            lines.back() += utf8[i];
            continue;
        }
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        lines.emplace_back();
    }
    return lines;
}

// A tree item's picture as text: a check box picture shows its state, any other nothing.
std::string CheckMark(const TBitmap* image) {
    if (!image) return {};
    const UnicodeString name = image->ResourceName.UpperCase();
    return name == u"CHECKED" ? "[x] " : name == u"UNCHECKED" ? "[ ] " : "";
}

// The keys "k" presses, by name: F1 to F12, Enter and Escape (German names too); 0 for none.
WORD KeyCode(const std::string& name) {
    std::string key;
    for (unsigned char c : Trimmed(name)) key += char(std::tolower(c));
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
        const int n = ParseIndex(key.substr(1));
        if (n >= 1 && n <= 12) return WORD(111 + n);  // VK_F1 is 112
    }
    if (key == "enter" || key == "return" || key == "eingabe") return 13;
    if (key == "esc" || key == "escape") return 27;
    return 0;
}

// The default button as the form shows it, with its number: visible, enabled or not.
TButton* ShownDefaultButton(TWinControl& root) {
    for (int i = 0; i < root.ControlCount(); ++i) {
        TControl* c = root.Controls(i);
        if (!c->Visible()) continue;
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Default) return b;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TButton* b = ShownDefaultButton(*w)) return b;
    }
    return nullptr;
}

// What the window's close box does on the terminal.
bool IsCloseCommand(const std::string& line) {
    const std::string answer = Trimmed(line);
    return answer == "x" || answer == "X";
}

// A click as the mouse makes it, in the middle of the control.
void Press(TControl& c, TMouseButton button, TShiftState keys) {
    const TShiftState shift = keys | (button == mbRight ? ssRight : ssLeft);
    const int x = c.Width() / 2, y = c.Height() / 2;
    if (c.OnMouseDown) c.OnMouseDown(&c, button, shift, x, y);
    if (button == mbLeft) c.Click();
    if (c.OnMouseUp) c.OnMouseUp(&c, button, shift, x, y);
}

// "r", "r ctrl", "r shift" (or the German key names) after a picture's number.
bool ParseClick(const std::string& how, TMouseButton& button, TShiftState& keys) {
    button = mbLeft;
    keys = 0;
    if (how.empty()) return true;
    if (how[0] != 'r' || (how.size() > 1 && how[1] != ' ')) return false;
    button = mbRight;
    const std::string key = how.size() > 2 ? how.substr(2) : std::string();
    if (key == "ctrl" || key == "strg")
        keys = ssCtrl;
    else if (key == "shift" || key == "umschalt")
        keys = ssShift;
    else if (!key.empty())
        return false;
    return true;
}

// A text without a letter or digit ("...", the design's placeholder) says nothing.
bool SaysNothing(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c >= 0x80; });
}

// A number that counts along with the bar: shown on the bar's line, not as a line of its own.
bool IsCount(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A label that starts under a window of its parent is hidden by it: a graphic control is
// always drawn beneath its parent's windows.
bool Covered(const TControl& label) {
    const TWinControl* parent = label.Parent();
    for (int i = 0; parent && i < parent->ControlCount(); ++i) {
        const TControl* other = parent->Controls(i);
        if (other == &label || !other->Visible() || !dynamic_cast<const TWinControl*>(other)) continue;
        const TRect o = other->BoundsRect();
        if (label.Left() >= o.Left && label.Left() < o.Right && label.Top() >= o.Top && label.Top() < o.Bottom)
            return true;
    }
    return false;
}

// The labels a progress window shows and its cancel button, in the order of its controls, and
// its bar.
void CollectProgress(const TWinControl& parent, std::vector<const TControl*>& labels, const TProgressBar*& bar) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
        const TControl* c = parent.Controls(i);
        if (!c->Visible()) continue;
        if (const auto* label = dynamic_cast<const TLabel*>(c)) {
            if (!Covered(*label)) labels.push_back(label);
        } else if (const auto* button = dynamic_cast<const TButton*>(c)) {
            if (button->Cancel && button->Enabled()) labels.push_back(button);
        } else if (const auto* progress = dynamic_cast<const TProgressBar*>(c)) {
            if (!bar) bar = progress;
        } else if (const auto* container = dynamic_cast<const TWinControl*>(c)) {
            CollectProgress(*container, labels, bar);
        }
    }
}

// Whether a counter shows less than before: a new phase counts from 0 again.
bool CountedDown(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    for (std::size_t i = 0; i < before.size() && i < now.size(); ++i) {
        // Digits alone: the shorter number is the smaller one.
        if (now[i].size() != before[i].size() ? now[i].size() < before[i].size() : now[i] < before[i]) return true;
    }
    return false;
}

// The bar at the position shown, and the counts of the window's labels after it.
std::string BarLine(const TProgressBar& bar, int position, const std::vector<std::string>& counts) {
    constexpr int width = 40;
    const int span = bar.Max() - bar.Min();
    const int filled = span > 0 ? int((long long)(position - bar.Min()) * width / span) : 0;
    std::string line = "[";
    line.append(std::size_t(filled), '#');
    line.append(std::size_t(width - filled), '-');
    line += "] ";
    line += std::to_string(position);
    line += '/';
    line += std::to_string(bar.Max());
    for (const std::string& count : counts) line += "  " + count;
    return line;
}

// At most this many lines a second for a bar when the output is no terminal.
constexpr auto kBarSpacing = std::chrono::milliseconds(250);

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(std::istream& in, std::ostream& out, bool unattended, bool redrawProgress)
    : in_(in), output_(out), unattended_(unattended), redraw_(redrawProgress) {}

void TerminalFrontEnd::UnitBuffer::Release() {
    if (--holds_ == 0) Pass();
}

int TerminalFrontEnd::UnitBuffer::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    pending_ += char(c);
    if (c == '\n' && holds_ == 0) Pass();
    return c;
}

std::streamsize TerminalFrontEnd::UnitBuffer::xsputn(const char* data, std::streamsize count) {
    pending_.append(data, std::size_t(count));
    if (holds_ == 0 && std::memchr(data, '\n', std::size_t(count))) Pass();
    return count;
}

int TerminalFrontEnd::UnitBuffer::sync() {
    Pass();
    return out_ ? 0 : -1;
}

void TerminalFrontEnd::UnitBuffer::Pass() {
    if (pending_.empty()) return;
    out_.write(pending_.data(), std::streamsize(pending_.size()));
    out_.flush();
    pending_.clear();
}

bool TerminalFrontEnd::IsTerminal(int fd) { return isatty(fd) == 1; }

bool TerminalFrontEnd::ReadLine(std::string& line) {
    if (unattended_ || inputEnded_) return false;
    out_.flush();
    EAnswerForm form = EAnswerForm::Text;
    const bool read = ReadAnswerLine(in_, line, &form, [this] { return InputWaiting(); });
    // Typed on a terminal, the answer stands after the prompt already; Enter alone leaves the
    // line to what it does.
    if (read && echo_ && !line.empty())
        out_ << line << "\n";
    else if (!read && promptOpen_)
        out_ << "\n";
    promptOpen_ = false;
    // Answers in a form that is not read are none: no line of them answers anything.
    if (form != EAnswerForm::Text) {
        out_ << UnreadableAnswersLine(form) << "\n";
    }
    // At the end of the input nobody is there to answer: what is open is cancelled.
    if (!read) inputEnded_ = true;
    return read;
}

bool TerminalFrontEnd::InputWaiting() const {
    if (inputFd_ < 0) return in_.rdbuf() && in_.rdbuf()->in_avail() > 0;
    return ByteWaiting(inputFd_);
}

bool TerminalFrontEnd::ByteWaiting(int fd) {
    // Without waiting: any event (a line, the end, a closed descriptor) is for getline to meet.
    pollfd p{fd, POLLIN, 0};
    int rc;
    do rc = ::poll(&p, 1, 0);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

std::string TerminalFrontEnd::UnreadableAnswersLine(EAnswerForm form) {
    return Filled(Words(Say::UnreadableAnswers), {{"f", AnswerFormName(form)}});
}

void TerminalFrontEnd::Prompt() {
    if (unattended_ || inputEnded_) return;
    out_ << "> " << std::flush;
    promptOpen_ = true;
}

int TerminalFrontEnd::RunModal(TForm& form) {
    EndProgressLine();
    ++modalRuns_;
    struct Leave {
        int& runs;
        ~Leave() { --runs; }
    } leave{modalRuns_};
    const TControl* asked = nullptr;  // a control whose number alone was just asked about
    while (form.ModalResult() == mrNone) {
        std::vector<TControl*> numbered;
        Print(form, numbered);
        std::string line;
        const bool read = ReadLine(line);
        // Blanks before the answer go: a line of blanks alone is Enter.
        line.erase(0, line.find_first_not_of(kBlanks));
        if (!read) {
            if (inputEnded_) {
                CancelAtEndOfInput(form);
            } else {
                // Unattended: the default, and a form it leaves open is closed, as nobody answers it.
                TakeDefault(form);
                if (form.ModalResult() == mrNone) CloseWindow(form);
            }
            break;
        }
        // An empty line is Enter: the default button answers, as on the real form. A click that sets
        // no modal result (a question answered No, say) leaves the form open, and it shows again.
        bool done = true;
        // A control's number that an entry shown has too is asked about first; typed again at once,
        // it changes the control. A control that takes an entry gets the hint whenever.
        const CBareNumber bare = BareNumber(Trimmed(line), numbered);
        const TControl* ask = bare.changes ? bare.control : nullptr;
        if (line.empty())
            done = TakeDefault(form);
        else if (IsCloseCommand(line))
            CloseWindow(form);
        else if (line.starts_with("k "))
            done = PressKey(form, line.substr(2));
        else if (!bare.hint.empty() && (!bare.changes || ask != asked))
            out_ << bare.hint << "\n";
        else
            done = Act(line, numbered);
        asked = ask == asked ? nullptr : ask;
        if (!done) out_ << Words(Say::Unknown) << "\n";
        if (Application) Application->ProcessMessages();
    }
    return form.ModalResult() == mrNone ? int(mrCancel) : form.ModalResult();
}

void TerminalFrontEnd::Print(TForm& form, std::vector<TControl*>& numbered) {
    Unit screen(output_);
    out_ << "== " << Plain(form.Caption()) << " ==\n";
    for (int i = 0; i < form.ControlCount(); ++i) PrintControl(*form.Controls(i), 0, numbered);
    if (std::any_of(numbered.begin(), numbered.end(), [](const TControl* c) { return Clickable(*c); }))
        out_ << Words(Say::ImageHelp) << "\n";
    Prompt();
}

void TerminalFrontEnd::PrintControl(TControl& c, int depth, std::vector<TControl*>& numbered) {
    if (!c.Visible()) return;
    auto number = [&]() {
        numbered.push_back(&c);
        // Appended rather than concatenated: GCC 12 at -O2 misreads "<" + text as an overlapping copy.
        std::string text = "<";
        text += std::to_string(numbered.size());
        text += "> ";
        return text;
    };
    // The number and the label of a control with entries.
    auto numberedLabel = [&](const std::string& title) {
        const std::string shown = number();
        return shown + EntryLabel(title, c, numbered.size());
    };
    const std::string pad = Indent(depth);
    if (auto* b = dynamic_cast<TButton*>(&c)) {
        out_ << pad << number() << "[" << Plain(b->Caption()) << "]" << (b->Enabled() ? "" : Words(Say::Disabled))
             << (b->Default ? Words(Say::Default) : "") << "\n";
    } else if (auto* cb = dynamic_cast<TCheckBox*>(&c)) {
        out_ << pad << number() << (cb->Checked() ? "[x] " : "[ ] ") << Plain(cb->Caption()) << "\n";
    } else if (auto* rg = dynamic_cast<TRadioGroup*>(&c)) {
        // A group without a title is a list to pick from.
        out_ << pad << numberedLabel(rg->Caption().IsEmpty() ? Words(Say::List) : Plain(rg->Caption())) << "\n";
        PrintItems(out_, rg->Items, depth, rg->ItemIndex());
    } else if (auto* clb = dynamic_cast<TCheckListBox*>(&c)) {
        out_ << pad << numberedLabel(Words(Say::CheckList)) << "\n";
        PrintItems(out_, clb->Items, depth, clb->ItemIndex(), [clb](int i) { return clb->Checked(i); });
    } else if (auto* lb = dynamic_cast<TListBox*>(&c)) {
        out_ << pad << numberedLabel(Words(Say::List)) << "\n";
        PrintItems(out_, lb->Items, depth, lb->ItemIndex());
    } else if (auto* combo = dynamic_cast<TComboBox*>(&c)) {
        // The entry chosen, then what to type: "<5> Auswahl: Torvane („5 1“ wählt Eintrag 1)".
        const std::string shown = number(), text = OneLine(combo->Text().ToUtf8());
        out_ << pad << shown << Words(Say::Choice) << (text.empty() ? "" : ": " + text) << " ("
             << EntryAnswer(c, numbered.size(), 1) << ")\n";
        PrintItems(out_, combo->Items, depth, combo->ItemIndex());
    } else if (auto* edit = dynamic_cast<TEdit*>(&c)) {
        out_ << pad;
        if (edit->ReadOnly) {
            out_ << Words(Say::Text) << ":";
        } else {
            out_ << number() << Words(Say::Text) << ", "
                 << Filled(Words(Say::Replace), {{"n", std::to_string(numbered.size())}}) << ":";
        }
        out_ << " " << edit->Text().ToUtf8() << "\n";
    } else if (auto* memo = dynamic_cast<TMemo*>(&c)) {
        PrintLines(memo->Lines, pad);
    } else if (auto* rich = dynamic_cast<TRichEdit*>(&c)) {
        PrintLines(rich->Lines, pad);
    } else if (auto* tree = dynamic_cast<TTreeView*>(&c)) {
        out_ << pad << numberedLabel(Words(Say::Tree)) << "\n";
        for (int i = 0; i < tree->Items.Count(); ++i) {
            TTreeNode* node = tree->Items.Item(i);
            out_ << Indent(depth + 1 + node->Level()) << (i + 1) << ". " << (node == tree->Selected() ? "(*) " : "");
            out_ << CheckMark(tree->Images ? tree->Images->Image(node->ImageIndex) : nullptr);
            out_ << OneLine(node->Text.ToUtf8());
            // The add-in's own drawing sets an item apart by its colour.
            tree->DrawItem(node);
            if (tree->Canvas.Font.Color != tree->Font.Color) out_ << Words(Say::Marked);
            out_ << "\n";
        }
    } else if (auto* pages = dynamic_cast<TPageControl*>(&c)) {
        out_ << pad << numberedLabel(Words(Say::Pages));
        for (int i = 0; i < pages->PageCount(); ++i)
            if (pages->Pages(i)->TabVisible)
                out_ << " " << (i + 1) << "." << (pages->Pages(i) == pages->ActivePage() ? "*" : "")
                     << Plain(pages->Pages(i)->Caption());
        out_ << "\n";
        if (TTabSheet* active = pages->ActivePage())
            for (int i = 0; i < active->ControlCount(); ++i) PrintControl(*active->Controls(i), depth + 1, numbered);
    } else if (auto* bar = dynamic_cast<TProgressBar*>(&c)) {
        out_ << pad << Words(Say::Progress) << bar->Position() << " / " << bar->Max() << "\n";
    } else if (Clickable(c)) {
        out_ << pad << number() << "[" << PictureText(c) << "]\n";
    } else if (auto* label = dynamic_cast<TLabel*>(&c)) {
        if (!label->Caption().IsEmpty()) out_ << pad << Plain(label->Caption()) << "\n";
    } else if (auto* container = dynamic_cast<TWinControl*>(&c)) {
        const bool titled = dynamic_cast<TGroupBox*>(&c) && !c.Caption().IsEmpty();
        if (titled) {
            const std::string title = Plain(c.Caption());
            out_ << pad << title << (title.ends_with(':') ? "\n" : ":\n");
        }
        for (int i = 0; i < container->ControlCount(); ++i)
            PrintControl(*container->Controls(i), depth + (titled ? 1 : 0), numbered);
    }
}

bool TerminalFrontEnd::Act(const std::string& line, const std::vector<TControl*>& numbered) {
    const std::size_t space = line.find(' ');
    const int n = ParseIndex(line.substr(0, space));
    if (n < 1 || n > int(numbered.size())) return false;
    TControl& c = *numbered[std::size_t(n - 1)];
    // What follows the blank after the number, as typed (a text field's text may hold blanks);
    // blanks alone there are nothing.
    const bool argument = space != std::string::npos && !Trimmed(line.substr(space)).empty();
    const std::string arg = argument ? line.substr(space + 1) : std::string();
    const int k = ParseIndex(arg) - 1;
    if (!c.Enabled()) return false;
    // A button or a check box takes nothing after its number.
    if ((dynamic_cast<TButton*>(&c) || dynamic_cast<TCheckBox*>(&c)) && argument) return false;
    if (auto* b = dynamic_cast<TButton*>(&c)) {
        b->Click();
    } else if (auto* cb = dynamic_cast<TCheckBox*>(&c)) {
        cb->Click();
    } else if (auto* rg = dynamic_cast<TRadioGroup*>(&c)) {
        if (k < 0 || k >= rg->Items.Count()) return false;
        rg->SetItemIndex(k);
    } else if (auto* clb = dynamic_cast<TCheckListBox*>(&c)) {
        if (k < 0 || k >= clb->Items.Count()) return false;
        clb->ToggleCheck(k);
    } else if (auto* lb = dynamic_cast<TListBox*>(&c)) {
        if (k < 0 || k >= lb->Items.Count()) return false;
        lb->SetItemIndex(k);
        lb->Click();
    } else if (auto* combo = dynamic_cast<TComboBox*>(&c)) {
        if (k >= 0 && k < combo->Items.Count()) {
            combo->Pick(k);
        } else if (combo->Style != csDropDown && combo->Style != csSimple) {
            return false;  // no edit field: only an entry of the list
        } else {
            combo->SetText(UnicodeString::FromUtf8(arg));
            if (combo->OnChange) combo->OnChange(combo);
        }
    } else if (auto* edit = dynamic_cast<TEdit*>(&c)) {
        edit->SetText(UnicodeString::FromUtf8(arg));
    } else if (auto* tree = dynamic_cast<TTreeView*>(&c)) {
        const std::size_t blank = arg.find(' ');
        const int item = ParseIndex(arg.substr(0, blank)) - 1;
        const std::string how = blank == std::string::npos ? std::string() : Trimmed(arg.substr(blank + 1));
        if (item < 0 || item >= tree->Items.Count() || (!how.empty() && how != "r")) return false;
        tree->ClickNode(tree->Items.Item(item), how == "r" ? mbRight : mbLeft);
    } else if (auto* pages = dynamic_cast<TPageControl*>(&c)) {
        if (k < 0 || k >= pages->PageCount()) return false;
        pages->SelectPage(pages->Pages(k));
    } else if (Clickable(c)) {
        TMouseButton button = mbLeft;
        TShiftState keys = 0;
        if (!ParseClick(Trimmed(arg), button, keys)) return false;
        Press(c, button, keys);
    } else {
        return false;
    }
    return true;
}

bool TerminalFrontEnd::PressKey(TForm& form, const std::string& name) {
    const WORD key = KeyCode(name);
    if (!key) return false;
    try {
        form.KeyDown(key, 0);
    } catch (const Sysutils::Exception& e) {
        // What the form's key handler raised is shown, and the form stays open.
        out_ << "! " << e.what() << "\n";
        return true;
    }
    // A form without a cancel button ignores Escape, as the real one does: the user learns how
    // to close it instead.
    constexpr WORD kEscape = 27;
    if (key == kEscape && form.ModalResult() == mrNone && !FindDialogButton(form, &TButton::Cancel))
        out_ << Words(Say::NoEscape) << "\n";
    return true;
}

void TerminalFrontEnd::PrintLines(const TStrings& lines, const std::string& pad) {
    for (int i = 0; i < lines.Count(); ++i)
        for (const std::string& line : LinesOf(lines[i])) out_ << pad << "| " << line << "\n";
}

bool TerminalFrontEnd::TakeDefault(TForm& form) {
    TButton* button = ShownDefaultButton(form);
    // As by its number: a disabled button takes nothing.
    if (button && !button->Enabled()) return false;
    if (!button) button = FindDialogButton(form, &TButton::Cancel);
    if (!button) {
        CloseWindow(form);
        return true;
    }
    out_ << "-> [" << Plain(button->Caption()) << "]\n";
    button->Click();
    return true;
}

void TerminalFrontEnd::CloseWindow(TForm& form) {
    out_ << "-> " << Words(Say::Closed) << "\n";
    form.Close();
}

void TerminalFrontEnd::CancelAtEndOfInput(TForm& form) {
    constexpr WORD kEscape = 27;
    Platform::NoteImportFact(Platform::EImportFact::InputEnded);
    if (TButton* cancel = FindDialogButton(form, &TButton::Cancel))
        out_ << "-> " << Words(Say::InputEnded) << "[" << Plain(cancel->Caption()) << "]\n";
    form.KeyDown(kEscape, 0);
    if (form.ModalResult() == mrNone) {
        out_ << "-> " << Words(Say::InputEnded) << Words(Say::Closed) << "\n";
        form.Close();
    }
}

int TerminalFrontEnd::AnswerMessageBox(const Win32::MessageBoxRequest& request) {
    // The box calls nothing of the add-in's while it asks: held whole, passed at each prompt.
    Unit box(output_);
    EndProgressLine();
    const std::vector<int> buttons = MessageBoxButtons(request.type);
    const int def = DefaultMessageBoxAnswer(request.type);
    out_ << "== " << request.caption.ToUtf8() << " ==\n" << request.text.ToUtf8() << "\n";
    for (std::size_t i = 0; i < buttons.size(); ++i)
        out_ << "<" << (i + 1) << "> [" << ButtonText(buttons[i]) << "]"
             << (buttons[i] == def ? Words(Say::Default) : "") << "\n";
    for (;;) {
        Prompt();
        std::string line;
        const bool read = ReadLine(line);
        line = Trimmed(line);
        if (!read && inputEnded_) {
            // As Escape: the cancel button, or OK on a box that has only OK. A question without
            // either gets no answer (IDCANCEL), which no caller takes for one of its buttons.
            const bool cancel = std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
            const int answer = !cancel && buttons.size() == 1 ? buttons[0] : IDCANCEL;
            if (answer == IDCANCEL) Platform::NoteImportFact(Platform::EImportFact::InputEnded);
            out_ << "-> " << Words(Say::InputEnded);
            if (cancel || answer != IDCANCEL)
                out_ << "[" << ButtonText(answer) << "]";
            else
                out_ << Words(Say::NoAnswer);
            out_ << "\n";
            return answer;
        }
        if (line.empty()) {
            out_ << "-> [" << ButtonText(def) << "]\n";
            return def;
        }
        const int k = ParseIndex(line);
        if (k >= 1 && k <= int(buttons.size())) return buttons[std::size_t(k - 1)];
        // A button's first letter, or its whole caption.
        for (int id : buttons)
            if (CompareText(UnicodeString::FromUtf8(line),
                            UnicodeString::FromUtf8(line.size() == 1 ? ButtonText(id).substr(0, 1) : ButtonText(id))) ==
                0)
                return id;
        out_ << Words(Say::BoxHint) << "\n";
    }
}

void TerminalFrontEnd::ShellRequested(const Win32::ShellRequest& request) {
    EndProgressLine();
    using Win32::ShellOutcome;
    const bool file = request.target.starts_with('/');
    const Say say = request.outcome == ShellOutcome::Opened     ? Say::Opened
                    : request.outcome == ShellOutcome::NotFound ? Say::NotFound
                    : file                                      ? Say::NotOpened
                                                                : Say::NotOpenedLink;
    out_ << "shell: " << Words(say) << request.target << "\n";
}

void TerminalFrontEnd::MenuPopup(Menus::TPopupMenu& menu) {
    const std::vector<TMenuItem*>& items = menu.Items();
    {
        Unit list(output_);
        EndProgressLine();
        out_ << Words(Say::Menu) << "\n";
        for (std::size_t i = 0; i < items.size(); ++i)
            out_ << "  <" << (i + 1) << "> " << (items[i]->Checked ? "[x] " : "") << Plain(items[i]->Caption)
                 << (items[i]->Enabled ? "" : Words(Say::Disabled)) << "\n";
        Prompt();
    }
    std::string line;
    if (!ReadLine(line) || Trimmed(line).empty()) {
        out_ << "-> " << (inputEnded_ ? Words(Say::InputEnded) : "") << Words(Say::Closed) << "\n";
        return;
    }
    const int k = ParseIndex(line);
    if (k >= 1 && k <= int(items.size()) && items[std::size_t(k - 1)]->Enabled)
        items[std::size_t(k - 1)]->Click();
    else
        out_ << "-> " << Words(Say::Closed) << "\n";
}

void TerminalFrontEnd::FormShown(TForm& form) {
    if (form.Modal()) return;
    if (!unattended_ && !inputEnded_ && InputWaiting()) typedAhead_.insert(&form);
    Unit shown(output_);
    EndProgressLine();
    out_ << "== " << Plain(form.Caption()) << " ==\n";
    progressForms_[&form].clear();
    ShowProgress(form);
}

void TerminalFrontEnd::FormHidden(TForm& form) {
    typedAhead_.erase(&form);
    if (progressForms_.erase(&form) == 0) return;
    EndProgressLine();
    barLine_.clear();
    barWritten_.clear();
    barPeak_.clear();
    barEverWritten_ = false;
    barSeenPosition_ = barSeenMax_ = -1;
    barDone_ = false;
    barCounts_.clear();
    barPassing_ = false;
}

void TerminalFrontEnd::ShowProgress(TForm& form) {
    auto shown = progressForms_.find(&form);
    if (shown == progressForms_.end() || showingProgress_) return;
    showingProgress_ = true;
    Unit change(output_);
    std::vector<const TControl*> labels;
    const TProgressBar* bar = nullptr;
    CollectProgress(form, labels, bar);
    std::map<const TControl*, std::string> texts;
    std::vector<std::string> counts;
    for (const TControl* label : labels) {
        // The cancel button is the window's only answer: number 1.
        const std::string text = dynamic_cast<const TButton*>(label)
                                     ? "<1> [" + Plain(label->Caption()) + "]" + Words(Say::CancelHow)
                                     : Plain(label->Caption().Trim());
        if (IsCount(text)) {
            counts.push_back(text);
            continue;
        }
        if (SaysNothing(text)) continue;
        texts[label] = text;
        const auto before = shown->second.find(label);
        if (before != shown->second.end() && before->second == text) continue;
        // A line of its own for each new text, above the bar.
        if (barOpen_) {
            out_ << "\r\x1b[K";
            barOpen_ = false;
        } else {
            EndProgressLine();
        }
        out_ << text << "\n";
        if (redraw_) {
            barWritten_.clear();  // the bar's line was cleared for the text
        } else {
            // The bar's next line waits its spacing: it would show the end of the last step.
            barTime_ = now_();
            barEverWritten_ = true;
        }
    }
    shown->second = std::move(texts);
    if (bar && bar->Showing()) {
        // The add-in sets a bar back to 0 as soon as it is full: that phase is done, not undone,
        // until the bar moves on or a new phase starts its counter again.
        const int position = bar->Position(), max = bar->Max();
        if (position == 0 && barSeenPosition_ == max && barSeenMax_ == max && max > 0)
            barDone_ = true;
        else if (position != 0 || max != barSeenMax_ || CountedDown(barCounts_, counts))
            barDone_ = false;
        barSeenPosition_ = position;
        barSeenMax_ = max;
        const int shown = barDone_ ? max : position;
        const std::string line = BarLine(*bar, shown, counts);
        // A step moves the bar first and then its counter, and a new phase sets its bar before its
        // texts and counter: with a counter, only the counter's change completes a state worth a
        // line of its own.
        const bool counted = counts != barCounts_;
        barCounts_ = counts;
        if (line != barWritten_) DrawBar(line, shown, max, counted || counts.empty());
    }
    out_.flush();
    showingProgress_ = false;
}

void TerminalFrontEnd::ProgressChanged(Comctrls::TProgressBar& bar) {
    TForm* form = GetParentForm(&bar);
    if (!form || form->Modal()) return;
    progressForms_.try_emplace(form);
    ShowProgress(*form);
}

void TerminalFrontEnd::LabelChanged(TControl& label) {
    TForm* form = GetParentForm(&label);
    if (form && progressForms_.count(form)) ShowProgress(*form);
}

void TerminalFrontEnd::DrawBar(const std::string& line, int position, int max, bool mayWrite) {
    if (redraw_) {
        barLine_ = line;
        // One write for the whole line: the bar moves for every test of a download.
        const std::string text = "\r" + line + "\x1b[K";
        out_.write(text.data(), std::streamsize(text.size()));
        out_.flush();
        barOpen_ = true;
        barWritten_ = line;
        return;
    }
    // A bar that starts again keeps the state it had reached for the next line, not the
    // passing states of its new start.
    const bool restart = !barLine_.empty() && (position < barPosition_ || max != barMax_);
    if (restart && barLine_ != barWritten_ && barPeak_.empty()) barPeak_ = barLine_;
    // The passing states of a new start get no line of their own; a state the counter completes does.
    if (restart) barPassing_ = true;
    if (mayWrite) barPassing_ = false;
    barLine_ = line;
    barPosition_ = position;
    barMax_ = max;
    const Clock::time_point now = now_();
    if (!mayWrite || (barEverWritten_ && now - barTime_ < kBarSpacing)) return;
    if (!barPeak_.empty()) out_ << barPeak_ << "\n";
    barPeak_.clear();
    out_ << line << "\n" << std::flush;
    barWritten_ = line;
    barTime_ = now;
    barEverWritten_ = true;
}

void TerminalFrontEnd::EndProgressLine() {
    if (barOpen_) {
        out_ << "\n";
        barOpen_ = false;
    } else if (!barPeak_.empty()) {
        out_ << barPeak_ << "\n";
        barPeak_.clear();
        barWritten_ = barLine_;
        barTime_ = now_();
    } else if (!redraw_ && !barPassing_ && !barLine_.empty() && barLine_ != barWritten_) {
        out_ << barLine_ << "\n";
        barWritten_ = barLine_;
        barTime_ = now_();
    }
}

void TerminalFrontEnd::Idle() {
    TTimer::TickDue(TTimer::Clock::now());
    std::vector<TForm*> forms;
    for (const auto& [form, labels] : progressForms_) forms.push_back(form);
    for (TForm* form : forms) ShowProgress(*form);
    AnswerProgress();
}

void TerminalFrontEnd::AnswerProgress() {
    if (unattended_ || inputEnded_ || modalRuns_ > 0) return;
    TButton* cancel = nullptr;
    for (const auto& [form, labels] : progressForms_) {
        if (typedAhead_.count(form) || !form->Showing()) continue;
        cancel = FindDialogButton(*form, &TButton::Cancel);
        if (cancel) break;
    }
    if (!cancel || !InputWaiting()) return;
    EndProgressLine();
    std::string line;
    // The end of the input leaves the window running; the dialogs after it are cancelled.
    if (!ReadLine(line)) return;
    line = Trimmed(line);
    constexpr WORD kEscape = 27;
    if (line == "1" || (line.starts_with("k ") && KeyCode(line.substr(2)) == kEscape)) {
        out_ << "-> [" << Plain(cancel->Caption()) << "]\n" << std::flush;
        cancel->Click();
    } else {
        out_ << Words(Say::CancelHint) << "\n" << std::flush;
    }
}

}  // namespace Vcl
