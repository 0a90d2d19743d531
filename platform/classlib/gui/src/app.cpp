// The application object: start-up, the loop with idle time, the command line, the profile,
// help and the standard commands.
#include "platform/classlib/gui/src/wndimpl.h"
#include "platform/classlib/gui/src/testimpl.h"

#include "platform/win32/registry.h"
#include "platform/win32/system.h"

#include <wx/evtloop.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <strings.h>
#include <unistd.h>

int VxShowMessageBox(HWND hOwner, const char* text, const char* caption, UINT type, UINT helpId, UINT stringId);
UINT VxWithDefaultIcon(UINT nType);

namespace {

CWinApp* g_app = nullptr;
int g_waitDepth = 0;
thread_local UINT t_promptId = 0;

// The help routine shows its topic in a small window of its own (outside tests).
void InstallHelpWindow()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    VxSetHelpHook([](DWORD context, UINT command, const std::string& text) {
        (void)context;
        (void)command;
        if (VxTestMode() || !VxToolkitRunning() || text.empty())
            return;
        static wxFrame* frame = nullptr;
        static wxStaticText* label = nullptr;
        if (!frame) {
            frame = new wxFrame(nullptr, wxID_ANY, "Help", wxDefaultPosition, wxSize(320, 100),
                                wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP);
            frame->SetBackgroundColour(VxColour(GetSysColor(COLOR_BTNFACE)));
            label = new wxStaticText(frame, wxID_ANY, VxW(text), wxPoint(16, 24));
            frame->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
                if (e.CanVeto()) {
                    e.Veto();
                    frame->Hide();
                } else {
                    frame->Destroy();
                    frame = nullptr;
                }
            });
        }
        label->SetLabel(VxW(text));
        frame->Show();
        frame->Raise();
    });
}

std::string IniPath(const CString& profileName)
{
    std::string name = static_cast<LPCSTR>(profileName);
    if (!name.empty() && name[0] == '/')
        return name;
    char dir[4096];
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    std::string folder = (n > 0 && n < sizeof dir) ? std::string(dir) : VxHomeFolder();
    return folder + "/" + name;
}

// The profile file: sections of "name=value" lines.
using IniData = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

IniData ReadIni(const std::string& path)
{
    IniData data;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t e = line.find(']');
            data.push_back({line.substr(1, e == std::string::npos ? std::string::npos : e - 1), {}});
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || data.empty())
            continue;
        data.back().second.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    return data;
}

bool WriteIni(const std::string& path, const IniData& data)
{
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        VxMakeFolders(path.substr(0, slash));
    // A whole new file replaces the old one, so a crash never leaves half a profile.
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    std::string text;
    for (auto& [section, entries] : data) {
        text += "[" + section + "]\r\n";
        for (auto& [k, v] : entries)
            text += k + "=" + v + "\r\n";
        text += "\r\n";
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

CWinApp* AfxGetApp() { return g_app; }

LPCTSTR AfxGetAppName()
{
    if (!g_app)
        return nullptr;
    return g_app->m_pszAppName;
}

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle()
{
    HINSTANCE h = AfxGetResourceHandle();
    return h ? h : (g_app ? g_app->m_hInstance : nullptr);
}

int VxWaitCursorDepth() { return g_waitDepth; }

// ---------------------------------------------------------------------------------------------
// Command line

CCommandLineInfo::CCommandLineInfo() : m_nShellCommand(FileNew) {}

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag) {
        if (strcasecmp(pszParam, "pt") == 0)
            m_nShellCommand = FilePrintTo;
        else if (strcasecmp(pszParam, "p") == 0)
            m_nShellCommand = FilePrint;
        else if (strcasecmp(pszParam, "Unregister") == 0 || strcasecmp(pszParam, "Unregserver") == 0)
            m_nShellCommand = AppUnregister;
        else if (strcasecmp(pszParam, "dde") == 0)
            m_nShellCommand = FileDDE;
        else if (strcasecmp(pszParam, "Embedding") == 0) {
            m_bRunEmbedded = TRUE;
            m_bShowSplash = FALSE;
        } else if (strcasecmp(pszParam, "Automation") == 0) {
            m_bRunAutomated = TRUE;
            m_bShowSplash = FALSE;
        }
    } else {
        if (m_strFileName.IsEmpty())
            m_strFileName = pszParam;
        else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
            m_strPrinterName = pszParam;
        else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
            m_strDriverName = pszParam;
        else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
            m_strPortName = pszParam;
    }
    if (bLast) {
        if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
            m_nShellCommand = FileOpen;
        m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
    }
}

// ---------------------------------------------------------------------------------------------
// CWinApp

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    // One application object per program; its construction happens before start-up.
    g_app = this;
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
}

CWinApp::~CWinApp()
{
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    for (CDocTemplate* t : m_templates)
        delete t;
    m_templates.clear();
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::VxSetArguments(int argc, char** argv)
{
    m_args.clear();
    for (int i = 0; i < argc; ++i)
        m_args.push_back(argv[i] ? argv[i] : "");
    std::string exe = m_args.empty() ? std::string("program") : m_args[0];
    size_t slash = exe.find_last_of('/');
    if (slash != std::string::npos)
        exe = exe.substr(slash + 1);
    size_t dot = exe.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        exe = exe.substr(0, dot);
    m_strExeName = exe.c_str();
    m_pszExeName = m_strExeName;
    std::string cmd;
    for (size_t i = 1; i < m_args.size(); ++i)
        cmd += (i > 1 ? " " : "") + m_args[i];
    m_strCmdLine = cmd.c_str();
    m_lpCmdLine = const_cast<LPTSTR>(static_cast<LPCTSTR>(m_strCmdLine));
    if (!m_pszAppName) {
        // The title string of the program, else its file name.
        if (!m_strAppName.LoadString(AFX_IDS_APP_TITLE))
            m_strAppName = m_strExeName;
        m_pszAppName = m_strAppName;
    }
    if (!m_pszProfileName) {
        m_strProfileName = m_strExeName + ".INI";
        m_strProfileName.MakeUpper();
        m_pszProfileName = m_strProfileName;
    }
    if (!m_pszHelpFilePath) {
        m_strHelpPath = m_strExeName + ".HLP";
        m_pszHelpFilePath = m_strHelpPath;
    }
}

BOOL CWinApp::InitApplication()
{
    if (m_args.empty()) {
        char arg0[] = "program";
        char* argv[] = {arg0, nullptr};
        VxSetArguments(1, argv);
    }
    return TRUE;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    return m_nExitCode;
}

void CWinApp::VxQuit(int nExitCode)
{
    m_nExitCode = nExitCode;
    m_bQuit = TRUE;
    if (m_bRunning && wxTheApp) {
        if (wxEventLoopBase* loop = wxTheApp->GetMainLoop())
            loop->Exit(nExitCode);
    }
}

int CWinApp::Run()
{
    if (!VxEnsureToolkit())
        return ExitInstance();
    if (!m_bQuit && m_pMainWnd) {
        m_bRunning = TRUE;
        wxTheApp->SetExitOnFrameDelete(false);
        wxTheApp->MainLoop();
        m_bRunning = FALSE;
    }
    return ExitInstance();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    if (lCount <= 0) {
        // Toolbars, status panes and titles follow the update rules.
        if (m_pMainWnd && VxIsLive(m_pMainWnd->m_hWnd)) {
            m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        for (HWND h : VxTopLevelWindows()) {
            if (m_pMainWnd && h == m_pMainWnd->m_hWnd)
                continue;
            if (CWnd* p = CWnd::FromHandlePermanent(h))
                if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd)) && (h->style & WS_VISIBLE)) {
                    p->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
                    p->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
                }
        }
        return TRUE;
    }
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }
BOOL CWinApp::IsIdleMessage(MSG*) { return TRUE; }

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate)
        m_templates.push_back(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const
{
    return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    intptr_t i = reinterpret_cast<intptr_t>(pos);
    if (i <= 0 || static_cast<size_t>(i) > m_templates.size()) {
        pos = nullptr;
        return nullptr;
    }
    CDocTemplate* t = m_templates[static_cast<size_t>(i - 1)];
    pos = static_cast<size_t>(i) < m_templates.size() ? reinterpret_cast<POSITION>(i + 1) : nullptr;
    return t;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    if (m_templates.empty() || !lpszFileName)
        return nullptr;
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    for (CDocTemplate* t : m_templates) {
        CDocument* match = nullptr;
        CDocTemplate::Confidence c = t->MatchDocType(lpszFileName, match);
        if (c > bestMatch) {
            bestMatch = c;
            best = t;
            open = match;
        }
    }
    if (bestMatch == CDocTemplate::yesAlreadyOpen && open) {
        // The document is up already: its frame comes to the front.
        POSITION pos = open->GetFirstViewPosition();
        if (CView* v = pos ? open->GetNextView(pos) : nullptr)
            if (CFrameWnd* f = v->GetParentFrame())
                f->ActivateFrame();
        return open;
    }
    return best ? best->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(lpszPathName);
}

BOOL CWinApp::SaveAllModified()
{
    for (CDocTemplate* t : m_templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (CDocTemplate* t : m_templates)
        t->CloseAllDocuments(bEndSession);
}

int CWinApp::GetOpenDocumentCount()
{
    int n = 0;
    for (CDocTemplate* t : m_templates) {
        POSITION pos = t->GetFirstDocPosition();
        while (pos) {
            t->GetNextDoc(pos);
            ++n;
        }
    }
    return n;
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate* pTemplate)
{
    CString filter, defExt;
    std::vector<CDocTemplate*> list;
    if (pTemplate)
        list.push_back(pTemplate);
    else
        list = m_templates;
    for (CDocTemplate* t : list) {
        CString name, ext;
        if (t->GetDocString(name, CDocTemplate::filterName) && t->GetDocString(ext, CDocTemplate::filterExt) &&
            !name.IsEmpty() && !ext.IsEmpty()) {
            filter += VxFilterFromDocString(name, ext);
            if (defExt.IsEmpty())
                defExt = ext.GetLength() > 1 && ext[0] == '.' ? ext.Mid(1) : ext;
        }
    }
    CString all;
    all = VxLibraryString(AFX_IDS_ALLFILTER);
    filter += all + "|*.*||";
    CFileDialog dlg(bOpenFileDialog, defExt.IsEmpty() ? nullptr : static_cast<LPCSTR>(defExt), fileName, lFlags | OFN_HIDEREADONLY,
                    filter, m_pMainWnd);
    CString title;
    title = VxLibraryString(nIDSTitle);
    dlg.m_ofn.lpstrTitle = title.IsEmpty() ? nullptr : static_cast<LPCSTR>(title);
    if (dlg.DoModal() != IDOK)
        return FALSE;
    fileName = dlg.GetPathName();
    return TRUE;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    for (size_t i = 1; i < m_args.size(); ++i) {
        const std::string& a = m_args[i];
        bool bLast = i + 1 == m_args.size();
        bool flag = false;
        std::string param = a;
        // Paths begin with '/' here; only the class library's own words count as flags then.
        if (!a.empty() && a[0] == '-') {
            flag = true;
            param = a.substr(1);
        } else if (a.size() > 1 && a[0] == '/' && a.find('/', 1) == std::string::npos) {
            static const char* flags[] = {"p", "pt", "dde", "embedding", "automation", "unregister", "unregserver"};
            for (const char* f : flags)
                if (strcasecmp(a.c_str() + 1, f) == 0) {
                    flag = true;
                    param = a.substr(1);
                }
        }
        rCmdInfo.ParseParam(param.c_str(), flag, bLast);
    }
    if (m_args.size() <= 1)
        rCmdInfo.ParseParam("", TRUE, TRUE);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    BOOL bResult = TRUE;
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr))
            OnFileNew();
        if (!m_pMainWnd)
            bResult = FALSE;
        break;
    case CCommandLineInfo::FileOpen:
        if (!OpenDocumentFile(rCmdInfo.m_strFileName))
            bResult = FALSE;
        break;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        if (!OpenDocumentFile(rCmdInfo.m_strFileName)) {
            bResult = FALSE;
            break;
        }
        if (m_pMainWnd)
            m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        bResult = FALSE;   // printing from the command line ends the program
        break;
    case CCommandLineInfo::FileDDE:
        m_nCmdShow = SW_HIDE;
        break;
    case CCommandLineInfo::AppUnregister:
        bResult = FALSE;
        break;
    default:
        break;
    }
    return bResult;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    if (nMaxMRU == 0)
        return;
    delete m_pRecentFileList;
    m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(std::min(nMaxMRU, 16u)));
    m_pRecentFileList->ReadList();
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
    m_pszRegistryKey = m_strRegistryKey.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strRegistryKey);
    // With a registry key the profile name is the program's name.
    m_strProfileName = m_pszAppName ? m_pszAppName : m_pszExeName;
    m_pszProfileName = m_strProfileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

namespace {
HKEY OpenSectionKey(CWinApp* app, LPCTSTR lpszSection, bool create)
{
    std::string path = std::string("Software\\") + app->m_pszRegistryKey + "\\" + (app->m_pszProfileName ? app->m_pszProfileName : "") +
                       "\\" + lpszSection;
    HKEY key = nullptr;
    LONG r = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr)
                    : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    return r == ERROR_SUCCESS ? key : nullptr;
}
} // namespace

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(this, lpszSection, false);
        if (!key)
            return static_cast<UINT>(nDefault);
        DWORD value = 0, type = 0, size = sizeof value;
        LONG r = RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return (r == ERROR_SUCCESS && type == REG_DWORD) ? value : static_cast<UINT>(nDefault);
    }
    CString s = GetProfileString(lpszSection, lpszEntry, nullptr);
    if (s.IsEmpty())
        return static_cast<UINT>(nDefault);
    return static_cast<UINT>(std::atoi(s));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(this, lpszSection, true);
        if (!key)
            return FALSE;
        DWORD v = static_cast<DWORD>(nValue);
        LONG r = RegSetValueExA(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        RegCloseKey(key);
        return r == ERROR_SUCCESS;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, buf);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    if (!lpszSection || !lpszEntry)
        return CString(lpszDefault);
    if (m_pszRegistryKey) {
        HKEY key = OpenSectionKey(this, lpszSection, false);
        if (!key)
            return CString(lpszDefault);
        DWORD type = 0, size = 0;
        LONG r = RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size);
        CString out(lpszDefault);
        if (r == ERROR_SUCCESS && type == REG_SZ && size > 0 && size < (1u << 20)) {
            std::vector<BYTE> buf(size + 1, 0);
            if (RegQueryValueExA(key, lpszEntry, nullptr, &type, buf.data(), &size) == ERROR_SUCCESS)
                out = reinterpret_cast<const char*>(buf.data());
        }
        RegCloseKey(key);
        return out;
    }
    IniData data = ReadIni(IniPath(m_pszProfileName ? CString(m_pszProfileName) : CString("PROGRAM.INI")));
    for (auto& [section, entries] : data)
        if (strcasecmp(section.c_str(), lpszSection) == 0)
            for (auto& [k, v] : entries)
                if (strcasecmp(k.c_str(), lpszEntry) == 0)
                    return CString(v.c_str());
    return CString(lpszDefault);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    if (!lpszSection)
        return FALSE;
    if (m_pszRegistryKey) {
        if (!lpszEntry) {
            // No entry: the whole section goes.
            std::string parent = std::string("Software\\") + m_pszRegistryKey + "\\" + (m_pszProfileName ? m_pszProfileName : "");
            HKEY appKey = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_ALL_ACCESS, &appKey) != ERROR_SUCCESS)
                return TRUE;
            LONG r = RegDeleteKeyA(appKey, lpszSection);
            RegCloseKey(appKey);
            return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
        }
        HKEY key = OpenSectionKey(this, lpszSection, true);
        if (!key)
            return FALSE;
        LONG r;
        if (!lpszValue)
            r = RegDeleteValueA(key, lpszEntry);
        else
            r = RegSetValueExA(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                               static_cast<DWORD>(std::strlen(lpszValue) + 1));
        RegCloseKey(key);
        return r == ERROR_SUCCESS || (!lpszValue && r == ERROR_FILE_NOT_FOUND);
    }
    std::string path = IniPath(m_pszProfileName ? CString(m_pszProfileName) : CString("PROGRAM.INI"));
    IniData data = ReadIni(path);
    auto sec = data.end();
    for (auto it = data.begin(); it != data.end(); ++it)
        if (strcasecmp(it->first.c_str(), lpszSection) == 0)
            sec = it;
    if (!lpszEntry) {
        // No entry: the whole section goes.
        if (sec != data.end())
            data.erase(sec);
        return WriteIni(path, data);
    }
    if (sec == data.end()) {
        if (!lpszValue)
            return TRUE;
        data.push_back({lpszSection, {}});
        sec = data.end() - 1;
    }
    auto& entries = sec->second;
    auto ent = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (strcasecmp(it->first.c_str(), lpszEntry) == 0)
            ent = it;
    if (!lpszValue) {
        if (ent != entries.end())
            entries.erase(ent);
    } else {
        // Line ends would break the profile's lines.
        std::string v = lpszValue;
        for (char& c : v)
            if (c == '\r' || c == '\n')
                c = ' ';
        if (ent != entries.end())
            ent->second = v;
        else
            entries.push_back({lpszEntry, v});
    }
    return WriteIni(path, data);
}

// The look is three-dimensional here anyway.
BOOL CWinApp::Enable3dControls() { return TRUE; }
BOOL CWinApp::Enable3dControlsStatic() { return TRUE; }

void CWinApp::SetDialogBkColor(COLORREF clrCtlBk, COLORREF clrCtlText)
{
    m_bDialogColors = true;
    m_clrDlgBk = clrCtlBk;
    m_clrDlgText = clrCtlText;
}

bool CWinApp::VxDialogColors(COLORREF& back, COLORREF& text) const
{
    if (!m_bDialogColors)
        return false;
    back = m_clrDlgBk;
    text = m_clrDlgText;
    return true;
}

HCURSOR CWinApp::LoadCursor(UINT nIDResource) const { return LoadCursor(MAKEINTRESOURCE(nIDResource)); }
HCURSOR CWinApp::LoadCursor(LPCTSTR lpszResourceName) const
{
    return ::LoadCursor(AfxFindResourceHandle(lpszResourceName, RT_GROUP_CURSOR), lpszResourceName);
}
HCURSOR CWinApp::LoadStandardCursor(LPCTSTR lpszCursorName) const { return ::LoadCursor(nullptr, lpszCursorName); }
HCURSOR CWinApp::LoadOEMCursor(UINT nIDCursor) const { return ::LoadCursor(nullptr, MAKEINTRESOURCE(nIDCursor)); }
HICON CWinApp::LoadIcon(UINT nIDResource) const { return LoadIcon(MAKEINTRESOURCE(nIDResource)); }
HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const
{
    return ::LoadIcon(AfxFindResourceHandle(lpszResourceName, RT_GROUP_ICON), lpszResourceName);
}
HICON CWinApp::LoadStandardIcon(LPCTSTR lpszIconName) const { return ::LoadIcon(nullptr, lpszIconName); }

void CWinApp::DoWaitCursor(int nCode)
{
    if (nCode > 0) {
        ++m_nWaitCursorCount;
        ++g_waitDepth;
        if (VxToolkitRunning())
            wxBeginBusyCursor();
    } else if (nCode < 0) {
        if (m_nWaitCursorCount > 0) {
            --m_nWaitCursorCount;
            --g_waitDepth;
            if (VxToolkitRunning() && wxIsBusy())
                wxEndBusyCursor();
        }
    } else if (m_nWaitCursorCount > 0 && VxToolkitRunning() && !wxIsBusy()) {
        // After a message box the wait cursor comes back.
        wxBeginBusyCursor();
    }
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    InstallHelpWindow();
    VxWinHelp(static_cast<DWORD>(dwData), nCmd);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt)
{
    UINT stringId = t_promptId;
    t_promptId = 0;
    CWnd* main = m_pMainWnd;
    // A wait cursor gives way to the arrow while the box is up.
    bool busy = m_nWaitCursorCount > 0 && VxToolkitRunning() && wxIsBusy();
    if (busy)
        wxEndBusyCursor();
    int r = VxShowMessageBox(main ? main->GetSafeHwnd() : nullptr, lpszPrompt, m_pszAppName ? m_pszAppName : "", VxWithDefaultIcon(nType), nIDPrompt,
                             stringId);
    if (busy)
        DoWaitCursor(0);
    return r;
}

// The string's identifier reaches the record of the box through the program's DoMessageBox.
void VxSetPromptStringId(UINT nID) { t_promptId = nID; }

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CWinApp::OnFileNew()
{
    if (m_templates.empty())
        return;
    m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString name;
    if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr))
        return;
    OpenDocumentFile(name);
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnHelp()
{
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_COMMANDHELP, 0, 0);
}

void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }
void CWinApp::OnHelpFinder() { WinHelp(0, HELP_FINDER); }
void CWinApp::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }
void CWinApp::OnContextHelp() { m_bHelpMode = !m_bHelpMode; }

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (!m_pRecentFileList)
        return FALSE;
    int index = static_cast<int>(nID) - ID_FILE_MRU_FILE1;
    if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].IsEmpty())
        return FALSE;
    CString path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}

// ---------------------------------------------------------------------------------------------
// The program's start

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "no application object\n");
        return 1;
    }
    app->VxSetArguments(argc, argv);
    if (!VxEnsureToolkit()) {
        std::fprintf(stderr, "%s: cannot open the display\n", app->m_pszExeName ? app->m_pszExeName : "program");
        return 1;
    }
    InstallHelpWindow();
    int code;
    if (!app->InitApplication() || !app->InitInstance()) {
        if (app->m_pMainWnd && VxIsLive(app->m_pMainWnd->m_hWnd))
            app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
        return code ? code : 1;
    }
    code = app->Run();
    return code;
}

// ---------------------------------------------------------------------------------------------
// Wait cursor

CWaitCursor::CWaitCursor()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(1);
    else
        ++g_waitDepth;
}

CWaitCursor::~CWaitCursor()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(-1);
    else if (g_waitDepth > 0)
        --g_waitDepth;
}

void CWaitCursor::Restore()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(0);
}
