// Reader of the resource descriptions (RESOURCES.md). Used both by the build tool, which checks
// a description and embeds it, and at run time, where the embedded text is read once.
#include "platform/classlib/gui/afxres.h"
#include "platform/classlib/gui/resources.h"

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace {

// ---------------------------------------------------------------------------------------------
// Named constants the descriptions may use without defining them.

#define VXC(name) {#name, static_cast<long long>(name)}
// Turns a resource description in text form into a VxResourceSet. VxParseResourceText first
// flattens it: the macros of the included headers are gathered in front and the include lines
// become comments. The flat text is then tokenized, with a marker left wherever a directive stood,
// and a recursive-descent Parser reads the statements, applying a #define when it passes the
// marker. Names are evaluated on use, from the description's macros first and from this table of
// built-in constants after that. Inside the parser an error is a thrown string; outside it is
// false plus a message.
const std::unordered_map<std::string, long long>& BuiltinConstants()
{
    // The stringizing operator takes the name as spelled while the cast takes its value, so a
    // constant is listed once and its key cannot drift from it. The table is built at the first
    // call, which makes it usable while other static objects are still being constructed.
    static const std::unordered_map<std::string, long long> table = {
        VXC(WS_OVERLAPPED), VXC(WS_POPUP), VXC(WS_CHILD), VXC(WS_MINIMIZE), VXC(WS_VISIBLE),
        VXC(WS_DISABLED), VXC(WS_CLIPSIBLINGS), VXC(WS_CLIPCHILDREN), VXC(WS_MAXIMIZE),
        VXC(WS_CAPTION), VXC(WS_BORDER), VXC(WS_DLGFRAME), VXC(WS_VSCROLL), VXC(WS_HSCROLL),
        VXC(WS_SYSMENU), VXC(WS_THICKFRAME), VXC(WS_GROUP), VXC(WS_TABSTOP), VXC(WS_MINIMIZEBOX),
        VXC(WS_MAXIMIZEBOX), VXC(WS_TILED), VXC(WS_ICONIC), VXC(WS_SIZEBOX),
        VXC(WS_OVERLAPPEDWINDOW), VXC(WS_TILEDWINDOW), VXC(WS_POPUPWINDOW), VXC(WS_CHILDWINDOW),
        VXC(WS_EX_DLGMODALFRAME), VXC(WS_EX_NOPARENTNOTIFY), VXC(WS_EX_TOPMOST),
        VXC(WS_EX_ACCEPTFILES), VXC(WS_EX_TRANSPARENT), VXC(WS_EX_MDICHILD),
        VXC(WS_EX_TOOLWINDOW), VXC(WS_EX_WINDOWEDGE), VXC(WS_EX_CLIENTEDGE),
        VXC(WS_EX_CONTEXTHELP), VXC(WS_EX_RIGHT), VXC(WS_EX_LEFT), VXC(WS_EX_RTLREADING),
        VXC(WS_EX_LTRREADING), VXC(WS_EX_LEFTSCROLLBAR), VXC(WS_EX_RIGHTSCROLLBAR),
        VXC(WS_EX_CONTROLPARENT), VXC(WS_EX_STATICEDGE), VXC(WS_EX_APPWINDOW),
        VXC(WS_EX_OVERLAPPEDWINDOW), VXC(WS_EX_PALETTEWINDOW),
        VXC(DS_ABSALIGN), VXC(DS_SYSMODAL), VXC(DS_3DLOOK), VXC(DS_FIXEDSYS),
        VXC(DS_NOFAILCREATE), VXC(DS_LOCALEDIT), VXC(DS_SETFONT), VXC(DS_MODALFRAME),
        VXC(DS_NOIDLEMSG), VXC(DS_SETFOREGROUND), VXC(DS_CONTROL), VXC(DS_CENTER),
        VXC(DS_CENTERMOUSE), VXC(DS_CONTEXTHELP),
        VXC(BS_PUSHBUTTON), VXC(BS_DEFPUSHBUTTON), VXC(BS_CHECKBOX), VXC(BS_AUTOCHECKBOX),
        VXC(BS_RADIOBUTTON), VXC(BS_3STATE), VXC(BS_AUTO3STATE), VXC(BS_GROUPBOX),
        VXC(BS_USERBUTTON), VXC(BS_AUTORADIOBUTTON), VXC(BS_OWNERDRAW), VXC(BS_LEFTTEXT),
        VXC(BS_RIGHTBUTTON), VXC(BS_TEXT), VXC(BS_ICON), VXC(BS_BITMAP), VXC(BS_LEFT),
        VXC(BS_RIGHT), VXC(BS_CENTER), VXC(BS_TOP), VXC(BS_BOTTOM), VXC(BS_VCENTER),
        VXC(BS_PUSHLIKE), VXC(BS_MULTILINE), VXC(BS_NOTIFY), VXC(BS_FLAT),
        VXC(ES_LEFT), VXC(ES_CENTER), VXC(ES_RIGHT), VXC(ES_MULTILINE), VXC(ES_UPPERCASE),
        VXC(ES_LOWERCASE), VXC(ES_PASSWORD), VXC(ES_AUTOVSCROLL), VXC(ES_AUTOHSCROLL),
        VXC(ES_NOHIDESEL), VXC(ES_OEMCONVERT), VXC(ES_READONLY), VXC(ES_WANTRETURN),
        VXC(ES_NUMBER),
        VXC(SS_LEFT), VXC(SS_CENTER), VXC(SS_RIGHT), VXC(SS_ICON), VXC(SS_BLACKRECT),
        VXC(SS_GRAYRECT), VXC(SS_WHITERECT), VXC(SS_BLACKFRAME), VXC(SS_GRAYFRAME),
        VXC(SS_WHITEFRAME), VXC(SS_USERITEM), VXC(SS_SIMPLE), VXC(SS_LEFTNOWORDWRAP),
        VXC(SS_OWNERDRAW), VXC(SS_BITMAP), VXC(SS_ENHMETAFILE), VXC(SS_ETCHEDHORZ),
        VXC(SS_ETCHEDVERT), VXC(SS_ETCHEDFRAME), VXC(SS_NOPREFIX), VXC(SS_NOTIFY),
        VXC(SS_CENTERIMAGE), VXC(SS_RIGHTJUST), VXC(SS_REALSIZEIMAGE), VXC(SS_SUNKEN),
        VXC(SS_ENDELLIPSIS), VXC(SS_PATHELLIPSIS), VXC(SS_WORDELLIPSIS),
        VXC(LBS_NOTIFY), VXC(LBS_SORT), VXC(LBS_NOREDRAW), VXC(LBS_MULTIPLESEL),
        VXC(LBS_OWNERDRAWFIXED), VXC(LBS_OWNERDRAWVARIABLE), VXC(LBS_HASSTRINGS),
        VXC(LBS_USETABSTOPS), VXC(LBS_NOINTEGRALHEIGHT), VXC(LBS_MULTICOLUMN),
        VXC(LBS_WANTKEYBOARDINPUT), VXC(LBS_EXTENDEDSEL), VXC(LBS_DISABLENOSCROLL),
        VXC(LBS_NODATA), VXC(LBS_NOSEL), VXC(LBS_STANDARD),
        VXC(CBS_SIMPLE), VXC(CBS_DROPDOWN), VXC(CBS_DROPDOWNLIST), VXC(CBS_OWNERDRAWFIXED),
        VXC(CBS_OWNERDRAWVARIABLE), VXC(CBS_AUTOHSCROLL), VXC(CBS_OEMCONVERT), VXC(CBS_SORT),
        VXC(CBS_HASSTRINGS), VXC(CBS_NOINTEGRALHEIGHT), VXC(CBS_DISABLENOSCROLL),
        VXC(CBS_UPPERCASE), VXC(CBS_LOWERCASE),
        VXC(SBS_HORZ), VXC(SBS_VERT),
        VXC(CCS_TOP), VXC(CCS_NOMOVEY), VXC(CCS_BOTTOM), VXC(CCS_NORESIZE),
        VXC(CCS_NOPARENTALIGN), VXC(CCS_ADJUSTABLE), VXC(CCS_NODIVIDER),
        VXC(LVS_ICON), VXC(LVS_REPORT), VXC(LVS_SMALLICON), VXC(LVS_LIST), VXC(LVS_SINGLESEL),
        VXC(LVS_SHOWSELALWAYS), VXC(LVS_SORTASCENDING), VXC(LVS_SORTDESCENDING),
        VXC(LVS_SHAREIMAGELISTS), VXC(LVS_NOLABELWRAP), VXC(LVS_AUTOARRANGE),
        VXC(LVS_EDITLABELS), VXC(LVS_OWNERDRAWFIXED), VXC(LVS_ALIGNTOP), VXC(LVS_ALIGNLEFT),
        VXC(LVS_OWNERDATA), VXC(LVS_NOSCROLL), VXC(LVS_NOCOLUMNHEADER), VXC(LVS_NOSORTHEADER),
        VXC(TVS_HASBUTTONS), VXC(TVS_HASLINES), VXC(TVS_LINESATROOT), VXC(TVS_EDITLABELS),
        VXC(TVS_DISABLEDRAGDROP), VXC(TVS_SHOWSELALWAYS),
        VXC(TCS_SCROLLOPPOSITE), VXC(TCS_BOTTOM), VXC(TCS_RIGHT), VXC(TCS_FORCEICONLEFT),
        VXC(TCS_FORCELABELLEFT), VXC(TCS_HOTTRACK), VXC(TCS_VERTICAL), VXC(TCS_TABS),
        VXC(TCS_BUTTONS), VXC(TCS_SINGLELINE), VXC(TCS_MULTILINE), VXC(TCS_RIGHTJUSTIFY),
        VXC(TCS_FIXEDWIDTH), VXC(TCS_RAGGEDRIGHT), VXC(TCS_FOCUSONBUTTONDOWN),
        VXC(TCS_OWNERDRAWFIXED), VXC(TCS_TOOLTIPS), VXC(TCS_FOCUSNEVER),
        VXC(PBS_SMOOTH), VXC(PBS_VERTICAL),
        VXC(UDS_WRAP), VXC(UDS_SETBUDDYINT), VXC(UDS_ALIGNRIGHT), VXC(UDS_ALIGNLEFT),
        VXC(UDS_AUTOBUDDY), VXC(UDS_ARROWKEYS), VXC(UDS_HORZ), VXC(UDS_NOTHOUSANDS),
        VXC(TBSTYLE_TOOLTIPS), VXC(TBSTYLE_WRAPABLE), VXC(TBSTYLE_FLAT),
        VXC(IDOK), VXC(IDCANCEL), VXC(IDABORT), VXC(IDRETRY), VXC(IDIGNORE), VXC(IDYES),
        VXC(IDNO), VXC(IDCLOSE), VXC(IDHELP), VXC(IDC_STATIC),
        VXC(VK_BACK), VXC(VK_TAB), VXC(VK_CLEAR), VXC(VK_RETURN), VXC(VK_SHIFT),
        VXC(VK_CONTROL), VXC(VK_MENU), VXC(VK_PAUSE), VXC(VK_CAPITAL), VXC(VK_ESCAPE),
        VXC(VK_SPACE), VXC(VK_PRIOR), VXC(VK_NEXT), VXC(VK_END), VXC(VK_HOME), VXC(VK_LEFT),
        VXC(VK_UP), VXC(VK_RIGHT), VXC(VK_DOWN), VXC(VK_INSERT), VXC(VK_DELETE), VXC(VK_HELP),
        VXC(VK_NUMPAD0), VXC(VK_NUMPAD1), VXC(VK_NUMPAD2), VXC(VK_NUMPAD3), VXC(VK_NUMPAD4),
        VXC(VK_NUMPAD5), VXC(VK_NUMPAD6), VXC(VK_NUMPAD7), VXC(VK_NUMPAD8), VXC(VK_NUMPAD9),
        VXC(VK_MULTIPLY), VXC(VK_ADD), VXC(VK_SEPARATOR), VXC(VK_SUBTRACT), VXC(VK_DECIMAL),
        VXC(VK_DIVIDE), VXC(VK_F1), VXC(VK_F2), VXC(VK_F3), VXC(VK_F4), VXC(VK_F5), VXC(VK_F6),
        VXC(VK_F7), VXC(VK_F8), VXC(VK_F9), VXC(VK_F10), VXC(VK_F11), VXC(VK_F12),
        VXC(VK_NUMLOCK), VXC(VK_SCROLL),
        VXC(FW_DONTCARE), VXC(FW_THIN), VXC(FW_LIGHT), VXC(FW_NORMAL), VXC(FW_REGULAR),
        VXC(FW_MEDIUM), VXC(FW_SEMIBOLD), VXC(FW_BOLD), VXC(FW_HEAVY),
        VXC(ID_SEPARATOR), VXC(ID_FILE_NEW), VXC(ID_FILE_OPEN), VXC(ID_FILE_CLOSE),
        VXC(ID_FILE_SAVE), VXC(ID_FILE_SAVE_AS), VXC(ID_FILE_PAGE_SETUP),
        VXC(ID_FILE_PRINT_SETUP), VXC(ID_FILE_PRINT), VXC(ID_FILE_PRINT_DIRECT),
        VXC(ID_FILE_PRINT_PREVIEW), VXC(ID_FILE_MRU_FILE1), VXC(ID_FILE_MRU_FILE2),
        VXC(ID_FILE_MRU_FILE3), VXC(ID_FILE_MRU_FILE4), VXC(ID_EDIT_CLEAR),
        VXC(ID_EDIT_CLEAR_ALL), VXC(ID_EDIT_COPY), VXC(ID_EDIT_CUT), VXC(ID_EDIT_FIND),
        VXC(ID_EDIT_PASTE), VXC(ID_EDIT_PASTE_LINK), VXC(ID_EDIT_PASTE_SPECIAL),
        VXC(ID_EDIT_REPEAT), VXC(ID_EDIT_REPLACE), VXC(ID_EDIT_SELECT_ALL), VXC(ID_EDIT_UNDO),
        VXC(ID_EDIT_REDO), VXC(ID_APP_ABOUT), VXC(ID_APP_EXIT), VXC(ID_HELP_INDEX),
        VXC(ID_HELP_FINDER), VXC(ID_HELP_USING), VXC(ID_CONTEXT_HELP), VXC(ID_HELP),
        VXC(ID_DEFAULT_HELP), VXC(ID_NEXT_PANE), VXC(ID_PREV_PANE), VXC(ID_VIEW_TOOLBAR),
        VXC(ID_VIEW_STATUS_BAR), VXC(ID_INDICATOR_EXT), VXC(ID_INDICATOR_CAPS),
        VXC(ID_INDICATOR_NUM), VXC(ID_INDICATOR_SCRL), VXC(ID_INDICATOR_OVR),
        VXC(ID_INDICATOR_REC), VXC(ID_INDICATOR_KANA), VXC(ID_APPLY_NOW), VXC(ID_WIZBACK),
        VXC(ID_WIZNEXT), VXC(ID_WIZFINISH), VXC(AFX_IDS_APP_TITLE), VXC(AFX_IDS_IDLEMESSAGE),
        VXC(AFX_IDS_HELPMODEMESSAGE), VXC(AFX_IDW_TOOLBAR), VXC(AFX_IDW_STATUS_BAR),
        VXC(AFX_IDW_PANE_FIRST), VXC(AFX_IDC_NODROPCRSR),
    };
    return table;
}
#undef VXC

// ---------------------------------------------------------------------------------------------
// Preprocessing: #include (symbols only) and #define.

std::string FolderOf(const std::string& path)
{
    // "res/app.rc" gives "res" and "app.rc" gives ".", so the caller can append a slash and a name
    // in both cases.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool ReadFile(const std::string& path, std::string& text)
{
    // Binary mode leaves carriage returns in the text; LogicalLines takes them off the line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

std::string Trim(const std::string& s)
{
    // The casts to unsigned char matter: isspace is undefined for negative values, and bytes above
    // 127 are negative where char is signed. Text of blanks alone comes back empty.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Splits into logical lines (a backslash at a line's end joins the next line), keeping the
// number of the first physical line of each.
std::vector<std::pair<int, std::string>> LogicalLines(const std::string& text)
{
    // The text "A \", "B", "C" on three lines gives the pairs (1, "A B") and (3, "C"). Empty text
    // gives one empty line, and so does the end of a text that closes with a newline.
    std::vector<std::pair<int, std::string>> lines;
    int line = 1;
    size_t i = 0;
    while (i <= text.size()) {
        int first = line;
        std::string cur;
        for (;;) {
            size_t nl = text.find('\n', i);
            std::string part = text.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
            if (!part.empty() && part.back() == '\r')
                part.pop_back();
            // One past the size marks the end: the outer loop stops there, while a position equal
            // to the size still stands for a last, empty line.
            i = nl == std::string::npos ? text.size() + 1 : nl + 1;
            if (nl != std::string::npos)
                ++line;
            // A backslash on the very last line has nothing to join, so the test on i keeps it as
            // ordinary text.
            if (!part.empty() && part.back() == '\\' && i <= text.size()) {
                part.pop_back();
                cur += part;
                continue;
            }
            cur += part;
            break;
        }
        lines.emplace_back(first, cur);
    }
    return lines;
}

// A directive's name and the rest of its line, or false when the line is not a directive.
bool SplitDirective(const std::string& line, std::string& name, std::string& rest)
{
    // Blanks may stand before and after the hash: "  #  define X 1" gives the name "define" and
    // the rest "X 1". A lone hash counts as a directive with an empty name, which the callers
    // ignore.
    std::string t = Trim(line);
    if (t.empty() || t[0] != '#')
        return false;
    size_t p = 1;
    while (p < t.size() && std::isspace(static_cast<unsigned char>(t[p])))
        ++p;
    size_t b = p;
    while (p < t.size() && (std::isalnum(static_cast<unsigned char>(t[p])) || t[p] == '_'))
        ++p;
    name = t.substr(b, p - b);
    rest = Trim(t.substr(p));
    return true;
}

// Cuts a macro value at the first comment start outside quotes, so 101 followed by a comment gives
// "101", while a double slash inside a quoted string stays. The text after the start of a block
// comment is dropped as well. Without a comment the input is returned as it is, so callers trim it
// beforehand.
std::string StripLineComment(const std::string& s)
{
    bool inString = false;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '"')
            inString = !inString;
        if (!inString && s[i] == '/' && (s[i + 1] == '/' || s[i + 1] == '*'))
            return Trim(s.substr(0, i));
    }
    return s;
}

// Finds the file for an include name by trying to open the candidates in order: the folder of the
// including file, then the given directories as listed. The first that opens wins. A name starting
// with a slash is tried as it stands. Quoted and angle-bracket includes are searched alike, since
// the callers pass just the name.
bool ResolveInclude(const std::string& name, const std::string& fromFile,
                    const std::vector<std::string>& dirs, std::string& path)
{
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/')
        candidates.push_back(name);
    else {
        candidates.push_back(FolderOf(fromFile) + "/" + name);
        for (const std::string& d : dirs)
            candidates.push_back(d + "/" + name);
    }
    for (const std::string& c : candidates) {
        std::ifstream in(c);
        if (in) {
            path = c;
            return true;
        }
    }
    return false;
}

// Appends the #define lines of a header (and of the headers it includes) to out.
bool CollectDefines(const std::string& path, const std::vector<std::string>& dirs, std::string& out,
                    std::string& error, std::set<std::string>& seen, std::vector<std::string>* included,
                    int depth)
{
    // The top call has depth 0, so levels 0 to 16 are read. The limit also ends cycles that the
    // seen set misses because the path is spelled anew each time: inc/x.h including "../inc/x.h"
    // becomes inc/../inc/x.h, then grows further.
    if (depth > 16) {
        error = path + ": includes nest too deeply";
        return false;
    }
    // The path is entered before the file is read, so a header that includes itself under the same
    // path stops here. A header reached twice adds its macros once and is reported once in
    // included.
    if (!seen.insert(path).second)
        return true;
    if (included)
        included->push_back(path);
    std::string text;
    if (!ReadFile(path, text)) {
        error = path + ": cannot be read";
        return false;
    }
    for (auto& [lineNo, line] : LogicalLines(text)) {
        std::string name, rest;
        if (!SplitDirective(line, name, rest))
            continue;
        // Conditional directives are not evaluated, so a #define counts whichever branch it stands
        // in. When a name is defined twice, both lines go out and the parser lets the later one
        // replace the earlier.
        if (name == "define") {
            // Object-like macros only: a name followed by blank and a value.
            size_t p = 0;
            // A parenthesis directly after the name marks a function-like macro, which is skipped:
            // MAX(a,b) goes, while X (1) stays because a blank comes first.
            while (p < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[p])) || rest[p] == '_'))
                ++p;
            if (p == 0 || (p < rest.size() && rest[p] == '('))
                continue;
            std::string value = StripLineComment(Trim(rest.substr(p)));
            // Include guards and other macros without a value end here, since they have no number
            // to offer.
            if (value.empty())
                continue;
            // Written in one uniform shape on one physical line, even if the header continued it
            // over several. A nested header's lines are appended where its include stood, so the
            // order of definition is kept.
            out += "#define " + rest.substr(0, p) + " " + value + "\n";
        } else if (name == "include") {
            std::string inc = rest;
            if (inc.size() >= 2 && (inc[0] == '"' || inc[0] == '<')) {
                char close = inc[0] == '"' ? '"' : '>';
                size_t e = inc.find(close, 1);
                if (e == std::string::npos)
                    continue;
                std::string target;
                // System headers that a program's header may include are not ours to read.
                if (!ResolveInclude(inc.substr(1, e - 1), path, dirs, target))
                    continue;
                if (!CollectDefines(target, dirs, out, error, seen, included, depth + 1))
                    return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tokens

enum TokKind { T_END, T_NUMBER, T_STRING, T_NAME, T_PUNCT };

struct Token {
    TokKind kind = T_END;
    std::string text;     // name, punctuation or decoded string
    // The value of a T_NUMBER. On a directive's marker token it is the index of the directive in
    // the separate list.
    long long number = 0;
    int line = 0;
};

// Splits text into tokens in one pass. It serves flattening, parsing, and the value text of a
// single macro when Symbol evaluates it. It reports trouble by returning false with a message that
// names file and line, and it does not throw for bad input.
class Lexer {
public:
    Lexer(const std::string& text, const std::string& file) : m_text(text), m_file(file) {}

    bool Tokenize(std::vector<Token>& out, std::vector<std::pair<int, std::string>>& directives,
                  std::string& error)
    {
        size_t i = 0;
        int line = 1;
        // True while nothing but blanks has been seen on the line. A hash is a directive just
        // there; anywhere else it ends in the unexpected-character error below.
        bool lineStart = true;
        while (i < m_text.size()) {
            char c = m_text[i];
            if (c == '\n') {
                ++line;
                ++i;
                lineStart = true;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (c == '#' && lineStart) {
                // A directive runs to the end of its line (with continuations).
                int first = line;
                std::string dir;
                while (i < m_text.size() && m_text[i] != '\n') {
                    // A joined line still counts, or later messages would name lines too low. The
                    // newline that ends the directive is left unread so that the outer loop counts
                    // it and sets lineStart again.
                    if (m_text[i] == '\\' && i + 1 < m_text.size() && m_text[i + 1] == '\n') {
                        i += 2;
                        ++line;
                        continue;
                    }
                    if (m_text[i] != '\r')
                        dir += m_text[i];
                    ++i;
                }
                directives.emplace_back(first, dir);
                // The marker keeps the directive's place among the tokens, so a #define takes
                // effect for what follows it and not before. A plain hash is not accepted as
                // punctuation further down, so this text cannot mean anything else.
                Token t;
                t.kind = T_PUNCT;
                t.text = "#";
                t.line = first;
                t.number = static_cast<long long>(directives.size() - 1);
                out.push_back(t);
                continue;
            }
            lineStart = false;
            if (c == '/' && i + 1 < m_text.size() && m_text[i + 1] == '/') {
                while (i < m_text.size() && m_text[i] != '\n')
                    ++i;
                continue;
            }
            if (c == '/' && i + 1 < m_text.size() && m_text[i + 1] == '*') {
                // The search begins after the two opening characters, so an opening star cannot
                // also serve as the closing one. The newlines inside are counted separately
                // because i jumps over the whole comment.
                size_t e = m_text.find("*/", i + 2);
                if (e == std::string::npos) {
                    error = Where(line) + "unterminated comment";
                    return false;
                }
                for (size_t k = i; k < e; ++k)
                    if (m_text[k] == '\n')
                        ++line;
                i = e + 2;
                continue;
            }
            Token t;
            t.line = line;
            if (c == '"') {
                t.kind = T_STRING;
                if (!ReadString(i, line, t.text, error))
                    return false;
                // Adjacent strings join, as in C.
                if (!out.empty() && out.back().kind == T_STRING && m_joinable) {
                    // "ab" "cd" becomes one token abcd that carries the line of the first piece.
                    // Blanks, newlines and comments between the pieces do not prevent it, but a
                    // token or a directive marker does. In a string table the number before each
                    // text therefore keeps the entries apart.
                    out.back().text += t.text;
                } else
                    out.push_back(t);
                m_joinable = true;
                continue;
            }
            m_joinable = false;
            // A literal has no sign; a minus is a token of its own. Apart from the 0x prefix the
            // base is 10, so a leading zero does not mean octal: 010 is ten.
            if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t b = i;
                int base = 10;
                if (c == '0' && i + 1 < m_text.size() && (m_text[i + 1] == 'x' || m_text[i + 1] == 'X')) {
                    base = 16;
                    i += 2;
                }
                size_t digits = i;
                // In base 10 the second test stops at the letters that isxdigit would let through.
                // A bare 0x leaves no digits and is rejected just below.
                while (i < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[i])) &&
                       (base == 16 || std::isdigit(static_cast<unsigned char>(m_text[i]))))
                    ++i;
                if (i == digits) {
                    error = Where(line) + "bad number";
                    return false;
                }
                std::string num = m_text.substr(digits, i - digits);
                while (i < m_text.size() && (m_text[i] == 'L' || m_text[i] == 'l' || m_text[i] == 'U' || m_text[i] == 'u'))
                    ++i;
                // The suffixes L and U have been passed over by now, so a letter here means a
                // malformed number. For 12ab the message quotes 12a, up to the first character
                // that does not fit.
                if (i < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[i])) || m_text[i] == '_')) {
                    error = Where(line) + "bad number '" + m_text.substr(b, i - b + 1) + "'";
                    return false;
                }
                // stoull throws when the digits exceed 64 bits. The catch turns that into the
                // false-plus-message form that callers of Tokenize expect.
                try {
                    t.number = static_cast<long long>(std::stoull(num, nullptr, base));
                } catch (...) {
                    error = Where(line) + "number out of range";
                    return false;
                }
                if (t.number > 0xFFFFFFFFLL) {
                    error = Where(line) + "number out of range";
                    return false;
                }
                t.kind = T_NUMBER;
                out.push_back(t);
                continue;
            }
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t b = i;
                while (i < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[i])) || m_text[i] == '_'))
                    ++i;
                t.kind = T_NAME;
                t.text = m_text.substr(b, i - b);
                out.push_back(t);
                continue;
            }
            if (std::string("{},|()-+~&").find(c) != std::string::npos) {
                t.kind = T_PUNCT;
                t.text = std::string(1, c);
                out.push_back(t);
                ++i;
                continue;
            }
            // Angle brackets have a meaning in pairs, as shift operators. A single one falls
            // through to the error.
            if (c == '<' || c == '>') {
                if (i + 1 < m_text.size() && m_text[i + 1] == c) {
                    t.kind = T_PUNCT;
                    t.text = std::string(2, c);
                    out.push_back(t);
                    i += 2;
                    continue;
                }
            }
            error = Where(line) + "unexpected character '" + std::string(1, c) + "'";
            return false;
        }
        // A successful run ends with exactly one T_END. The parser and the expression reader
        // depend on it: they stop at this token instead of checking for the end of the list.
        Token end;
        end.kind = T_END;
        end.line = line;
        out.push_back(end);
        return true;
    }

private:
    std::string Where(int line) const { return m_file + ":" + std::to_string(line) + ": "; }

    // Expects i at the opening quote and leaves it just past the closing one. A string must end on
    // its own line, and the message for an unterminated one names the line where it began.
    bool ReadString(size_t& i, int& line, std::string& out, std::string& error)
    {
        int startLine = line;
        ++i;   // opening quote
        for (;;) {
            if (i >= m_text.size() || m_text[i] == '\n') {
                error = Where(startLine) + "unterminated string";
                return false;
            }
            char c = m_text[i];
            if (c == '"') {
                // A doubled quote inside a string stands for one quote character, so "a""b" is the
                // text a"b, whereas "a" "b" with a blank between is joined to ab.
                if (i + 1 < m_text.size() && m_text[i + 1] == '"') {
                    out += '"';
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            if (c == '\\' && i + 1 < m_text.size()) {
                char e = m_text[i + 1];
                i += 2;
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\b'; break;   // right-aligns the rest of a menu item's text
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case 'x': {
                    int v = 0, n = 0;
                    // At most two hex digits belong to the escape, unlike in C: \x41B is the
                    // letter A followed by B.
                    while (n < 2 && i < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[i]))) {
                        v = v * 16 + std::stoi(std::string(1, m_text[i]), nullptr, 16);
                        ++i;
                        ++n;
                    }
                    if (n == 0) {
                        error = Where(line) + "bad \\x escape";
                        return false;
                    }
                    out += static_cast<char>(v);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0', n = 1;
                        // Up to three octal digits, with the first already in v: \101 gives 1,
                        // then 8, then 65, which is the letter A. The sequence \0 alone gives a
                        // null character inside the string.
                        while (n < 3 && i < m_text.size() && m_text[i] >= '0' && m_text[i] <= '7') {
                            v = v * 8 + (m_text[i] - '0');
                            ++i;
                            ++n;
                        }
                        out += static_cast<char>(v);
                    } else {
                        error = Where(line) + "unknown escape \\" + std::string(1, e);
                        return false;
                    }
                }
                continue;
            }
            out += c;
            ++i;
        }
    }

    // A reference, so the caller's text must outlive the lexer.
    const std::string& m_text;
    std::string m_file;
    bool m_joinable = false;
};

// ---------------------------------------------------------------------------------------------
// Parser

struct StyleValue {
    DWORD set = 0;
    DWORD clear = 0;
    // Set even when the style comes to 0, so that Dialog can tell STYLE 0 from a missing STYLE.
    bool given = false;
};

// Reads the tokens from front to back with one method for each kind of statement and appends
// finished resources to m_out. It keeps references to the token list, the directives and the
// result, so these must outlive it, and the token list must end with T_END. After a failure m_out
// still holds the resources completed before the error; the caller decides what to do with them.
class Parser {
public:
    Parser(std::vector<Token>& toks, std::vector<std::pair<int, std::string>>& dirs,
           const std::string& file, VxResourceSet& out)
        : m_toks(toks), m_dirs(dirs), m_file(file), m_out(out)
    {
    }

    bool Run(std::string& error)
    {
        // Fail can be raised at any nesting depth, and this catch is where the thrown string turns
        // into a return value. The readers below therefore need no error checks after calling each
        // other.
        try {
            while (Peek().kind != T_END)
                Statement();
        } catch (const std::string& e) {
            error = e;
            return false;
        }
        return true;
    }

private:
    const Token& Peek(size_t ahead = 0)
    {
        // Pending directives run first, so the token returned is seen with the macros valid at its
        // place. Markers met further ahead are stepped over without being run. The reference stays
        // valid after Next, because the token list does not change while parsing; several callers
        // keep it to report where an expression began.
        SkipDirectives();
        size_t p = m_pos;
        while (ahead > 0) {
            ++p;
            while (p < m_toks.size() && m_toks[p].kind == T_PUNCT && m_toks[p].text == "#")
                ++p;
            --ahead;
        }
        return m_toks[std::min(p, m_toks.size() - 1)];
    }

    Token Next()
    {
        // T_END is returned but not passed, so further calls return it again. A description that
        // breaks off inside a block thus ends in an error message and not beyond the list.
        SkipDirectives();
        Token t = m_toks[m_pos];
        if (m_pos + 1 < m_toks.size())
            ++m_pos;
        return t;
    }

    // Directives are handled where they stand in the token stream.
    void SkipDirectives()
    {
        // Moving m_pos past the marker makes a directive take effect once, however often Peek is
        // called at that place.
        while (m_pos < m_toks.size() && m_toks[m_pos].kind == T_PUNCT && m_toks[m_pos].text == "#") {
            Directive(m_dirs[static_cast<size_t>(m_toks[m_pos].number)]);
            ++m_pos;
        }
    }

    void Directive(const std::pair<int, std::string>& d)
    {
        std::string name, rest;
        if (!SplitDirective(d.second, name, rest))
            return;
        if (name == "define") {
            size_t p = 0;
            while (p < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[p])) || rest[p] == '_'))
                ++p;
            if (p == 0 || (p < rest.size() && rest[p] == '('))
                return;
            std::string sym = rest.substr(0, p);
            std::string value = StripLineComment(Trim(rest.substr(p)));
            // Values are cached by name, and others may depend on the one that changes. With A as
            // 1 and B as A+1, B is cached as 2; after A becomes 5 the empty cache makes B come out
            // as 6.
            if (m_rawDefines.count(sym))
                m_values.clear();   // values derived from the earlier definition are stale
            m_rawDefines[sym] = {d.first, value};
        } else if (name == "file") {
            // The next description of a target: its symbols are its own.
            m_rawDefines.clear();
            m_values.clear();
        } else if (name == "include") {
            throw Err(d.first, "#include must be resolved before reading (VxFlattenResourceText)");
        }
        // Other directives (#pragma, include guards) carry nothing for resources.
    }

    std::string Err(int line, const std::string& msg) const
    {
        return m_file + ":" + std::to_string(line) + ": " + msg;
    }

    // Being noreturn lets Symbol, Term and EvalUnary end in a call to it without a return value.
    [[noreturn]] void Fail(const Token& t, const std::string& msg) const { throw Err(t.line, msg); }

    bool IsName(const Token& t, const char* name) const { return t.kind == T_NAME && t.text == name; }
    bool IsPunct(const Token& t, const char* p) const { return t.kind == T_PUNCT && t.text == p; }

    void Expect(const char* punct)
    {
        Token t = Next();
        if (!IsPunct(t, punct))
            Fail(t, std::string("expected '") + punct + "'");
    }

    bool Accept(const char* punct)
    {
        if (IsPunct(Peek(), punct)) {
            Next();
            return true;
        }
        return false;
    }

    bool AtBegin() { return IsName(Peek(), "BEGIN") || IsPunct(Peek(), "{"); }
    // END and a closing brace are interchangeable, even in a block opened with the other form. The
    // end of the text does not count as an end, so the block loops go on into their statement
    // reader, which then fails on T_END.
    bool AtEnd() { return IsName(Peek(), "END") || IsPunct(Peek(), "}"); }
    void Begin()
    {
        Token t = Next();
        if (!(IsName(t, "BEGIN") || IsPunct(t, "{")))
            Fail(t, "expected BEGIN");
    }
    void End()
    {
        Token t = Next();
        if (!(IsName(t, "END") || IsPunct(t, "}")))
            Fail(t, "expected END");
    }

    // The value of a symbol: a #define of the description, else a built-in constant.
    long long Symbol(const Token& t, int depth = 0)
    {
        // Two macros that name each other would recurse forever. The depth grows by one with each
        // macro entered, so a chain of 33 names still resolves and a longer one is reported as
        // circular.
        if (depth > 32)
            Fail(t, "definition of '" + t.text + "' refers to itself");
        auto it = m_values.find(t.text);
        if (it != m_values.end())
            return it->second;
        // A macro is evaluated when a statement uses it, not when it is defined. Headers may
        // therefore carry macros with strings or code as their value; these cause no error unless
        // a resource refers to them by name.
        auto raw = m_rawDefines.find(t.text);
        if (raw != m_rawDefines.end()) {
            std::string dummyErr;
            std::vector<Token> toks;
            std::vector<std::pair<int, std::string>> dirs;
            Lexer lex(raw->second.second, m_file);
            if (!lex.Tokenize(toks, dirs, dummyErr))
                Fail(t, "definition of '" + t.text + "' is not a number");
            for (Token& k : toks)
                k.line = raw->second.first;
            size_t save = 0;
            long long v = EvalTokens(toks, save, depth + 1, t);
            // The expression must use up the whole value; "1 2" stops after the 1 and is refused.
            if (toks[save].kind != T_END)
                Fail(t, "definition of '" + t.text + "' is not a number");
            m_values[t.text] = v;
            return v;
        }
        // The built-in table comes last, so a description or its headers can give one of these
        // names another value.
        long long v;
        if (VxLookupResourceConstant(t.text, v))
            return v;
        Fail(t, "unknown name '" + t.text + "'");
    }

    // Expressions inside #define values: numbers, names, ( ), ~, unary -, | & + - << >>.
    long long EvalTokens(std::vector<Token>& toks, size_t& p, int depth, const Token& where)
    {
        // Operators apply strictly from left to right, without precedence: 1 + 2 << 3 gives 24,
        // and 1 | 2 << 4 gives 3 << 4, which is 48. Parentheses group, through EvalUnary. The loop
        // ends at the first token that is not one of the operators and leaves it for the caller to
        // judge.
        long long v = EvalUnary(toks, p, depth, where);
        for (;;) {
            const Token& t = toks[p];
            if (t.kind != T_PUNCT)
                return v;
            std::string op = t.text;
            if (op != "|" && op != "&" && op != "+" && op != "-" && op != "<<" && op != ">>")
                return v;
            ++p;
            long long r = EvalUnary(toks, p, depth, where);
            // A shift by 64 or more is undefined for a 64-bit value, so the mask keeps the count
            // within 0 to 63.
            if (op == "|") v |= r;
            else if (op == "&") v &= r;
            else if (op == "+") v += r;
            else if (op == "-") v -= r;
            else if (op == "<<") v <<= (r & 63);
            else v >>= (r & 63);
        }
    }

    long long EvalUnary(std::vector<Token>& toks, size_t& p, int depth, const Token& where)
    {
        const Token& t = toks[p];
        if (t.kind == T_NUMBER) {
            ++p;
            return t.number;
        }
        if (t.kind == T_NAME) {
            ++p;
            return Symbol(t, depth);
        }
        if (t.kind == T_PUNCT && t.text == "(") {
            ++p;
            // A cast such as (DWORD) is skipped.
            if (toks[p].kind == T_NAME && toks[p + 1].kind == T_PUNCT && toks[p + 1].text == ")" &&
                !m_rawDefines.count(toks[p].text)) {
                // A name counts as a type when neither the macros nor the built-in table knows it:
                // (DWORD)-1 gives -1, with no narrowing, while (WS_CHILD) is an ordinary value in
                // parentheses. Looking one token past the name is possible because T_END follows
                // at the latest.
                long long dummy;
                if (!VxLookupResourceConstant(toks[p].text, dummy)) {
                    p += 2;
                    return EvalUnary(toks, p, depth, where);
                }
            }
            long long v = EvalTokens(toks, p, depth, where);
            if (!(toks[p].kind == T_PUNCT && toks[p].text == ")"))
                Fail(where, "missing ')' in the definition");
            ++p;
            return v;
        }
        if (t.kind == T_PUNCT && t.text == "-") {
            ++p;
            return -EvalUnary(toks, p, depth, where);
        }
        if (t.kind == T_PUNCT && t.text == "~") {
            ++p;
            return ~EvalUnary(toks, p, depth, where);
        }
        Fail(where, "expression expected");
    }

    // An identifier or number in the statement stream: terms joined by | + -, with NOT.
    long long Number()
    {
        // Works on the statement stream, so directives between the terms still take effect, and
        // joins terms from left to right. The operators & and the shifts are read in macro values
        // but not here. A comma, keyword or other token ends the number and stays unread.
        long long v = Term();
        for (;;) {
            if (Accept("|"))
                v |= Term();
            else if (Accept("+"))
                v += Term();
            else if (IsPunct(Peek(), "-") && Peek(1).kind != T_END) {
                Next();
                v -= Term();
            } else
                return v;
        }
    }

    long long Term()
    {
        // The minus and the tilde bind to the term right after them: -1 + 3 is 2. A parenthesis
        // goes back to Number, which is how sums nest inside a style or a product of NOT.
        Token t = Next();
        if (t.kind == T_NUMBER)
            return t.number;
        if (t.kind == T_NAME)
            return Symbol(t);
        if (IsPunct(t, "-"))
            return -Term();
        if (IsPunct(t, "~"))
            return ~Term();
        if (IsPunct(t, "(")) {
            long long v = Number();
            Expect(")");
            return v;
        }
        Fail(t, "number expected");
    }

    // A style: terms joined by |, where NOT term clears bits of the statement's defaults.
    StyleValue Style()
    {
        // Reads single terms and not whole numbers, because Number would take the bars itself and
        // then stumble over NOT. For WS_CHILD | NOT WS_VISIBLE the result has WS_CHILD in set and
        // WS_VISIBLE in clear; the caller applies them to its defaults.
        StyleValue s;
        s.given = true;
        do {
            if (IsName(Peek(), "NOT")) {
                Next();
                s.clear |= static_cast<DWORD>(Term());
            } else
                s.set |= static_cast<DWORD>(Term());
        } while (Accept("|"));
        return s;
    }

    std::string String()
    {
        Token t = Next();
        if (t.kind != T_STRING)
            Fail(t, "string expected");
        return t.text;
    }

    UINT Id()
    {
        // The range admits both ways of writing a 16-bit number, signed and unsigned, so -1 passes
        // and comes back as the largest UINT. Callers narrow or check the result as they need. The
        // token is taken before Number reads on, so the message names the line where the
        // identifier starts.
        const Token& t = Peek();
        long long v = Number();
        if (v < -32768 || v > 0xFFFF)
            Fail(t, "identifier out of range");
        return static_cast<UINT>(v);
    }

    int Coord()
    {
        const Token& t = Peek();
        long long v = Number();
        // Limits to signed 16 bits; negative positions are accepted.
        if (v < -32768 || v > 32767)
            Fail(t, "coordinate out of range");
        return static_cast<int>(v);
    }

    // Skips optional-statement words that carry nothing here (LANGUAGE, VERSION, ...).
    bool SkipCommonOption()
    {
        // Takes one option and reports whether it did, so callers repeat it until it returns
        // false. The values are parsed for the sake of syntax and then dropped.
        const Token& t = Peek();
        if (IsName(t, "LANGUAGE")) {
            Next();
            Number();
            Expect(",");
            Number();
            return true;
        }
        if (IsName(t, "VERSION") || IsName(t, "CHARACTERISTICS")) {
            Next();
            Number();
            return true;
        }
        if (IsName(t, "DISCARDABLE") || IsName(t, "MOVEABLE") || IsName(t, "PURE") ||
            IsName(t, "PRELOAD") || IsName(t, "LOADONCALL") || IsName(t, "FIXED") || IsName(t, "IMPURE")) {
            Next();
            return true;
        }
        return false;
    }

    void Statement()
    {
        // STRINGTABLE and LANGUAGE stand without a number and must be tested first, or they would
        // be looked up as the name of an identifier. The other statements are a number or a
        // defined name, then the type, then options, then the body.
        const Token& t = Peek();
        if (IsName(t, "STRINGTABLE")) {
            Next();
            StringTable();
            return;
        }
        if (IsName(t, "LANGUAGE")) {
            SkipCommonOption();
            return;
        }
        if (t.kind != T_NUMBER && t.kind != T_NAME && !IsPunct(t, "-"))
            Fail(t, "resource statement expected");
        // A copy of the first token goes along to the readers, so a duplicate is reported at the
        // start of its statement.
        Token idTok = Peek();
        UINT id = Id();
        // A negative identifier has wrapped to a large UINT by now, so the upper bound refuses it
        // too.
        if (id == 0 || id > 0xFFFF)
            Fail(idTok, "resource identifier must be 1 to 65535");
        Token kind = Next();
        if (kind.kind != T_NAME)
            Fail(kind, "resource type expected");
        while (SkipCommonOption()) {
        }
        if (kind.text == "DIALOG" || kind.text == "DIALOGEX")
            Dialog(id, kind.text == "DIALOGEX", idTok);
        else if (kind.text == "MENU" || kind.text == "MENUEX")
            Menu(id, idTok);
        else if (kind.text == "ACCELERATORS")
            Accelerators(id, idTok);
        else if (kind.text == "TOOLBAR")
            Toolbar(id, idTok);
        else if (kind.text == "BITMAP")
            Image(id, VX_IMAGE_BITMAP, idTok);
        else if (kind.text == "ICON")
            Image(id, VX_IMAGE_ICON, idTok);
        else if (kind.text == "CURSOR")
            Image(id, VX_IMAGE_CURSOR, idTok);
        else
            Fail(kind, "unknown resource type '" + kind.text + "'");
    }

    // Numbers must be unique within one type, not across types: dialog 101 and menu 101 can stand
    // side by side. The readers call this before the body, so a duplicate is refused before its
    // contents are read.
    template <class T>
    void CheckUnique(const std::vector<T>& list, UINT id, const Token& at, const char* what)
    {
        for (const T& x : list)
            if (x.id == id)
                Fail(at, std::string("second ") + what + " " + std::to_string(id));
    }

    void StringTable()
    {
        // The comma between number and text is optional. Several STRINGTABLE blocks add to one
        // list, so a number repeated in a later block is refused as well.
        while (SkipCommonOption()) {
        }
        Begin();
        while (!AtEnd()) {
            Token at = Peek();
            UINT id = Id();
            Accept(",");
            std::string text = String();
            for (const VxStringResource& s : m_out.strings)
                if (s.id == id)
                    Fail(at, "second string " + std::to_string(id));
            m_out.strings.push_back({id, text});
        }
        End();
    }

    void Dialog(UINT id, bool ex, const Token& at)
    {
        CheckUnique(m_out.dialogs, id, at, "dialog");
        VxDialogTemplate d;
        d.id = id;
        d.extended = ex;
        d.x = Coord();
        Expect(",");
        d.y = Coord();
        Expect(",");
        d.cx = Coord();
        Expect(",");
        d.cy = Coord();
        // Just the extended form has a help number. In a plain DIALOG a comma here stays unread
        // and makes Begin fail.
        if (ex && Accept(","))
            d.helpId = static_cast<DWORD>(Number());
        StyleValue style;
        bool caption = false, font = false;
        // The options may come in any order. A repeated one replaces the earlier value, and the
        // first word that is not an option ends the loop, after which Begin insists on the start
        // of the block.
        for (;;) {
            const Token& t = Peek();
            if (IsName(t, "STYLE")) {
                Next();
                style = Style();
            } else if (IsName(t, "EXSTYLE")) {
                Next();
                // Extended styles have no defaults here, so NOT has nothing to clear and the set
                // bits suffice.
                d.exStyle = Style().set;
            } else if (IsName(t, "CAPTION")) {
                Next();
                d.caption = String();
                caption = true;
            } else if (IsName(t, "FONT")) {
                Next();
                d.pointSize = static_cast<int>(Number());
                Expect(",");
                d.fontName = String();
                font = true;
                if (Accept(",")) {
                    d.weight = static_cast<int>(Number());
                    if (Accept(",")) {
                        d.italic = Number() != 0;
                        if (Accept(","))
                            d.charSet = static_cast<int>(Number());
                    }
                }
            } else if (IsName(t, "MENU")) {
                Next();
                d.menuId = Id();
            } else if (IsName(t, "CLASS")) {
                Next();
                d.className = String();
            } else if (!SkipCommonOption())
                break;
        }
        // The default frame applies just when STYLE is missing; a given STYLE replaces it
        // entirely. CAPTION likewise adds WS_CAPTION only without STYLE, so a dialog that has both
        // must name WS_CAPTION itself to get the title bar.
        DWORD base = style.given ? 0 : (WS_POPUP | WS_BORDER | WS_SYSMENU);
        d.style = (base | style.set) & ~style.clear;
        if (caption && !style.given)
            d.style |= WS_CAPTION;
        // Added after the NOT bits are cleared, so a FONT statement sets the bit whatever STYLE
        // says.
        if (font)
            d.style |= DS_SETFONT;
        Begin();
        // The form is passed down because a control's help number is accepted in the extended form
        // alone. The dialog enters the result after its END, so an error in a control leaves no
        // partial dialog there.
        while (!AtEnd())
            d.items.push_back(Control(ex));
        End();
        m_out.dialogs.push_back(std::move(d));
    }

    // Class and default style of the statements with a fixed control class.
    struct ControlKind {
        const char* keyword;
        const char* className;
        DWORD style;
        // Whether the statement starts with a text. An EDITTEXT starts with its identifier, so
        // reading a text there would shift the fields that follow.
        bool hasText;
    };

    // Matches the keyword exactly, case included, and returns a pointer into a static table, or
    // null. ICON and CONTROL are missing from it because their fields differ in number or order;
    // Control handles them itself. The styles are defaults that a statement extends or clears.
    // Radio buttons have no WS_TABSTOP among them, so a description adds it where needed.
    static const ControlKind* FindKind(const std::string& word)
    {
        static const ControlKind kinds[] = {
            {"LTEXT", WC_STATIC, SS_LEFT | WS_GROUP, true},
            {"RTEXT", WC_STATIC, SS_RIGHT | WS_GROUP, true},
            {"CTEXT", WC_STATIC, SS_CENTER | WS_GROUP, true},
            {"PUSHBUTTON", WC_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, true},
            {"DEFPUSHBUTTON", WC_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP, true},
            {"PUSHBOX", WC_BUTTON, 0x0A | WS_TABSTOP, true},
            {"CHECKBOX", WC_BUTTON, BS_CHECKBOX | WS_TABSTOP, true},
            {"AUTOCHECKBOX", WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, true},
            {"STATE3", WC_BUTTON, BS_3STATE | WS_TABSTOP, true},
            {"AUTO3STATE", WC_BUTTON, BS_AUTO3STATE | WS_TABSTOP, true},
            {"RADIOBUTTON", WC_BUTTON, BS_RADIOBUTTON, true},
            {"AUTORADIOBUTTON", WC_BUTTON, BS_AUTORADIOBUTTON, true},
            {"GROUPBOX", WC_BUTTON, BS_GROUPBOX, true},
            {"EDITTEXT", WC_EDIT, ES_LEFT | WS_BORDER | WS_TABSTOP, false},
            {"LISTBOX", WC_LISTBOX, LBS_NOTIFY | WS_BORDER, false},
            {"COMBOBOX", WC_COMBOBOX, CBS_SIMPLE | WS_TABSTOP, false},
            {"SCROLLBAR", WC_SCROLLBAR, SBS_HORZ, false},
        };
        for (const ControlKind& k : kinds)
            if (word == k.keyword)
                return &k;
        return nullptr;
    }

    // A control's text: a string, or a resource number (icons and bitmaps).
    void ControlText(VxDialogItem& item)
    {
        // A number fills both fields: 101 gives textId 101 and the text "101". A string leaves
        // textId at its initial value, which tells the two cases apart for numbers other than that
        // value.
        const Token& t = Peek();
        if (t.kind == T_STRING)
            item.text = String();
        else {
            long long v = Number();
            item.textId = static_cast<int>(v);
            item.text = std::to_string(v);
        }
    }

    std::string ClassName()
    {
        // A quoted name is returned as written and a bare word is translated through the table.
        // Bare words must match in case, while quoted names are compared without case later, in
        // CheckClass.
        const Token& t = Peek();
        if (t.kind == T_STRING)
            return String();
        Token n = Next();
        if (n.kind != T_NAME)
            Fail(n, "control class expected");
        static const std::map<std::string, std::string> names = {
            {"BUTTON", WC_BUTTON}, {"STATIC", WC_STATIC}, {"EDIT", WC_EDIT},
            {"LISTBOX", WC_LISTBOX}, {"COMBOBOX", WC_COMBOBOX}, {"SCROLLBAR", WC_SCROLLBAR},
            {"WC_BUTTON", WC_BUTTON}, {"WC_STATIC", WC_STATIC}, {"WC_EDIT", WC_EDIT},
            {"WC_LISTBOX", WC_LISTBOX}, {"WC_COMBOBOX", WC_COMBOBOX},
            {"WC_LISTVIEW", WC_LISTVIEW}, {"WC_TREEVIEW", WC_TREEVIEW},
            {"WC_TABCONTROL", WC_TABCONTROL}, {"PROGRESS_CLASS", PROGRESS_CLASS},
            {"UPDOWN_CLASS", UPDOWN_CLASS},
        };
        auto it = names.find(n.text);
        if (it == names.end())
            Fail(n, "unknown control class '" + n.text + "'");
        return it->second;
    }

    // Refuses a class outside the list while the description is being read, so a misspelt name is
    // reported with its line. Control calls it for the CONTROL statement; the other statements
    // take their class from a fixed value.
    void CheckClass(const Token& at, const std::string& cls)
    {
        static const char* known[] = {WC_BUTTON,   WC_STATIC,     WC_EDIT,        WC_LISTBOX,
                                      WC_COMBOBOX, WC_SCROLLBAR,  WC_LISTVIEW,    WC_TREEVIEW,
                                      WC_TABCONTROL, PROGRESS_CLASS, UPDOWN_CLASS};
        for (const char* k : known)
            if (EqualNoCase(k, cls.c_str()))
                return;
        Fail(at, "unknown control class \"" + cls + "\"");
    }

    static bool EqualNoCase(const char* a, const char* b)
    {
        // Both strings advance together, so the shorter one shows its terminating zero first and
        // the two differ there: "Edit" against "EDITS" stops at zero against s. Reaching zero in
        // both at once means they are equal.
        for (;; ++a, ++b) {
            int ca = std::tolower(static_cast<unsigned char>(*a));
            int cb = std::tolower(static_cast<unsigned char>(*b));
            if (ca != cb)
                return false;
            if (ca == 0)
                return true;
        }
    }

    // Reads one control in one of three layouts. Keywords in the table have an optional text, the
    // identifier, four coordinates and then the optional styles. ICON may leave out its size.
    // CONTROL names class and style before the coordinates. The paths fill the same item and meet
    // at the end, where defaults and given style are combined.
    VxDialogItem Control(bool ex)
    {
        Token kw = Next();
        if (kw.kind != T_NAME)
            Fail(kw, "control statement expected");
        VxDialogItem item;
        StyleValue style;
        DWORD defaults = 0;
        if (const ControlKind* k = FindKind(kw.text)) {
            item.className = k->className;
            defaults = k->style;
            if (k->hasText) {
                ControlText(item);
                Expect(",");
            }
            // Narrowing to 16 signed bits makes -1 and 65535 the same control number, -1. By the
            // same step 40000 becomes -25536, so code that compares identifiers must expect the
            // signed form.
            item.id = static_cast<int>(static_cast<short>(Id()));
            Expect(",");
            item.x = Coord();
            Expect(",");
            item.y = Coord();
            Expect(",");
            item.cx = Coord();
            Expect(",");
            item.cy = Coord();
            if (Accept(",")) {
                style = Style();
                if (Accept(",")) {
                    item.exStyle = Style().set;
                    if (ex && Accept(","))
                        item.helpId = static_cast<DWORD>(Number());
                }
            }
        } else if (kw.text == "ICON") {
            item.className = WC_STATIC;
            defaults = SS_ICON;
            ControlText(item);
            Expect(",");
            item.id = static_cast<int>(static_cast<short>(Id()));
            Expect(",");
            item.x = Coord();
            Expect(",");
            item.y = Coord();
            // Without a size, cx and cy keep their initial values. If a width is given, the height
            // must follow.
            if (Accept(",")) {
                item.cx = Coord();
                Expect(",");
                item.cy = Coord();
                if (Accept(",")) {
                    style = Style();
                    if (Accept(","))
                        item.exStyle = Style().set;
                }
            }
        } else if (kw.text == "CONTROL") {
            ControlText(item);
            Expect(",");
            item.id = static_cast<int>(static_cast<short>(Id()));
            Expect(",");
            // Copied before ClassName consumes it, so an unknown class is reported at its own
            // place. The style that follows is mandatory in this layout, and defaults stays 0.
            Token clsAt = Peek();
            item.className = ClassName();
            CheckClass(clsAt, item.className);
            Expect(",");
            style = Style();
            Expect(",");
            item.x = Coord();
            Expect(",");
            item.y = Coord();
            Expect(",");
            item.cx = Coord();
            Expect(",");
            item.cy = Coord();
            if (Accept(",")) {
                item.exStyle = Style().set;
                if (ex && Accept(","))
                    item.helpId = static_cast<DWORD>(Number());
            }
        } else
            Fail(kw, "unknown control statement '" + kw.text + "'");
        // A combo box statement that names its kind (drop-down, drop-down list) replaces the
        // default simple kind instead of adding to its bits.
        if (item.className == WC_COMBOBOX && (style.set & 3))
            defaults &= ~static_cast<DWORD>(3);
        // NOT is applied last, so it can take away WS_VISIBLE or a default. The combo box step
        // above is needed because the kinds are values and not single bits: the default CBS_SIMPLE
        // is 1, and adding CBS_DROPDOWN, 2, would give 3, which is CBS_DROPDOWNLIST.
        item.style = ((WS_CHILD | WS_VISIBLE | defaults) | style.set) & ~style.clear;
        return item;
    }

    UINT MenuOptions()
    {
        // Gathers options until a token is none of them, and leaves that token for MenuItems.
        // Commas are optional, so GRAYED, CHECKED and GRAYED CHECKED give the same flags. No
        // option gives 0.
        UINT flags = 0;
        for (;;) {
            Accept(",");
            const Token& t = Peek();
            if (IsName(t, "GRAYED")) flags |= MF_GRAYED;
            else if (IsName(t, "INACTIVE")) flags |= MF_DISABLED;
            else if (IsName(t, "CHECKED")) flags |= MF_CHECKED;
            else if (IsName(t, "HELP")) flags |= MF_HELP;
            else if (IsName(t, "MENUBARBREAK")) flags |= MF_MENUBARBREAK;
            else if (IsName(t, "MENUBREAK")) flags |= MF_MENUBREAK;
            else
                return flags;
            Next();
        }
    }

    void MenuItems(std::vector<VxMenuItem>& items)
    {
        // Calls itself for a POPUP, so submenus nest as deep as the description has them. An item
        // is filled completely, submenu included, before it moves into its parent's list, which
        // keeps the order of the text. A popup has no identifier of its own, and a separator has
        // neither text nor identifier.
        Begin();
        while (!AtEnd()) {
            Token t = Next();
            VxMenuItem item;
            if (IsName(t, "MENUITEM")) {
                if (IsName(Peek(), "SEPARATOR")) {
                    Next();
                    item.flags = MF_SEPARATOR;
                } else {
                    item.text = String();
                    Expect(",");
                    item.id = Id();
                    item.flags = MenuOptions();
                }
            } else if (IsName(t, "POPUP")) {
                item.text = String();
                item.flags = MF_POPUP | MenuOptions();
                MenuItems(item.items);
            } else
                Fail(t, "MENUITEM or POPUP expected");
            items.push_back(std::move(item));
        }
        End();
    }

    void Menu(UINT id, const Token& at)
    {
        CheckUnique(m_out.menus, id, at, "menu");
        VxMenuTemplate m;
        m.id = id;
        MenuItems(m.items);
        m_out.menus.push_back(std::move(m));
    }

    void Accelerators(UINT id, const Token& at)
    {
        CheckUnique(m_out.accelerators, id, at, "accelerator table");
        VxAcceleratorTable table;
        table.id = id;
        Begin();
        while (!AtEnd()) {
            // A copy, kept because the checks after the options still report at the key.
            Token ev = Peek();
            ACCEL a{};
            bool fromChar = false;
            int key;
            if (ev.kind == T_STRING) {
                Next();
                // A single character is its own code. With a caret the code is that of the control
                // character: for ^C, 67 minus 64 gives 3, and ^c gives the same through toupper. A
                // caret alone has length one and means itself.
                if (ev.text.size() == 1)
                    key = static_cast<unsigned char>(ev.text[0]);
                else if (ev.text.size() == 2 && ev.text[0] == '^')
                    key = std::toupper(static_cast<unsigned char>(ev.text[1])) - '@';
                else
                    Fail(ev, "accelerator key must be one character or ^character");
                fromChar = true;
            } else
                key = static_cast<int>(Number());
            Expect(",");
            a.cmd = static_cast<WORD>(Id());
            // ASCII sets no flag, since it is the default; it is remembered to detect a
            // contradiction with VIRTKEY. Options may come in any order, so the checks wait until
            // the last one is read.
            bool virt = false, ascii = false;
            while (Accept(",")) {
                Token o = Next();
                if (IsName(o, "VIRTKEY")) virt = true;
                else if (IsName(o, "ASCII")) ascii = true;
                else if (IsName(o, "NOINVERT")) a.fVirt |= FNOINVERT;
                else if (IsName(o, "ALT")) a.fVirt |= FALT;
                else if (IsName(o, "SHIFT")) a.fVirt |= FSHIFT;
                else if (IsName(o, "CONTROL")) a.fVirt |= FCONTROL;
                else
                    Fail(o, "unknown accelerator option '" + o.text + "'");
            }
            if (virt && ascii)
                Fail(ev, "accelerator is both VIRTKEY and ASCII");
            if (virt) {
                // Virtual key codes of letters equal their capitals, so "c" with VIRTKEY becomes
                // 67. A key given as a number is taken unchanged. Without VIRTKEY, ALT is still
                // allowed, but SHIFT and CONTROL are refused.
                a.fVirt |= FVIRTKEY;
                if (fromChar)
                    key = std::toupper(key);
            } else if ((a.fVirt & (FSHIFT | FCONTROL)) != 0)
                Fail(ev, "SHIFT and CONTROL need VIRTKEY");
            a.key = static_cast<WORD>(key);
            table.entries.push_back(a);
        }
        End();
        m_out.accelerators.push_back(std::move(table));
    }

    void Toolbar(UINT id, const Token& at)
    {
        // A toolbar is a button size and a row of command numbers. A separator is stored as 0 in
        // the same list, so a position in the list counts separators too.
        CheckUnique(m_out.toolbars, id, at, "toolbar");
        VxToolbarTemplate tb;
        tb.id = id;
        tb.cx = Coord();
        Expect(",");
        tb.cy = Coord();
        if (tb.cx <= 0 || tb.cy <= 0)
            Fail(at, "toolbar button size must be positive");
        Begin();
        while (!AtEnd()) {
            Token t = Next();
            if (IsName(t, "BUTTON"))
                tb.buttons.push_back(Id());
            else if (IsName(t, "SEPARATOR"))
                tb.buttons.push_back(0);
            else
                Fail(t, "BUTTON or SEPARATOR expected");
        }
        End();
        m_out.toolbars.push_back(std::move(tb));
    }

    void Image(UINT id, VxImageKind kind, const Token& at)
    {
        // Bitmaps, icons and cursors are numbered separately, so CheckUnique, which looks at the
        // number alone, would refuse icon 1 beside bitmap 1.
        for (const VxImageResource& r : m_out.images)
            if (r.id == id && r.kind == kind)
                Fail(at, "second image " + std::to_string(id) + " of that kind");
        VxImageResource r;
        r.id = id;
        r.kind = kind;
        // Just the name is kept here. The bytes are attached in VxRegisterResourceModule, which
        // compares this text with its file names, so the spelling in the description matters. A
        // hot spot is read for cursors alone.
        r.file = String();
        if (kind == VX_IMAGE_CURSOR && Accept(",")) {
            r.hotX = Coord();
            Expect(",");
            r.hotY = Coord();
        }
        m_out.images.push_back(std::move(r));
    }

    std::vector<Token>& m_toks;
    std::vector<std::pair<int, std::string>>& m_dirs;
    std::string m_file;
    VxResourceSet& m_out;
    size_t m_pos = 0;
    // Macro name to the line of its #define and its unparsed value text.
    std::map<std::string, std::pair<int, std::string>> m_rawDefines;
    // Macros already evaluated. Cleared when a macro is defined again and at a #file marker;
    // built-in constants do not enter it.
    std::map<std::string, long long> m_values;
};

} // namespace

bool VxLookupResourceConstant(const std::string& name, long long& value)
{
    // On a miss value is left untouched, so callers must look at the result first.
    const auto& table = BuiltinConstants();
    auto it = table.find(name);
    if (it == table.end())
        return false;
    value = it->second;
    return true;
}

// Makes a description independent of its headers. The result is the header macros, a #line marker,
// and the text with its include lines commented out. A text without includes comes out unchanged,
// and so does one that is already flat, marker included. That lets VxParseResourceText call this
// for every text it gets.
bool VxFlattenResourceText(const std::string& text, const std::string& fileName,
                           const std::vector<std::string>& includeDirs, std::string& flat,
                           std::string& error, std::vector<std::string>* includedFiles)
{
    flat.clear();
    // Shared by the whole description, so a header reached through two includes contributes its
    // macros once.
    std::set<std::string> seen;
    // Directives inside strings or comments are not directives; the lexer knows where they stand.
    std::vector<Token> toks;
    std::vector<std::pair<int, std::string>> dirs;
    Lexer lex(text, fileName);
    if (!lex.Tokenize(toks, dirs, error))
        return false;
    std::set<int> includeLines;
    // Line of an include to the macros it brings. Being ordered by line, it later yields the
    // macros in the order of the includes.
    std::map<int, std::string> replacement;
    for (auto& [line, d] : dirs) {
        std::string name, rest;
        if (!SplitDirective(d, name, rest) || name != "include")
            continue;
        // A form other than quotes or angle brackets, such as a macro name, is refused here. In
        // headers the same line is skipped quietly.
        std::string inc = rest;
        if (inc.size() < 2 || (inc[0] != '"' && inc[0] != '<')) {
            error = fileName + ":" + std::to_string(line) + ": bad #include";
            return false;
        }
        char close = inc[0] == '"' ? '"' : '>';
        size_t e = inc.find(close, 1);
        if (e == std::string::npos) {
            error = fileName + ":" + std::to_string(line) + ": bad #include";
            return false;
        }
        // An include of the description itself must be found, whereas CollectDefines passes over a
        // missing one inside a header.
        std::string target;
        if (!ResolveInclude(inc.substr(1, e - 1), fileName, includeDirs, target)) {
            error = fileName + ":" + std::to_string(line) + ": cannot find \"" + inc.substr(1, e - 1) + "\"";
            return false;
        }
        std::string defs;
        if (!CollectDefines(target, includeDirs, defs, error, seen, includedFiles, 0))
            return false;
        // Entered even when the header has no macros, because the include line must still become a
        // comment: the parser throws on an #include it meets.
        replacement[line] = defs;
    }
    // Rebuild line by line so that line numbers of the rest stay as they were: the defines of an
    // include go on the include's line, joined by a marker the reader splits again.
    int lineNo = 0;
    size_t i = 0;
    // Counts physical lines as the lexer does, so the keys of replacement fit. The last line gets
    // no newline unless the text had one, and the loop leaves from inside when no newline remains.
    while (i <= text.size()) {
        size_t nl = text.find('\n', i);
        std::string line = text.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
        ++lineNo;
        auto it = replacement.find(lineNo);
        if (it != replacement.end()) {
            // One physical line per define keeps numbering simple: they go before the file's
            // first line in a block of their own, and the include line becomes a comment.
            flat += "// " + line + "\n";
        } else
            flat += line + (nl == std::string::npos ? "" : "\n");
        if (nl == std::string::npos)
            break;
        i = nl + 1;
    }
    // The header macros precede the whole text wherever the include stood. A #define in the
    // description therefore comes later and wins over a header's macro of the same name, even if
    // it was written above the include.
    std::string defines;
    for (auto& [line, defs] : replacement)
        defines += defs;
    // The defines of headers come first; a "#line" marker restores the numbering for messages.
    if (!defines.empty())
        flat = defines + "#line 1\n" + flat;
    return true;
}

// Runs the stages in order: flatten, tokenize, renumber, parse. A failure in one returns false at
// once with its message in error. Results are appended to out, so callers pass an empty set for a
// fresh reading, and after a failure out may hold the resources read before the error.
bool VxParseResourceText(const std::string& text, const std::string& fileName,
                         const std::vector<std::string>& includeDirs, VxResourceSet& out,
                         std::string& error, std::vector<std::string>* includedFiles)
{
    std::string flat;
    if (!VxFlattenResourceText(text, fileName, includeDirs, flat, error, includedFiles))
        return false;
    std::vector<Token> toks;
    std::vector<std::pair<int, std::string>> dirs;
    Lexer lex(flat, fileName);
    if (!lex.Tokenize(toks, dirs, error))
        return false;
    // Renumber after a "#line 1" marker so messages name the description's own lines.
    int offset = 0;
    for (auto& [line, d] : dirs) {
        std::string name, rest;
        if (SplitDirective(d, name, rest) && name == "line") {
            offset = line;
            break;
        }
    }
    if (offset) {
        for (Token& t : toks)
            if (t.line > offset)
                t.line -= offset;
        // Directives carry line numbers of their own, which Symbol uses for messages about a
        // macro's value, so they are shifted like the tokens.
        for (auto& [line, d] : dirs)
            if (line > offset)
                line -= offset;
    }
    Parser parser(toks, dirs, fileName, out);
    return parser.Run(error);
}
