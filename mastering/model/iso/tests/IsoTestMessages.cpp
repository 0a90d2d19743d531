// Message boxes of the data track tests, answered and recorded through the window layer's hooks.
#include "IsoTestUtil.h"

#include "platform/classlib/gui/testhooks.h"

namespace isotest {

namespace {

size_t g_nTaken = 0;

} // namespace

void AnswerMessages(int nButton)
{
    VxResetTestHooks();
    g_nTaken = 0;
    VxAnswerAnyMessageBox(nButton, -1);
}

std::vector<std::string> TakeMessages()
{
    std::vector<std::string> texts;
    const auto& shown = VxMessageBoxes();
    for (size_t i = g_nTaken; i < shown.size(); ++i)
        texts.push_back(shown[i].text);
    g_nTaken = shown.size();
    return texts;
}

} // namespace isotest
