// Front end for tests: answers each modal form by its class with a script that does what a
// user would (press buttons, tick boxes, tick timers), answers message boxes from a queue,
// and records what was shown.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/vcl/FrontEnd.h"
#include "platform/vcl/StdCtrls.h"

namespace Comctrls {
class TTreeView;
class TTreeNode;
}  // namespace Comctrls

namespace Vcl {

class ScriptedFrontEnd : public FrontEnd {
public:
    using Script = std::function<void(TForm&)>;

    // Answers modal runs of forms of exactly this class name. A script that leaves the modal
    // result at mrNone closes the window (mrCancel); a form without a script is recorded as
    // unanswered and gets mrCancel.
    void Answer(const UnicodeString& className, Script script);
    template <class T>
    void Answer(std::function<void(T&)> script) {
        entries_.push_back({Matcher<T>(), [script](TForm& f) { script(dynamic_cast<T&>(f)); }});
    }
    // Runs the script at every ProcessMessages while a form of the class is shown modeless.
    void WhileShown(const UnicodeString& className, Script script);
    template <class T>
    void WhileShown(std::function<void(T&)> script) {
        whileShown_.push_back({Matcher<T>(), [script](TForm& f) { script(dynamic_cast<T&>(f)); }});
    }
    // The next message boxes answer with these; then each box takes its default button.
    void QueueMessageBoxAnswer(int id) { answers_.push_back(id); }

    const std::vector<UnicodeString>& ModalRuns() const { return modalRuns_; }
    const std::vector<UnicodeString>& Unanswered() const { return unanswered_; }
    const std::vector<Win32::MessageBoxRequest>& MessageBoxes() const { return boxes_; }
    // Every position a visible progress bar was moved to.
    const std::vector<int>& ProgressPositions() const { return progress_; }

    int RunModal(TForm& form) override;
    int AnswerMessageBox(const Win32::MessageBoxRequest& request) override;
    void FormShown(TForm& form) override;
    void FormHidden(TForm& form) override;
    void ProgressChanged(Comctrls::TProgressBar& bar) override;
    void Idle() override;

    // What a user can do; std::logic_error when the user could not do it (hidden or disabled).
    static void Click(TButton& button);
    static void Toggle(TCheckBox& box);
    // A click on a tree item's text; the item must be shown (its ancestors expanded).
    static void ClickNode(Comctrls::TTreeView& tree, Comctrls::TTreeNode& node, TMouseButton button);
    // Drops the combo box's list down and picks the item.
    static void Pick(TComboBox& combo, int index);
    // A component by name anywhere below root; std::logic_error when missing or of another class.
    template <class T>
    static T& Find(TComponent& root, const UnicodeString& name) {
        T* found = dynamic_cast<T*>(FindDeep(root, name));
        if (!found) throw std::logic_error("no component " + name.ToUtf8() + " of the expected class");
        return *found;
    }
    // Ticks every enabled timer owned (at any depth) by root, once.
    static void TickTimers(TComponent& root);

private:
    struct Entry {
        std::function<bool(TForm&)> matches;
        Script script;
    };
    template <class T>
    static std::function<bool(TForm&)> Matcher() {
        // A matcher for TForm itself takes every form (and a cast to it could never fail).
        if constexpr (std::is_base_of_v<T, TForm>)
            return [](TForm&) { return true; };
        else
            return [](TForm& f) { return dynamic_cast<T*>(&f) != nullptr; };
    }
    static TComponent* FindDeep(TComponent& root, const UnicodeString& name);
    static void RequireReachable(const TControl& control);

    std::vector<Entry> entries_;
    std::vector<Entry> whileShown_;
    std::deque<int> answers_;
    std::vector<TForm*> shown_;
    std::vector<UnicodeString> modalRuns_;
    std::vector<UnicodeString> unanswered_;
    std::vector<Win32::MessageBoxRequest> boxes_;
    std::vector<int> progress_;
    bool idle_ = false;
};

}  // namespace Vcl
