/*
 * Keeps configuration entries in a hash map whose keys are "[section]item", with ASCII letters
 * lowercased, and whose values are wxStrings. Incoming byte texts are read as UTF-8, or as
 * Windows-1252 when they are not valid UTF-8, and are always written back as UTF-8. load parses a
 * file line by line into add. write joins each entry into one line, sorts the lines with a
 * DL_LIST, and regroups them under section headers. A recursive mutex guards the map, so replace
 * can hold it while calling erase and add. The char* getters return buffers local to the calling
 * thread.
 */
#include "base/inifilewx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/dvli.h"
#include "platform/text.h"

namespace {

// These lengths are applied only where makeKey is called with cut true (add and erase); the
// getters pass false and use names whole.
const size_t kMaxSectionLen = 127;
const size_t kMaxItemLen = 255;

// Windows-1252 for 0x80-0x9F; its five unassigned bytes keep their own code.
const wchar_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One fixed conversion, independent of the locale: UTF-8, or Windows-1252 for
// texts that are not valid UTF-8.
wxString fromBytes(const char* text, size_t len) {
    // An empty input returns an empty string without any conversion.
    if (len == 0) return wxString();
    wxString utf8 = wxString::FromUTF8(text, len);
    // wxString::FromUTF8 gives an empty string for invalid UTF-8, so a non-empty result means the
    // text was valid UTF-8. Otherwise each byte is widened: bytes 0x80-0x9F go through the table
    // at c - 0x80 (0x85 uses entry 5), and every other byte keeps its value, so 0xE9 becomes
    // U+00E9.
    if (!utf8.empty()) return utf8;
    std::wstring wide;
    wide.reserve(len);
    for (size_t i = 0; i < len; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        wide += (c >= 0x80 && c < 0xA0) ? kCp1252High[c - 0x80] : static_cast<wchar_t>(c);
    }
    return wxString(wide);
}

// text must not be null; every caller checks it first.
wxString fromBytes(const char* text) { return fromBytes(text, std::strlen(text)); }

// The output is always UTF-8, so a saved file is UTF-8 however its entries were read.
void toBytes(const wxString& text, std::string& out) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    out.assign(utf8.data(), utf8.length());
}

bool writeText(FILE* ofd, const char* text, size_t len) {
    // A short write returns false, which writeEntries turns into -2.
    return std::fwrite(text, 1, len, ofd) == len;
}

}  // namespace

IniFileWx::IniFileWx() : hashMap(100), logging(0) {}

IniFileWx::~IniFileWx() {}

// Only A-Z are folded ("Font" becomes "font"); other letters keep their case and so make different
// keys.
void IniFileWx::tolower_buf(wxString& text) {
    for (wxString::iterator it = text.begin(); it != text.end(); ++it) {
        wxUniChar c = *it;
        if (c >= 'A' && c <= 'Z') *it = wxUniChar(c.GetValue() + ('a' - 'A'));
    }
}

bool IniFileWx::hasLineBreak(const char* text) {
    return text && std::strpbrk(text, "\r\n") != nullptr;
}

// Returns false for a null section or item. With cut true, truncation counts characters after
// conversion, not bytes.
bool IniFileWx::makeKey(wxString& key, const char* section, const char* item, bool cut) {
    if (!section || !item) return false;
    wxString sec = fromBytes(section);
    wxString itm = fromBytes(item);
    if (cut) {
        if (sec.length() > kMaxSectionLen) sec.Truncate(kMaxSectionLen);
        if (itm.length() > kMaxItemLen) itm.Truncate(kMaxItemLen);
    }
    makeKey(key, sec, itm);
    return true;
}

void IniFileWx::makeKey(wxString& key, const wxString& section, const wxString& item) {
    wxString sec = section;
    wxString itm = item;
    tolower_buf(sec);
    tolower_buf(itm);
    // Appends to key rather than replacing it, so callers pass an empty key. Section "Main" with
    // item "Size" gives "[main]size".
    key << "[" << sec << "]" << itm;
}

int IniFileWx::add(const char* section, const char* item, const char* value) {
    if (!section || !item) return 0;
    // A line break would split the entry across lines when the file is written, so such entries
    // are refused with 0. A null value is stored as an empty text.
    if (hasLineBreak(section) || hasLineBreak(item) || hasLineBreak(value)) return 0;
    wxString key;
    makeKey(key, section, item, true);
    wxString text = value ? fromBytes(value) : wxString();
    // Conversion happens before the lock is taken. An existing entry with the same key is
    // overwritten.
    std::lock_guard<std::recursive_mutex> guard(lock);
    hashMap[key] = text;
    return 1;
}

int IniFileWx::replace(const char* section, const char* item, const char* value) {
    if (!section || !item) return 0;
    if (hasLineBreak(section) || hasLineBreak(item) || hasLineBreak(value)) return 0;
    // The recursive mutex lets erase and add take the lock again, so other threads see the erase
    // and the add as one step.
    std::lock_guard<std::recursive_mutex> guard(lock);
    erase(section, item);
    return add(section, item, value);
}

int IniFileWx::erase(const char* section, const char* item) {
    if (!section || !item) return 0;
    wxString key;
    makeKey(key, section, item, true);
    std::lock_guard<std::recursive_mutex> guard(lock);
    return static_cast<int>(hashMap.erase(key));
}

char* IniFileWx::get(const char* section, const char* item) {
    // The pointer stays valid until the next call of this overload on the same thread, and points
    // to an empty string when the entry is missing. Each char* overload has its own buffer.
    thread_local std::string result;
    result.clear();
    if (item) {
        wxString key;
        makeKey(key, section ? section : "", item, false);
        std::lock_guard<std::recursive_mutex> guard(lock);
        QRWxMap::iterator it = hashMap.find(key);
        if (it != hashMap.end()) toBytes(it->second, result);
    }
    return &result[0];
}

wxString IniFileWx::get(const wxString& section, const wxString& item) {
    wxString key;
    makeKey(key, section, item);
    std::lock_guard<std::recursive_mutex> guard(lock);
    QRWxMap::iterator it = hashMap.find(key);
    return it != hashMap.end() ? it->second : wxString();
}

wxString IniFileWx::get(const wxString& item) {
    // An empty name returns an empty string instead of looking up the bare "[]" key.
    if (item.empty()) return wxString();
    return get(wxString(), item);
}

char* IniFileWx::get(const char* item) {
    thread_local std::string result;
    result.clear();
    if (item && *item) {
        wxString key;
        makeKey(key, "", item, false);
        std::lock_guard<std::recursive_mutex> guard(lock);
        QRWxMap::iterator it = hashMap.find(key);
        if (it != hashMap.end()) toBytes(it->second, result);
    }
    return &result[0];
}

int IniFileWx::getInt(const wxString& item) {
    // A missing entry or an empty name gives -1.
    if (item.empty()) return -1;
    wxString key;
    makeKey(key, wxString(), item);
    std::string value;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        QRWxMap::iterator it = hashMap.find(key);
        if (it == hashMap.end()) return -1;
        toBytes(it->second, value);
    }
    // strtol reads leading digits, so text that is not a number gives 0. The result is clamped to
    // the int range; where long is 64-bit, "99999999999" gives INT_MAX.
    long number = std::strtol(value.c_str(), nullptr, 10);
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

// Entries appear in the map's iteration order, with keys in their lowercased "[section]item" form.
wxString IniFileWx::getAllEntries() {
    wxString all = "--- Start ---\n";
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (QRWxMap::iterator it = hashMap.begin(); it != hashMap.end(); ++it) {
        all << it->first << "=" << it->second << "\n";
    }
    all << "--- End ---\n";
    return all;
}

long IniFileWx::load(const char* filename) {
    if (!filename) return 0;
    FILE* in = std::fopen(filename, "rb");
    if (!in) return 0;
    struct stat st;
    // fopen can open a directory on POSIX, so fstat is used to reject one.
    if (fstat(fileno(in), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(in);
        return 0;
    }

    std::lock_guard<std::recursive_mutex> guard(lock);
    // Entries are added to those already in the map, not put in their place.
    origin_fn = filename;
    std::string section;
    long count = 0;
    char* line = nullptr;
    size_t capacity = 0;
    bool first = true;
    while (getline(&line, &capacity, in) >= 0) {
        char* text = line;
        // A UTF-8 byte order mark is skipped on the first line only.
        if (first && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
        first = false;
        // Every line break ends the text, whether the file uses CR LF or LF.
        text[std::strcspn(text, "\r\n")] = '\0';
        // Lines shorter than three characters are skipped: "a=" is dropped, while "a=1" is kept.
        if (std::strlen(text) < 3 || text[0] == '#' || text[0] == ';') continue;
        if (text[0] == '[') {
            char* close = std::strchr(text + 1, ']');
            // The section is the text between '[' and the first ']', or the rest of the line when
            // there is no ']'. Entries before any header go into the empty section.
            section.assign(text + 1,
                           close ? static_cast<size_t>(close - text - 1) : std::strlen(text + 1));
            continue;
        }
        // The count includes lines without '=', which are not stored.
        count++;
        char* eq = std::strchr(text, '=');
        if (!eq) continue;
        *eq = '\0';
        // Spaces around '=' are kept. A later duplicate replaces an earlier one.
        add(section.c_str(), text, eq + 1);
    }
    std::free(line);
    std::fclose(in);
    return count;
}

// The caller holds the lock. Sorting the "[section]item=value" lines by strcmp puts the entries of
// each section next to each other.
int IniFileWx::writeEntries(FILE* ofd) {
    DL_LIST lines;
    std::string text;
    for (QRWxMap::iterator it = hashMap.begin(); it != hashMap.end(); ++it) {
        toBytes(it->first + "=" + it->second, text);
        lines.append(text.c_str());
    }
    lines.sort();

    // Entries of the empty section go first and without a header, also when a
    // section name orders before "]"; otherwise a reload would file them there.
    int written = 0;
    std::string previous;
    for (int pass = 0; pass < 2; pass++) {
        DL_ITERATOR iter(&lines);
        while (DL_ELEMENT* el = iter()) {
            const char* line = el->getContent();
            // A text whose copy could not be allocated aborts the write with -2.
            if (!line) return -2;
            bool emptySection = std::strncmp(line, "[]", 2) == 0;
            // Pass 0 writes only the "[]" entries and pass 1 the rest. previous starts empty, so
            // the empty section gets no header.
            if (emptySection != (pass == 0)) continue;
            const char* close = std::strchr(line, ']');
            if (!close) continue;
            std::string section;
            // The section is the text before the first ']' with its '[' removed.
            for (const char* p = line; p < close; p++) {
                if (*p != '[') section += *p;
            }
            if (section != previous) {
                std::string header = "[" + section + "]\n";
                if (!writeText(ofd, header.data(), header.size())) return -2;
                previous = section;
            }
            // The rest of the text is key, "=" and value as they were joined.
            const char* rest = close + 1;
            if (!writeText(ofd, rest, std::strlen(rest)) || !writeText(ofd, "\n", 1)) return -2;
            written++;
        }
    }
    // On success, returns the number of entries written.
    if (std::fflush(ofd) != 0) return -2;
    return written;
}

int IniFileWx::write(FILE* ofd) {
    if (!ofd) return -1;
    std::lock_guard<std::recursive_mutex> guard(lock);
    return writeEntries(ofd);
}

int IniFileWx::write(const char* filename) {
    if (!filename) return -1;
    // The program's own file: a link at its name is replaced, never written
    // through; the temporaries of writes that were killed are removed.
    platform::AtomicFile file(filename, platform::AtomicFile::Links::Replace);
    if (!file.open()) return -2;
    // fdopen hands the descriptor to the stream, and fclose closes it; the duplicate leaves the
    // file's own descriptor open for commit.
    const int fd = ::dup(file.fd());
    FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!out) {
        if (fd >= 0) ::close(fd);
        return -2;
    }
    int written;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        written = writeEntries(out);
    }
    // The writes and the fclose must both succeed, or commit is not called and -2 is returned.
    const bool ok = (std::fclose(out) == 0) && written >= 0;
    if (!ok || !file.commit()) return -2;
    return written;
}

// Passes item names, not values: for prefix "file" it checks file0 to file9 and passes each name
// whose value is not empty. The prefix "empty" checks only the item named "empty".
void IniFileWx::loadComboFromConfig(const std::function<void(const wxString&)>& appendItem,
                                    const char* section, const char* itemPrefix) {
    if (!appendItem || !itemPrefix) return;
    wxString sec = section ? fromBytes(section) : wxString();
    wxString prefix = fromBytes(itemPrefix);
    bool onlyEmpty = std::strcmp(itemPrefix, "empty") == 0;
    std::vector<wxString> items;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (int n = 0; n < (onlyEmpty ? 1 : 10); n++) {
            wxString name = onlyEmpty ? prefix : prefix + wxString::Format("%d", n);
            if (!get(sec, name).empty()) items.push_back(name);
        }
    }
    // Outside the lock: the list may call back into the map.
    for (const wxString& item : items) appendItem(item);
}

// Like loadComboFromConfig, but passes the non-empty values of prefix0 to prefix9 instead of their
// names.
void IniFileWx::loadCombobox(const std::function<void(const wxString&)>& appendItem,
                             const char* section, const char* itemPrefix) {
    if (!appendItem || !itemPrefix) return;
    wxString sec = section ? fromBytes(section) : wxString();
    wxString prefix = fromBytes(itemPrefix);
    std::vector<wxString> values;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (int n = 0; n < 10; n++) {
            wxString value = get(sec, prefix + wxString::Format("%d", n));
            if (!value.empty()) values.push_back(value);
        }
    }
    for (const wxString& value : values) appendItem(value);
}
