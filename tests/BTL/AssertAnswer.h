// Records every message box and scripts its answer (the "Internal error" box's among them) for the
// lifetime of the guard.
#pragma once

#include <vector>

#include "platform/win32/MessageBox.h"

class AssertAnswer {
public:
    explicit AssertAnswer(int answer)
        : previous_(Win32::SetMessageBoxHandler([this, answer](const Win32::MessageBoxRequest& r) {
              boxes.push_back(r);
              return answer;
          })) {}
    ~AssertAnswer() { Win32::SetMessageBoxHandler(previous_); }
    AssertAnswer(const AssertAnswer&) = delete;
    AssertAnswer& operator=(const AssertAnswer&) = delete;

    std::vector<Win32::MessageBoxRequest> boxes;

private:
    Win32::MessageBoxHandler previous_;
};
