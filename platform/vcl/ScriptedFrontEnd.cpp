/*
 * Stands in for the user: modal forms are answered by the first matching script, message boxes
 * from a queue. FormShown and FormHidden keep the list of modeless candidates, and Idle runs the
 * WhileShown scripts on those still shown. Scripts act through the static helpers, which first
 * check that a user could reach the control. What happened is kept in lists that a test can read
 * afterwards.
 */
#include "platform/vcl/ScriptedFrontEnd.h"

#include <algorithm>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"

namespace Vcl {

void ScriptedFrontEnd::Answer(const UnicodeString& className, Script script) {
    entries_.push_back({[className](TForm& f) { return f.ClassName() == className; }, std::move(script)});
}

void ScriptedFrontEnd::WhileShown(const UnicodeString& className, Script script) {
    whileShown_.push_back({[className](TForm& f) { return f.ClassName() == className; }, std::move(script)});
}

int ScriptedFrontEnd::RunModal(TForm& form) {
    modalRuns_.push_back(form.ClassName());
    // The first match wins and stays in the list, so it answers later runs too. An entry for TForm
    // itself hides those added after it.
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.matches(form); });
    if (entry == entries_.end()) {
        unanswered_.push_back(form.ClassName());
        return mrCancel;
    }
    // Adding an answer can move the storage of entries_ and destroy the function while it runs,
    // hence the copy.
    const Script script = entry->script;  // the script may add answers
    script(form);
    if (form.ModalResult() == mrNone) form.Close();
    return form.ModalResult();
}

int ScriptedFrontEnd::AnswerMessageBox(const Win32::MessageBoxRequest& request) {
    boxes_.push_back(request);
    // The box is recorded either way; an empty queue means the default answer for its type.
    if (answers_.empty()) return DefaultMessageBoxAnswer(request.type);
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

// Only the pointer is kept, so FormHidden must come before the form is destroyed.
void ScriptedFrontEnd::FormShown(TForm& form) { shown_.push_back(&form); }

void ScriptedFrontEnd::FormHidden(TForm& form) {
    shown_.erase(std::remove(shown_.begin(), shown_.end(), &form), shown_.end());
}

void ScriptedFrontEnd::ProgressChanged(Comctrls::TProgressBar& bar) { progress_.push_back(bar.Position()); }

void ScriptedFrontEnd::Idle() {
    if (idle_) return;  // a script that processes messages does not run itself again
    idle_ = true;
    try {
        // Scripts may show or hide forms, which changes shown_ and would upset a loop over it. The
        // copied pointers may be stale, so each is looked up in shown_ before it is used.
        const std::vector<TForm*> snapshot = shown_;
        for (TForm* form : snapshot) {
            // An earlier script may have hidden or deleted the form.
            if (std::find(shown_.begin(), shown_.end(), form) == shown_.end() || form->Modal()) continue;
            // Copied because a script may add entries; those take part from the next form on. The
            // form is looked up again before each script, as the one before may have closed it.
            for (const Entry& e : std::vector<Entry>(whileShown_))
                if (std::find(shown_.begin(), shown_.end(), form) != shown_.end() && e.matches(*form)) e.script(*form);
        }
    } catch (...) {
        // Without this reset, one throwing script would make all later Idle calls return at once.
        idle_ = false;
        throw;
    }
    idle_ = false;
}

void ScriptedFrontEnd::RequireReachable(const TControl& control) {
    // Checks the parents as well: an enabled button on a hidden panel cannot be reached.
    for (const TControl* c = &control; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            throw std::logic_error("the user cannot reach " + control.Name().ToUtf8() + " (hidden or disabled)");
}

void ScriptedFrontEnd::Click(TButton& button) {
    RequireReachable(button);
    button.Click();
}

void ScriptedFrontEnd::Toggle(TCheckBox& box) {
    RequireReachable(box);
    box.Click();
}

void ScriptedFrontEnd::ClickNode(Comctrls::TTreeView& tree, Comctrls::TTreeNode& node, TMouseButton button) {
    RequireReachable(tree);
    // The node must belong to this very tree, and its ancestors must be expanded.
    if (node.Owner() != &tree.Items || !node.IsVisible())
        throw std::logic_error("the user cannot reach the tree item " + node.Text.ToUtf8() + " (collapsed)");
    tree.ClickNode(&node, button);
}

void ScriptedFrontEnd::Pick(TComboBox& combo, int index) {
    RequireReachable(combo);
    combo.Pick(index);
}

// Asks root before going deeper, so of two components with the same name, one that root finds
// itself wins. Null when there is none.
TComponent* ScriptedFrontEnd::FindDeep(TComponent& root, const UnicodeString& name) {
    if (TComponent* c = root.FindComponent(name)) return c;
    for (int i = 0; i < root.ComponentCount(); ++i)
        if (TComponent* c = FindDeep(*root.Components(i), name)) return c;
    return nullptr;
}

void ScriptedFrontEnd::TickTimers(TComponent& root) {
    // The count is read anew on each pass, as a timer's handler may add components.
    for (int i = 0; i < root.ComponentCount(); ++i) {
        TComponent* c = root.Components(i);
        if (auto* timer = dynamic_cast<TTimer*>(c)) timer->Tick();
        TickTimers(*c);
    }
}

}  // namespace Vcl
