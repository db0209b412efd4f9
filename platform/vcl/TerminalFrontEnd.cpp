#include "platform/vcl/TerminalFrontEnd.h"

#include <chrono>
#include <string>

#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace Vcl {

namespace {

std::string Plain(const UnicodeString& caption) { return StripAccelerators(caption).ToUtf8(); }

std::string Indent(int depth) { return std::string(std::size_t(depth) * 2, ' '); }

void PrintItems(std::ostream& out, const TStrings& items, int depth, int selected,
                const std::function<bool(int)>& ticked = nullptr) {
    for (int i = 0; i < items.Count(); ++i) {
        out << Indent(depth + 1) << (i + 1) << ". ";
        if (ticked) out << (ticked(i) ? "[x] " : "[ ] ");
        out << (i == selected ? "(*) " : "") << items[i].ToUtf8() << "\n";
    }
}

int ParseIndex(const std::string& text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        return used == text.size() ? value : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(std::istream& in, std::ostream& out, bool unattended)
    : in_(in), out_(out), unattended_(unattended) {}

bool TerminalFrontEnd::ReadLine(std::string& line) {
    if (unattended_) return false;
    if (!std::getline(in_, line)) {
        unattended_ = true;  // no more input: nobody is there to answer
        return false;
    }
    return true;
}

void TerminalFrontEnd::EndProgressLine() {
    if (progressLine_) out_ << "\n";
    progressLine_ = false;
}

int TerminalFrontEnd::RunModal(TForm& form) {
    EndProgressLine();
    while (form.ModalResult() == mrNone) {
        std::vector<TControl*> numbered;
        Print(form, numbered);
        std::string line;
        // An empty line is Enter: the default button answers, as on the real form.
        if (!ReadLine(line) || line.empty()) {
            TakeDefault(form);
            break;
        }
        if (!Act(line, numbered)) out_ << "? Type the number of a control, then a choice or text if it needs one.\n";
        if (Application) Application->ProcessMessages();
    }
    return form.ModalResult() == mrNone ? int(mrCancel) : form.ModalResult();
}

void TerminalFrontEnd::Print(TForm& form, std::vector<TControl*>& numbered) {
    out_ << "== " << Plain(form.Caption()) << " ==\n";
    for (int i = 0; i < form.ControlCount(); ++i) PrintControl(*form.Controls(i), 0, numbered);
    if (!unattended_) out_ << "> " << std::flush;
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
    const std::string pad = Indent(depth);
    if (auto* b = dynamic_cast<TButton*>(&c)) {
        out_ << pad << number() << "[" << Plain(b->Caption()) << "]" << (b->Enabled() ? "" : " (disabled)")
             << (b->Default ? " (default)" : "") << "\n";
    } else if (auto* cb = dynamic_cast<TCheckBox*>(&c)) {
        out_ << pad << number() << (cb->Checked() ? "[x] " : "[ ] ") << Plain(cb->Caption()) << "\n";
    } else if (auto* rg = dynamic_cast<TRadioGroup*>(&c)) {
        out_ << pad << number() << Plain(rg->Caption()) << ":\n";
        PrintItems(out_, rg->Items, depth, rg->ItemIndex());
    } else if (auto* clb = dynamic_cast<TCheckListBox*>(&c)) {
        out_ << pad << number() << "list, number toggles:\n";
        PrintItems(out_, clb->Items, depth, clb->ItemIndex(), [clb](int i) { return clb->Checked(i); });
    } else if (auto* lb = dynamic_cast<TListBox*>(&c)) {
        out_ << pad << number() << "list:\n";
        PrintItems(out_, lb->Items, depth, lb->ItemIndex());
    } else if (auto* combo = dynamic_cast<TComboBox*>(&c)) {
        out_ << pad << number() << "choice: " << combo->Text().ToUtf8() << "\n";
        PrintItems(out_, combo->Items, depth, combo->ItemIndex());
    } else if (auto* edit = dynamic_cast<TEdit*>(&c)) {
        out_ << pad << (edit->ReadOnly ? std::string() : number()) << "text: " << edit->Text().ToUtf8() << "\n";
    } else if (auto* memo = dynamic_cast<TMemo*>(&c)) {
        for (int i = 0; i < memo->Lines.Count(); ++i) out_ << pad << "| " << memo->Lines[i].ToUtf8() << "\n";
    } else if (auto* rich = dynamic_cast<TRichEdit*>(&c)) {
        for (int i = 0; i < rich->Lines.Count(); ++i) out_ << pad << "| " << rich->Lines[i].ToUtf8() << "\n";
    } else if (auto* tree = dynamic_cast<TTreeView*>(&c)) {
        out_ << pad << number() << "tree, number clicks an item (\"r\" after it: right click):\n";
        for (int i = 0; i < tree->Items.Count(); ++i) {
            TTreeNode* node = tree->Items.Item(i);
            out_ << Indent(depth + 1 + node->Level()) << (i + 1) << ". " << (node == tree->Selected() ? "(*) " : "");
            const TBitmap* image = tree->Images ? tree->Images->Image(node->ImageIndex) : nullptr;
            if (image) out_ << "[" << image->ResourceName.ToUtf8() << "] ";
            out_ << node->Text.ToUtf8();
            // The add-in's own drawing sets an item apart by its colour.
            tree->DrawItem(node);
            if (tree->Canvas.Font.Color != tree->Font.Color) out_ << "   <- marked";
            out_ << "\n";
        }
    } else if (auto* pages = dynamic_cast<TPageControl*>(&c)) {
        out_ << pad << number() << "pages:";
        for (int i = 0; i < pages->PageCount(); ++i)
            if (pages->Pages(i)->TabVisible)
                out_ << " " << (i + 1) << "." << (pages->Pages(i) == pages->ActivePage() ? "*" : "")
                     << Plain(pages->Pages(i)->Caption());
        out_ << "\n";
        if (TTabSheet* active = pages->ActivePage())
            for (int i = 0; i < active->ControlCount(); ++i) PrintControl(*active->Controls(i), depth + 1, numbered);
    } else if (auto* bar = dynamic_cast<TProgressBar*>(&c)) {
        out_ << pad << "progress " << bar->Position() << " / " << bar->Max() << "\n";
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
    const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
    const int k = ParseIndex(arg) - 1;
    if (!c.Enabled()) return false;
    if (auto* b = dynamic_cast<TButton*>(&c)) b->Click();
    else if (auto* cb = dynamic_cast<TCheckBox*>(&c)) cb->Click();
    else if (auto* rg = dynamic_cast<TRadioGroup*>(&c)) { if (k < 0 || k >= rg->Items.Count()) return false; rg->SetItemIndex(k); }
    else if (auto* clb = dynamic_cast<TCheckListBox*>(&c)) { if (k < 0 || k >= clb->Items.Count()) return false; clb->ToggleCheck(k); }
    else if (auto* lb = dynamic_cast<TListBox*>(&c)) { if (k < 0 || k >= lb->Items.Count()) return false; lb->SetItemIndex(k); lb->Click(); }
    else if (auto* combo = dynamic_cast<TComboBox*>(&c)) {
        if (k >= 0 && k < combo->Items.Count()) combo->Pick(k);
        else if (combo->Style == csDropDownList) return false;
        else { combo->SetText(UnicodeString::FromUtf8(arg)); if (combo->OnChange) combo->OnChange(combo); }
    }
    else if (auto* edit = dynamic_cast<TEdit*>(&c)) edit->SetText(UnicodeString::FromUtf8(arg));
    else if (auto* tree = dynamic_cast<TTreeView*>(&c)) {
        const std::size_t blank = arg.find(' ');
        const int item = ParseIndex(arg.substr(0, blank)) - 1;
        const std::string how = blank == std::string::npos ? std::string() : arg.substr(blank + 1);
        if (item < 0 || item >= tree->Items.Count() || (!how.empty() && how != "r")) return false;
        tree->ClickNode(tree->Items.Item(item), how == "r" ? mbRight : mbLeft);
    }
    else if (auto* pages = dynamic_cast<TPageControl*>(&c)) { if (k < 0 || k >= pages->PageCount()) return false; pages->SelectPage(pages->Pages(k)); }
    else return false;
    return true;
}


void TerminalFrontEnd::TakeDefault(TForm& form) {
    TButton* button = FindDialogButton(form, &TButton::Default);
    if (!button) button = FindDialogButton(form, &TButton::Cancel);
    if (button) {
        out_ << "-> [" << Plain(button->Caption()) << "]\n";
        button->Click();
    }
    if (form.ModalResult() == mrNone) {
        out_ << "-> closed\n";
        form.Close();
    }
}

int TerminalFrontEnd::AnswerMessageBox(const Win32::MessageBoxRequest& request) {
    EndProgressLine();
    const std::vector<int> buttons = MessageBoxButtons(request.type);
    const int def = DefaultMessageBoxAnswer(request.type);
    out_ << "== " << request.caption.ToUtf8() << " ==\n" << request.text.ToUtf8() << "\n";
    for (std::size_t i = 0; i < buttons.size(); ++i)
        out_ << "<" << (i + 1) << "> [" << UnicodeString(MessageBoxButtonText(buttons[i])).ToUtf8() << "]"
             << (buttons[i] == def ? " (default)" : "") << "\n";
    for (;;) {
        if (!unattended_) out_ << "> " << std::flush;
        std::string line;
        if (!ReadLine(line) || line.empty()) {
            out_ << "-> [" << UnicodeString(MessageBoxButtonText(def)).ToUtf8() << "]\n";
            return def;
        }
        const int k = ParseIndex(line);
        if (k >= 1 && k <= int(buttons.size())) return buttons[std::size_t(k - 1)];
        for (int id : buttons)
            if (std::tolower(static_cast<unsigned char>(line[0])) ==
                std::tolower(static_cast<unsigned char>(char(MessageBoxButtonText(id)[0]))))
                return id;
    }
}

void TerminalFrontEnd::ShellRequested(const Win32::ShellRequest& request) {
    EndProgressLine();
    out_ << "shell: " << request.verb.ToUtf8() << " " << request.file.ToUtf8();
    if (!request.parameters.IsEmpty()) out_ << " " << request.parameters.ToUtf8();
    out_ << "\n";
}

void TerminalFrontEnd::FormShown(TForm& form) {
    if (form.Modal()) return;
    EndProgressLine();
    out_ << "== " << Plain(form.Caption()) << " ==\n";
}

void TerminalFrontEnd::FormHidden(TForm&) { EndProgressLine(); }

void TerminalFrontEnd::ProgressChanged(Comctrls::TProgressBar& bar) {
    constexpr int width = 40;
    const int span = bar.Max() - bar.Min();
    const int filled = span > 0 ? int((long long)(bar.Position() - bar.Min()) * width / span) : 0;
    // One write for the whole line: the bar moves for every test of a download.
    std::string line = "\r[";
    line.append(std::size_t(filled), '#');
    line.append(std::size_t(width - filled), '-');
    line += "] ";
    line += std::to_string(bar.Position());
    line += '/';
    line += std::to_string(bar.Max());
    out_.write(line.data(), std::streamsize(line.size()));
    out_.flush();
    progressLine_ = true;
}

void TerminalFrontEnd::Idle() { TTimer::TickDue(TTimer::Clock::now()); }

}  // namespace Vcl
