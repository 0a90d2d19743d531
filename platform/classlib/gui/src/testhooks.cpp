// Answers for what would wait for a hand, records of what the user interface showed, and
// pictures of windows.
#include "platform/classlib/gui/src/peers.h"
#include "platform/classlib/gui/src/testimpl.h"

#include "platform/win32/system.h"

#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// One prepared answer for a dialog. VxTakeDialogAnswer compares the id when it is not 0 and the
// caption otherwise.
struct DialogAnswer {
    UINT id = 0;
    std::string caption;   // used when id is 0
    VxDialogScript script;
    // Uses left. Use() counts down positive values and erases the entry at 0; an entry given 0 or
    // less stays in the list and serves without end.
    int times = 1;
};

enum BoxMatch { MatchText, MatchPart, MatchId, MatchAny };
// One prepared answer for a message box. The match kind decides whether text, id or neither is
// compared; result is what the box then returns.
struct BoxAnswer {
    BoxMatch match;
    std::string text;
    UINT id = 0;
    int result = 0;
    int times = 1;
};

// An answer serves only requests with the same open flag, so both kinds can wait in one list
// without taking each other's path.
struct FileAnswer {
    bool open;
    std::string path;
    int times = 1;
};

// The state shared by the functions below: answers waiting to be taken, records of what was shown,
// and settings. It is reached through H().
struct Hooks {
    bool testMode = false;
    std::vector<DialogAnswer> dialogs;
    std::vector<BoxAnswer> boxes;
    std::vector<FileAnswer> files;
    // Command and uses left, for popup menus. These and the print answers are taken from the
    // front, without comparing them to the request.
    std::vector<std::pair<UINT, int>> popups;
    std::vector<std::pair<bool, int>> prints;
    std::vector<VxMessageBoxRecord> boxRecords;
    std::vector<VxDialogRecord> dialogRecords;
    std::vector<VxFileDialogRecord> fileRecords;
    std::vector<std::vector<std::string>> starts;
    UINT startResult = 42;
    std::string screenshotDir;
    // A dialog's answer that is running: kept here so that it outlives the answer list.
    std::vector<std::unique_ptr<VxDialogScript>> running;
};

// Created at the first call and not deleted, so the hooks can still be used while other static
// objects are being destroyed at exit.
Hooks& H()
{
    static auto* h = new Hooks;
    return *h;
}

// Books one use of an answer. With times 2 the first call leaves 1 and the second erases the entry
// and returns true; with times 0 or less nothing changes. After an erase the iterator is invalid,
// so callers copy what they need from the entry first.
template <class T>
bool Use(std::vector<T>& list, typename std::vector<T>::iterator it)
{
    if (it->times > 0 && --it->times == 0) {
        list.erase(it);
        return true;
    }
    return false;
}

} // namespace

// Turns test mode on or off and with it the hook for starting programs. Answers and records are
// left as they are in both directions; VxResetTestHooks clears them.
void VxSetTestMode(bool on)
{
    Hooks& h = H();
    // A repeated call with the same value leaves the installed hook alone.
    if (h.testMode == on)
        return;
    h.testMode = on;
    if (on) {
        // Programs a test starts are recorded, not run.
        VxSetStartProgramHook([](const std::vector<std::string>& argv) {
            H().starts.push_back(argv);
            // The caller gets this number as the outcome of the start; VxSetProgramStartResult
            // changes it and a reset restores 42.
            return H().startResult;
        });
    } else {
        VxSetStartProgramHook(nullptr);
    }
}

bool VxTestMode()
{
    return H().testMode;
}

// C linkage keeps the name unmangled, so it can be found by its plain name. A null or empty
// directory leaves the present screenshot directory in force.
extern "C" void VxEnterTestMode(const char* screenshotDir)
{
    VxSetTestMode(true);
    if (screenshotDir && *screenshotDir)
        VxSetScreenshotDir(screenshotDir);
}

// Leaves by an exception and does not return; StepFail depends on this for its noreturn promise.
// The text goes to stderr first, so it is seen even if a caller catches the exception.
void VxTestFail(const std::string& what)
{
    std::fprintf(stderr, "user interface under test: %s\n", what.c_str());
    throw VxGuiTestFailure(what);
}

// ---------------------------------------------------------------------------------------------
// Scripts

VxDialogScript& VxDialogScript::SetText(int id, const std::string& text)
{
    // The builder methods only append a step; nothing touches a dialog until VxRunDialogScript
    // plays the list. The fields are kind, control id, number, text, list of indexes and function,
    // with unused ones left empty. Returning the script itself lets calls be chained.
    m_steps.push_back(Step{Step::Text, id, 0, text, {}, {}});
    return *this;
}
// The state is compared with the answer to BM_GETCHECK when the step runs, so it takes the same
// values.
VxDialogScript& VxDialogScript::SetCheck(int id, int state)
{
    m_steps.push_back(Step{Step::Check, id, state, {}, {}, {}});
    return *this;
}
VxDialogScript& VxDialogScript::Press(int id)
{
    m_steps.push_back(Step{Step::Click, id, 0, {}, {}, {}});
    return *this;
}
// The index counts from 0. In a list box, combo box or list view a negative index clears the
// selection.
VxDialogScript& VxDialogScript::Select(int id, int index)
{
    m_steps.push_back(Step{Step::Select, id, index, {}, {}, {}});
    return *this;
}
VxDialogScript& VxDialogScript::SelectString(int id, const std::string& text)
{
    m_steps.push_back(Step{Step::SelectString, id, 0, text, {}, {}});
    return *this;
}
// The indexes become the whole selection: what was selected before and is not named here gets
// deselected.
VxDialogScript& VxDialogScript::SelectItems(int id, const std::vector<int>& indexes)
{
    m_steps.push_back(Step{Step::SelectItems, id, 0, {}, indexes, {}});
    return *this;
}
// The path names items from the root downwards, separated by backslashes.
VxDialogScript& VxDialogScript::SelectTreeItem(int id, const std::string& path)
{
    m_steps.push_back(Step{Step::SelectTree, id, 0, path, {}, {}});
    return *this;
}
VxDialogScript& VxDialogScript::Page(int index)
{
    m_steps.push_back(Step{Step::Page, 0, index, {}, {}, {}});
    return *this;
}
// The function gets the dialog itself and may do anything to it, even end it; in that case it has
// to be the last step.
VxDialogScript& VxDialogScript::Do(std::function<void(CWnd*)> fn)
{
    m_steps.push_back(Step{Step::Call, 0, 0, {}, {}, std::move(fn)});
    return *this;
}
VxDialogScript& VxDialogScript::Screenshot(const std::string& name)
{
    m_steps.push_back(Step{Step::Shot, 0, 0, name, {}, {}});
    return *this;
}
VxDialogScript& VxDialogScript::Close()
{
    m_steps.push_back(Step{Step::Close, 0, 0, {}, {}, {}});
    return *this;
}
// Takes a virtual key code. Keys other than Enter, Escape and F1 are accepted here and fail when
// the step runs.
VxDialogScript& VxDialogScript::Key(int vk)
{
    m_steps.push_back(Step{Step::Key, 0, vk, {}, {}, {}});
    return *this;
}

// The script is copied into the entry, so the caller may pass a temporary. Entries are tried in
// the order they were added.
void VxAnswerDialog(UINT nIDTemplate, const VxDialogScript& script, int times)
{
    H().dialogs.push_back(DialogAnswer{nIDTemplate, std::string(), script, times});
}

void VxAnswerDialog(const std::string& caption, const VxDialogScript& script, int times)
{
    // Id 0 marks the entry as one to be matched by caption.
    H().dialogs.push_back(DialogAnswer{0, caption, script, times});
}

// Finds the first entry that fits, books one use and returns its script, or null when none fits.
// The pointer stays valid after the entry is gone and while nested dialogs take their own answers,
// because the list of running scripts holds pointers and growing it does not move the scripts.
const VxDialogScript* VxTakeDialogAnswer(UINT nIDTemplate, const std::string& caption)
{
    Hooks& h = H();
    for (auto it = h.dialogs.begin(); it != h.dialogs.end(); ++it) {
        bool match = it->id ? it->id == nIDTemplate : it->caption == caption;
        if (!match)
            continue;
        // The copy has to be made before Use(), which may erase the entry it comes from.
        h.running.push_back(std::make_unique<VxDialogScript>(it->script));
        Use(h.dialogs, it);
        return h.running.back().get();
    }
    return nullptr;
}

// Builds the list of controls that failure messages carry, with id, class name and text of each,
// so a wrong id in a script can be put right from the message alone.
std::string VxDescribeDialog(HWND h)
{
    std::string out = "its controls:";
    if (!VxIsLive(h))
        return out + " none";
    // A std::function rather than a plain lambda, because the walk calls itself by name.
    std::function<void(HWND, int)> walk = [&](HWND w, int depth) {
        for (HWND c : w->children) {
            if (!VxIsLive(c))
                continue;
            out += " [" + std::to_string(c->id) + " " + c->className;
            std::string t = VxGetPeerText(c);
            if (!t.empty())
                out += " \"" + t + "\"";
            out += "]";
            // Only panels are entered, and the depth limit ends the walk after three levels: the
            // dialog's children at depth 0, then those of panels at depths 1 and 2.
            if (depth < 2 && !c->children.empty() && c->kind == VX_PEER_PANEL)
                walk(c, depth + 1);
        }
    };
    walk(h, 0);
    return out;
}

namespace {

// Looks through the direct children first and then into panels, depth first. A control placed
// directly in the root therefore wins over one with the same id inside a panel.
HWND FindControl(HWND root, int id)
{
    if (!VxIsLive(root))
        return nullptr;
    for (HWND c : root->children)
        if (VxIsLive(c) && c->id == id)
            return c;
    for (HWND c : root->children)
        if (VxIsLive(c) && c->kind == VX_PEER_PANEL)
            if (HWND found = FindControl(c, id))
                return found;
    return nullptr;
}

// Reports a failed step. Steps are counted from 0 in the code and from 1 in the message, so index
// 2 reads as step 3. Code after a call may rely on the checked condition, as the call does not
// return.
[[noreturn]] void StepFail(HWND dlg, size_t step, const std::string& what)
{
    VxTestFail("step " + std::to_string(step + 1) + " of the answer for \"" + VxGetPeerText(dlg) + "\": " + what + "; " +
               VxDescribeDialog(dlg));
}

// Chooses one entry as a user would, including the notifications the parent expects. The dialog
// and step number serve only the failure message.
void SelectIndex(HWND c, int index, HWND dlg, size_t step)
{
    switch (c->kind) {
    case VX_PEER_LISTBOX: {
        auto* st = VxStateOf<VxListBoxState>(c);
        if (index >= static_cast<int>(st->items.size()))
            StepFail(dlg, step, "list box " + std::to_string(c->id) + " has no entry " + std::to_string(index));
        if (st->multiple) {
            // Index -1 with FALSE deselects the whole list, so a multiple selection list ends up
            // with just the wanted entry.
            VxSend(c, LB_SETSEL, FALSE, -1);
            if (index >= 0)
                VxSend(c, LB_SETSEL, TRUE, index);
        } else {
            VxSend(c, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
        // In Windows, setting the selection by message does not notify the parent, so the
        // notification is sent by hand, and only for list boxes whose style asks for it.
        if (c->style & LBS_NOTIFY)
            VxNotifyParentCommand(c, LBN_SELCHANGE);
        break;
    }
    case VX_PEER_COMBO: {
        int n = static_cast<int>(VxSend(c, CB_GETCOUNT, 0, 0));
        if (index >= n)
            StepFail(dlg, step, "combo box " + std::to_string(c->id) + " has no entry " + std::to_string(index));
        VxSend(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        VxNotifyParentCommand(c, CBN_SELCHANGE);
        // The handler of the first notification may have destroyed the combo box, so it is checked
        // again before the second.
        if (VxIsLive(c))
            VxNotifyParentCommand(c, CBN_SELENDOK);
        break;
    }
    case VX_PEER_LISTVIEW: {
        auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(c));
        if (index >= list->GetItemCount())
            StepFail(dlg, step, "list " + std::to_string(c->id) + " has no entry " + std::to_string(index));
        // Only other items that are selected now are changed, which spares the rest a needless
        // state change.
        for (int i = 0; i < list->GetItemCount(); ++i)
            if (i != index && list->GetItemState(i, LVIS_SELECTED))
                list->SetItemState(i, 0, LVIS_SELECTED);
        if (index >= 0)
            list->SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        break;
    }
    case VX_PEER_TAB:
        VxClickTab(c, index);
        break;
    default:
        StepFail(dlg, step, "control " + std::to_string(c->id) + " has no entries to choose");
    }
}

// Follows a path one name at a time. For A\B\C the head is A and the rest is B\C, which is then
// looked up among A's children. A null parent means the root level. The first sibling with the
// right name decides: if the rest is not below it, later siblings of the same name are not tried.
HTREEITEM FindTreePath(CTreeCtrl* tree, HTREEITEM parent, const std::string& path)
{
    size_t slash = path.find('\\');
    std::string head = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    for (HTREEITEM it = parent ? tree->GetChildItem(parent) : tree->GetRootItem(); it; it = tree->GetNextSiblingItem(it)) {
        if (std::string(static_cast<LPCSTR>(tree->GetItemText(it))) == head)
            return rest.empty() ? it : FindTreePath(tree, it, rest);
    }
    return nullptr;
}

// A dialog counts as ended once its window is gone or its modal loop was told to stop. The order
// matters, as the flag may only be read from a live window.
bool Ended(HWND h) { return !VxIsLive(h) || h->modalEnded; }

} // namespace

// Plays a script against an open dialog, step by step. The dialog has to end with the last step:
// ending sooner or staying open afterwards both fail the test. For a property sheet bSheet must be
// true, since the dialog is then cast to CPropertySheet.
void VxRunDialogScript(CWnd* pDialog, const VxDialogScript& script, bool bSheet)
{
    HWND dlg = pDialog->m_hWnd;
    bool shown = false;
    for (size_t i = 0; i < script.Steps().size(); ++i) {
        const VxDialogScript::Step& s = script.Steps()[i];
        // Checked before each step, as any step may close the dialog. If step 2 of 3 presses OK
        // and the dialog ends, the failure names step 3.
        if (Ended(dlg))
            VxTestFail("the dialog \"" + VxGetPeerText(dlg) + "\" ended before step " + std::to_string(i + 1) + " of its answer");
        HWND root = dlg;
        if (bSheet) {
            // Asked anew for each step, because an earlier one may have turned the page.
            CPropertyPage* page = static_cast<CPropertySheet*>(pDialog)->GetActivePage();
            if (page && VxIsLive(page->m_hWnd))
                root = page->m_hWnd;
        }
        // Looks on the active page first and then in the whole sheet, so page controls win over
        // equal ids elsewhere while the sheet's own buttons are still found. It does not return
        // null; a missing control fails the step.
        auto control = [&]() {
            HWND c = FindControl(root, s.id);
            if (!c && root != dlg)
                c = FindControl(dlg, s.id);
            if (!c)
                StepFail(dlg, i, "no control " + std::to_string(s.id));
            return c;
        };
        switch (s.kind) {
        case VxDialogScript::Step::Text: {
            HWND c = control();
            // A user could not type into a disabled control, so the script may not either.
            if (c->style & WS_DISABLED)
                StepFail(dlg, i, "control " + std::to_string(s.id) + " is disabled");
            std::string text = s.text;
            if (c->kind == VX_PEER_EDIT) {
                // Typing stops at the box's limit, as keys beyond it are refused.
                UINT limit = static_cast<UINT>(VxSend(c, EM_GETLIMITTEXT, 0, 0));
                // With a limit of 5, the text abcdefg arrives as abcde.
                if (text.size() > limit)
                    text = text.substr(0, limit);
                if (c->style & ES_READONLY)
                    StepFail(dlg, i, "edit box " + std::to_string(s.id) + " is read-only");
            }
            if (c->kind == VX_PEER_COMBO) {
                VxSetPeerText(c, text);
                // Setting the text directly is not typing, so the two notifications that typing
                // causes are sent by hand, update before change.
                VxNotifyParentCommand(c, CBN_EDITUPDATE);
                VxNotifyParentCommand(c, CBN_EDITCHANGE);
            } else {
                VxSetPeerText(c, text);
                // Typed text marks an edit box as modified. Controls without edit state skip this.
                if (auto* st = VxStateOf<VxEditState>(c))
                    st->modified = true;
            }
            break;
        }
        case VxDialogScript::Step::Check: {
            HWND c = control();
            if (c->style & WS_DISABLED)
                StepFail(dlg, i, "control " + std::to_string(s.id) + " is disabled");
            // Clicks until the wanted state shows, three times at most. A box with three states
            // may need two clicks, for example from 1 to 0 by way of 2. Each round checks that the
            // control is alive, since a click handler may destroy it.
            for (int n = 0; n < 3 && VxIsLive(c) && VxSend(c, BM_GETCHECK, 0, 0) != s.value; ++n)
                VxClickButton(c);
            // If the clicks ended the dialog or removed the button there is no state left to
            // compare, and that is not a failure of this step.
            if (VxIsLive(c) && VxSend(c, BM_GETCHECK, 0, 0) != s.value && !Ended(dlg))
                StepFail(dlg, i, "button " + std::to_string(s.id) + " does not take the state " + std::to_string(s.value));
            break;
        }
        case VxDialogScript::Step::Click: {
            HWND c = control();
            if (c->style & WS_DISABLED)
                StepFail(dlg, i, "button " + std::to_string(s.id) + " is disabled");
            VxClickButton(c);
            break;
        }
        case VxDialogScript::Step::Select:
            SelectIndex(control(), s.value, dlg, i);
            break;
        case VxDialogScript::Step::SelectString: {
            HWND c = control();
            // Stays -1 when the text is not found and also for kinds of control without a search
            // here; both end in the same failure. Start position -1 makes the searches cover the
            // list from its beginning.
            int index = -1;
            if (c->kind == VX_PEER_LISTBOX)
                index = static_cast<int>(VxSend(c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.text.c_str())));
            else if (c->kind == VX_PEER_COMBO)
                index = static_cast<int>(VxSend(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.text.c_str())));
            else if (c->kind == VX_PEER_LISTVIEW) {
                LVFINDINFO fi{};
                fi.flags = LVFI_STRING;
                fi.psz = s.text.c_str();
                index = static_cast<CListCtrl*>(CWnd::FromHandle(c))->FindItem(&fi);
            }
            if (index < 0)
                StepFail(dlg, i, "control " + std::to_string(s.id) + " has no entry \"" + s.text + "\"");
            SelectIndex(c, index, dlg, i);
            break;
        }
        case VxDialogScript::Step::SelectItems: {
            HWND c = control();
            if (c->kind == VX_PEER_LISTBOX) {
                VxSend(c, LB_SETSEL, FALSE, -1);
                for (int index : s.items)
                    VxSend(c, LB_SETSEL, TRUE, index);
                // One notification after the whole change, not one for each entry.
                if (c->style & LBS_NOTIFY)
                    VxNotifyParentCommand(c, LBN_SELCHANGE);
            } else if (c->kind == VX_PEER_LISTVIEW) {
                auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(c));
                for (int n = 0; n < list->GetItemCount(); ++n) {
                    // Each item is set to selected or not by whether its index is listed, which
                    // also clears the old selection. The mask leaves the focus where it was.
                    bool want = std::find(s.items.begin(), s.items.end(), n) != s.items.end();
                    list->SetItemState(n, want ? LVIS_SELECTED : 0, LVIS_SELECTED);
                }
            } else {
                StepFail(dlg, i, "control " + std::to_string(s.id) + " has no multiple selection");
            }
            break;
        }
        case VxDialogScript::Step::SelectTree: {
            HWND c = control();
            if (c->kind != VX_PEER_TREEVIEW)
                StepFail(dlg, i, "control " + std::to_string(s.id) + " is not a tree");
            auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(c));
            HTREEITEM item = FindTreePath(tree, nullptr, s.text);
            if (!item)
                StepFail(dlg, i, "tree " + std::to_string(s.id) + " has no item \"" + s.text + "\"");
            tree->SelectItem(item);
            break;
        }
        case VxDialogScript::Step::Page: {
            if (!bSheet)
                StepFail(dlg, i, "not a property sheet");
            CTabCtrl* tab = static_cast<CPropertySheet*>(pDialog)->GetTabControl();
            // With three pages, 0 to 2 are accepted.
            if (s.value < 0 || s.value >= tab->GetItemCount())
                StepFail(dlg, i, "no page " + std::to_string(s.value));
            VxClickTab(tab->m_hWnd, s.value);
            break;
        }
        case VxDialogScript::Step::Call:
            s.fn(pDialog);
            break;
        case VxDialogScript::Step::Shot:
            // The dialog is shown at the first picture and stays visible for later ones, until the
            // hiding after the last step.
            if (!shown && dlg->wx) {
                dlg->wx->Show();
                shown = true;
            }
            VxSaveScreenshot(dlg, s.text);
            break;
        case VxDialogScript::Step::Close:
            VxSend(dlg, WM_CLOSE, 0, 0);
            break;
        case VxDialogScript::Step::Key:
            if (s.value == VK_ESCAPE) {
                // Escape acts as a press of Cancel, even when the dialog has no such button; the
                // handle passed along is then null.
                VxSend(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
            } else if (s.value == VK_RETURN) {
                LRESULT def = VxSend(dlg, WM_USER + 0, 0, 0);
                // A high word of 0x534B says that the low word holds the default button's id:
                // 0x534B0064 gives 100. With another answer Enter goes to IDOK.
                int id = HIWORD(def) == 0x534B ? LOWORD(def) : IDOK;
                HWND btn = GetDlgItem(dlg, id);
                if (btn && (btn->style & WS_DISABLED))
                    break;   // a disabled default button takes no Enter
                VxSend(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(btn));
            } else if (s.value == VK_F1) {
                VxSend(dlg, WM_COMMANDHELP, 0, 0);
            } else {
                StepFail(dlg, i, "the dialog manager takes only Enter, Escape and F1");
            }
            break;
        }
    }
    // Undoes only a showing done by a picture step, and only if the window outlived the script.
    if (shown && VxIsLive(dlg) && dlg->wx)
        dlg->wx->Hide();
    // Without this check a script that forgets to close its dialog would pass unnoticed here.
    if (!Ended(dlg))
        VxTestFail("the dialog \"" + VxGetPeerText(dlg) + "\" is still open after the last step of its answer; " +
                   VxDescribeDialog(dlg));
}

void VxRecordDialogRun(UINT nIDTemplate, const std::string& caption, INT_PTR result)
{
    H().dialogRecords.push_back(VxDialogRecord{nIDTemplate, caption, result});
}

const std::vector<VxDialogRecord>& VxDialogsRun() { return H().dialogRecords; }

// ---------------------------------------------------------------------------------------------
// Message boxes, file dialogs, menus, printing

void VxAnswerMessageBox(const std::string& text, int result, int times)
{
    H().boxes.push_back(BoxAnswer{MatchText, text, 0, result, times});
}
void VxAnswerMessageBoxContaining(const std::string& part, int result, int times)
{
    H().boxes.push_back(BoxAnswer{MatchPart, part, 0, result, times});
}
void VxAnswerMessageBoxId(UINT nIDPrompt, int result, int times)
{
    H().boxes.push_back(BoxAnswer{MatchId, std::string(), nIDPrompt, result, times});
}
// Fits whatever box comes, so entries added after it are reached only once it is used up. More
// specific answers belong before it.
void VxAnswerAnyMessageBox(int result, int times) { H().boxes.push_back(BoxAnswer{MatchAny, std::string(), 0, result, times}); }

namespace {
// The text matches the string's format: each %1 ... %9 stands for any run of characters.
bool MatchesFormat(const std::string& text, const std::string& format)
{
    // The literal pieces between placeholders. The format "Save %1 to %2?" gives "Save ", " to "
    // and "?". Starting with one empty piece keeps back() valid from the first character on.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign not followed by 1 to 9 is ordinary text.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
            pieces.emplace_back();
            ++i;
        } else {
            pieces.back() += format[i];
        }
    }
    if (pieces.size() == 1)
        return text == format;
    const std::string& first = pieces.front();
    const std::string& last = pieces.back();
    // The length test keeps the first and last piece from sharing characters: "ab%1ba" needs at
    // least four, so "aba" does not match.
    if (text.size() < first.size() + last.size() || text.compare(0, first.size(), first) != 0 ||
        text.compare(text.size() - last.size(), last.size(), last) != 0)
        return false;
    size_t pos = first.size();
    const size_t end = text.size() - last.size();
    // Middle pieces are searched from left to right, and taking the earliest place leaves the most
    // room for those after it. In "Save a.txt to disk?" the search starts at 5, finds " to " at 10
    // and goes on from 14; no piece may reach past 18, where the last one begins.
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        size_t at = text.find(pieces[i], pos);
        if (at == std::string::npos || at + pieces[i].size() > end)
            return false;
        pos = at + pieces[i].size();
    }
    return true;
}

// The ids the box was raised with are compared first, ignoring those that are 0. Failing that, the
// string with this id is loaded and used as a format, which recognises a text already filled in
// with values.
bool MatchesStringId(const VxMessageBoxRecord& box, UINT id)
{
    if ((box.stringId && box.stringId == id) || (box.helpId && box.helpId == id))
        return true;
    CString format;
    return AfxLookupString(id, format) && !format.IsEmpty() && MatchesFormat(box.text, static_cast<LPCSTR>(format));
}
} // namespace

// The first entry that fits decides. Without one the function returns false and leaves result
// untouched.
bool VxTakeMessageBoxAnswer(const VxMessageBoxRecord& box, int& result)
{
    Hooks& h = H();
    for (auto it = h.boxes.begin(); it != h.boxes.end(); ++it) {
        bool match = false;
        switch (it->match) {
        case MatchText: match = it->text == box.text; break;
        case MatchPart: match = box.text.find(it->text) != std::string::npos; break;
        case MatchId: match = MatchesStringId(box, it->id); break;
        case MatchAny: match = true; break;
        }
        if (!match)
            continue;
        // Read before Use(), which may erase the entry.
        result = it->result;
        Use(h.boxes, it);
        return true;
    }
    return false;
}

void VxRecordMessageBox(const VxMessageBoxRecord& box) { H().boxRecords.push_back(box); }
const std::vector<VxMessageBoxRecord>& VxMessageBoxes() { return H().boxRecords; }

void VxAnswerFileDialog(bool bOpen, const std::string& path, int times) { H().files.push_back(FileAnswer{bOpen, path, times}); }

bool VxTakeFileDialogAnswer(bool bOpen, std::string& path)
{
    Hooks& h = H();
    for (auto it = h.files.begin(); it != h.files.end(); ++it) {
        if (it->open != bOpen)
            continue;
        path = it->path;
        Use(h.files, it);
        return true;
    }
    return false;
}

void VxRecordFileDialog(const VxFileDialogRecord& rec) { H().fileRecords.push_back(rec); }
const std::vector<VxFileDialogRecord>& VxFileDialogs() { return H().fileRecords; }

void VxAnswerPopupMenu(UINT nCommand, int times) { H().popups.push_back({nCommand, times}); }

// Answers come in the order they were given. With command 5 for two uses and then command 7, the
// first two menus get 5 and the third gets 7. An entry with times 0 or less stays in front and
// hides those behind it.
bool VxTakePopupAnswer(UINT& nCommand)
{
    auto& p = H().popups;
    if (p.empty())
        return false;
    nCommand = p.front().first;
    if (p.front().second > 0 && --p.front().second == 0)
        p.erase(p.begin());
    return true;
}

void VxAnswerPrintDialog(bool bOk, int times) { H().prints.push_back({bOk, times}); }

// Works as VxTakePopupAnswer does: front entry first, removed when its count reaches 0.
bool VxTakePrintAnswer(bool& ok)
{
    auto& p = H().prints;
    if (p.empty())
        return false;
    ok = p.front().first;
    if (p.front().second > 0 && --p.front().second == 0)
        p.erase(p.begin());
    return true;
}

// Counts entries, not uses: one with three uses left adds 1. Entries with times 0 or less are left
// out, since they never run out and could not be called unused.
int VxUnusedAnswers()
{
    Hooks& h = H();
    int n = 0;
    for (auto& d : h.dialogs)
        if (d.times > 0)
            ++n;
    for (auto& b : h.boxes)
        if (b.times > 0)
            ++n;
    for (auto& f : h.files)
        if (f.times > 0)
            ++n;
    for (auto& p : h.popups)
        if (p.second > 0)
            ++n;
    for (auto& p : h.prints)
        if (p.second > 0)
            ++n;
    return n;
}

// Clears answers and records between tests. Test mode, the screenshot directory and the scripts
// already handed out stay, so a dialog still playing its script keeps a valid one.
void VxResetTestHooks()
{
    Hooks& h = H();
    h.dialogs.clear();
    h.boxes.clear();
    h.files.clear();
    h.popups.clear();
    h.prints.clear();
    h.boxRecords.clear();
    h.dialogRecords.clear();
    h.fileRecords.clear();
    h.starts.clear();
    h.startResult = 42;
    VxClearHelpCalls();
    VxClearKeyStates();
}

// Returns a copy, while the other record functions return a reference to the live list, which
// later calls extend and a reset empties.
std::vector<VxHelpCall> VxHelpRequests() { return VxHelpCalls(); }

const std::vector<std::vector<std::string>>& VxProgramStarts() { return H().starts; }
void VxSetProgramStartResult(UINT result) { H().startResult = result; }

// ---------------------------------------------------------------------------------------------
// Events and pictures

bool VxHaveDisplay() { return VxEnsureToolkit(); }

bool VxDialogAltKey(HWND hDlg, char letter)
{
    return VxFocusByMnemonic(hDlg, letter);
}

// Sends a left press and release straight to the window's event handler, so the handlers have run
// when this returns. The point is relative to the window; the flags supply Ctrl and Shift.
void VxClickAt(HWND hWnd, POINT pt, UINT nFlags)
{
    if (!VxIsLive(hWnd) || !hWnd->wx)
        return;
    wxWindow* target = hWnd->wx;
    wxPoint at(pt.x, pt.y);
    // A list takes the mouse in its item area, below the header.
    if (auto* list = dynamic_cast<VxListWindow*>(target); list && list->GetTargetWindow()) {
        target = list->GetTargetWindow();
        // Makes the point relative to the item area: with that area at (0, 25), the point (10, 40)
        // becomes (10, 15).
        at -= target->GetPosition();
    }
    // Turns null when the window is destroyed, which the press may cause; the release is then
    // dropped.
    wxWeakRef<wxWindow> alive(target);
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        if (!alive)
            break;
        wxMouseEvent e(type);
        e.SetEventObject(target);
        e.SetId(target->GetId());
        e.SetPosition(at);
        e.SetLeftDown(type == wxEVT_LEFT_DOWN);
        e.SetControlDown((nFlags & MK_CONTROL) != 0);
        e.SetShiftDown((nFlags & MK_SHIFT) != 0);
        target->GetEventHandler()->SafelyProcessEvent(e);
    }
}

// Lets waiting events run, for the given number of rounds. Without a running toolkit it does
// nothing.
void VxPumpMessages(int rounds)
{
    if (!VxToolkitRunning())
        return;
    for (int i = 0; i < rounds; ++i) {
        // The argument true makes a call from inside another Yield do nothing instead of raising
        // an error.
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    // Called outside the event handlers, so an exception thrown here passes straight to the
    // caller.
    VxRaisePendingFailure();
}

void VxSetScreenshotDir(const std::string& dir) { H().screenshotDir = dir; }

// Turns a picture's name into a file path and creates the directory. A name containing a slash is
// returned as it is, with no directory made and no ending added.
std::string VxScreenshotPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    std::string dir;
    // The environment outranks the directory set in code, which outranks the default below the
    // working directory.
    if (const char* env = std::getenv("VX_SCREENSHOT_DIR"))
        dir = env;
    else if (!H().screenshotDir.empty())
        dir = H().screenshotDir;
    else
        dir = "screenshots";
    std::error_code ec;
    // With an error code the call does not throw for a directory it cannot make; the failure then
    // appears when the picture is written.
    std::filesystem::create_directories(dir, ec);
    std::string file = name;
    // The length is tested first because size() - 4 would wrap around for shorter names. "main"
    // becomes "main.png" and "main.png" stays.
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".png") != 0)
        file += ".png";
    return dir + "/" + file;
}

bool VxSaveScreenshot(CWnd* pWnd, const std::string& name) { return VxSaveScreenshot(pWnd ? pWnd->GetSafeHwnd() : nullptr, name); }

namespace {
// The toolkit draws through GTK. A window is drawn into a picture of its own, so what the screen
// shows (other tests' windows on the same display, a server too busy to have painted yet) does
// not matter; reading the window's pixels back is the second way. The calls are looked up at run
// time in the libraries the toolkit has loaded, so the build needs no GTK headers.
struct GdkCalls {
    void* (*widgetWindow)(void*) = nullptr;                                  // gtk_widget_get_window
    void* (*fromWindow)(void*, int, int, int, int) = nullptr;                // gdk_pixbuf_get_from_window
    int (*save)(void*, const char*, const char*, void**, ...) = nullptr;     // gdk_pixbuf_save
    void (*unref)(void*) = nullptr;                                          // g_object_unref
    void (*draw)(void*, void*) = nullptr;                                    // gtk_widget_draw
    int (*allocatedWidth)(void*) = nullptr;                                  // gtk_widget_get_allocated_width
    int (*allocatedHeight)(void*) = nullptr;                                 // gtk_widget_get_allocated_height
    void* (*surfaceCreate)(int, int, int) = nullptr;                         // cairo_image_surface_create
    void* (*cairoCreate)(void*) = nullptr;                                   // cairo_create
    void (*cairoDestroy)(void*) = nullptr;                                   // cairo_destroy
    int (*writePng)(void*, const char*) = nullptr;                           // cairo_surface_write_to_png
    void (*surfaceDestroy)(void*) = nullptr;                                 // cairo_surface_destroy
    // Two independent sets: ok covers reading a window's pixels back, canDraw covers drawing the
    // widget. Each is true only if its whole group was found, so callers test one flag instead of
    // each pointer.
    bool ok = false;
    bool canDraw = false;
};

// Leaves the pointer null when the name is not loaded. The type comes from the field, so its
// signature has to agree with the named function.
template <class F>
void Look(F& f, const char* name)
{
    f = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

const GdkCalls& Gdk()
{
    // Looked up once and kept, including what was not found, so the first call has to come after
    // the toolkit's libraries are loaded.
    static GdkCalls calls = [] {
        GdkCalls c;
        Look(c.widgetWindow, "gtk_widget_get_window");
        Look(c.fromWindow, "gdk_pixbuf_get_from_window");
        Look(c.save, "gdk_pixbuf_save");
        Look(c.unref, "g_object_unref");
        Look(c.draw, "gtk_widget_draw");
        Look(c.allocatedWidth, "gtk_widget_get_allocated_width");
        Look(c.allocatedHeight, "gtk_widget_get_allocated_height");
        Look(c.surfaceCreate, "cairo_image_surface_create");
        Look(c.cairoCreate, "cairo_create");
        Look(c.cairoDestroy, "cairo_destroy");
        Look(c.writePng, "cairo_surface_write_to_png");
        Look(c.surfaceDestroy, "cairo_surface_destroy");
        c.ok = c.widgetWindow && c.fromWindow && c.save && c.unref;
        c.canDraw = c.draw && c.allocatedWidth && c.allocatedHeight && c.surfaceCreate && c.cairoCreate &&
                    c.cairoDestroy && c.writePng && c.surfaceDestroy;
        return c;
    }();
    return calls;
}

// Draws the window and its children into an image of its size.
bool SaveByDrawing(wxWindow* w, const std::string& path)
{
    const GdkCalls& g = Gdk();
    void* widget = w->GetHandle();
    if (!g.canDraw || !widget)
        return false;
    const int width = g.allocatedWidth(widget), height = g.allocatedHeight(widget);
    // GTK reports a size of 1 for a widget that has not been laid out, and there is nothing to
    // draw then.
    if (width <= 1 || height <= 1)
        return false;
    void* surface = g.surfaceCreate(1 /* CAIRO_FORMAT_RGB24 */, width, height);
    if (!surface)
        return false;
    void* cr = g.cairoCreate(surface);
    g.draw(widget, cr);
    g.cairoDestroy(cr);
    // Zero means success here, unlike gdk_pixbuf_save, which returns nonzero for it.
    const bool saved = g.writePng(surface, path.c_str()) == 0;
    g.surfaceDestroy(surface);
    return saved;
}

// Reads a part of the top window back. The rectangle is in screen coordinates and the window must
// be realized, or there is no GDK window to read from.
bool SaveFromWindow(wxWindow* top, const wxRect& r, const std::string& path)
{
    const GdkCalls& g = Gdk();
    if (!g.ok || !top->GetHandle())
        return false;
    void* window = g.widgetWindow(top->GetHandle());
    if (!window)
        return false;
    wxPoint origin = top->GetScreenPosition();
    // The call wants positions inside the window: with the window at (100, 50), a rectangle at
    // (110, 90) starts at (10, 40).
    void* pixbuf = g.fromWindow(window, r.x - origin.x, r.y - origin.y, r.width, r.height);
    if (!pixbuf)
        return false;
    // The first null says no error details are wanted; the second ends the variable list of
    // options and must stay.
    int saved = g.save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    // The pixbuf belongs to this function and is released whether or not saving worked.
    g.unref(pixbuf);
    return saved != 0;
}
} // namespace

// Writes a picture of a window and tells whether a file was saved. Three ways are tried in turn:
// drawing the widget, reading the window back and copying the screen. The top window is shown for
// the time needed if it was hidden.
bool VxSaveScreenshot(HWND hWnd, const std::string& name)
{
    if (!VxIsLive(hWnd) || !hWnd->wx || !VxToolkitRunning())
        return false;
    HWND top = VxTopLevelOf(hWnd);
    bool showedTop = false;
    if (top->wx && !top->wx->IsShown()) {
        top->wx->Show();
        showedTop = true;
    }
    top->wx->Raise();
    // Let the windows map and paint before the picture is taken.
    for (int i = 0; i < 20; ++i) {
        // Twenty rounds of 15 ms give the display server about 300 ms, with events handled in
        // between.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    hWnd->wx->Refresh();
    // Refresh only marks the window for painting; Update has it painted now, and the short loop
    // after it lets the result arrive.
    hWnd->wx->Update();
    for (int i = 0; i < 5; ++i) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Measured after the waits, since mapping and layout can still move or resize the window.
    wxRect r = hWnd->wx->GetScreenRect();
    std::string path = VxScreenshotPath(name);
    bool ok = false;
    if (r.width > 0 && r.height > 0) {
        ok = SaveByDrawing(hWnd->wx, path);
        if (!ok)
            ok = SaveFromWindow(top->wx, r, path);
        if (!ok) {
            // The last resort copies what the screen shows at that place, including anything that
            // covers the window.
            wxScreenDC screen;
            wxBitmap bmp(r.width, r.height);
            {
                // The inner block ends the memory DC before saving, as a bitmap should not be used
                // elsewhere while selected into one.
                wxMemoryDC mem(bmp);
                mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
            }
            ok = bmp.SaveFile(VxW(path), wxBITMAP_TYPE_PNG);
        }
    }
    // Hides the window again only if it was shown here and the program has not made it visible
    // meanwhile, which its style tells.
    if (showedTop && VxIsLive(top) && top->wx && !(top->style & WS_VISIBLE))
        top->wx->Hide();
    // Comes after the window is put back, so an exception thrown here does not leave it showing.
    VxRaisePendingFailure();
    return ok;
}
