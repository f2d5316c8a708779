/*
 * Implements XmlParser. tokenize walks the input once as a small state machine keyed on tokenType
 * and builds each token in ptoken. tokenReady appends each finished token and its type to two
 * parallel lists. Both lists and noTokens grow across calls, and each call is framed by start and
 * end markers. The attribute helpers work on single tag texts taken from those lists and keep no
 * state of their own.
 */
#include "base/XmlParser.h"

#include <cstdio>
#include <cstring>

XmlParser::XmlParser() { basicInit("<>"); }

// A null delim gives an empty set, so isDelimiter then matches nothing.
XmlParser::XmlParser(const char* delim) { basicInit(delim ? delim : ""); }

XmlParser::~XmlParser() {
    delete delimiters;
    delete ptoken;
    freeTypeList();
    freeTokenList();
}

void XmlParser::basicInit(const char* delims) {
    delimiters = new QR_STR(delims);
    logging = 0;
    noTokens = 0;
    tokenType = 0;
    pTokenList = new DL_LIST();
    pTypeList = new DL_LIST();
    ptoken = new QR_STR();
}

void XmlParser::freeTypeList() {
    delete pTypeList;
    pTypeList = nullptr;
}

void XmlParser::freeTokenList() {
    delete pTokenList;
    pTokenList = nullptr;
}

int XmlParser::isDelimiter(char ch) {
    // '\0' is excluded because strchr would find the string's own terminator.
    if (!delimiters || ch == '\0') return 0;
    return std::strchr(delimiters->c_str(), ch) != nullptr;
}

void XmlParser::tokenReady() {
    char type[16];
    // The type is stored as decimal text, for example "64" for the start marker; 16 bytes hold any
    // 32-bit value.
    std::snprintf(type, sizeof type, "%u", static_cast<unsigned>(tokenType));
    pTokenList->append(ptoken->c_str());
    pTypeList->append(type);
    // Each new token is text until a character changes its type.
    tokenType = TOKEN_TEXT;
    noTokens++;
}

void XmlParser::tokenReset() { ptoken->erase(); }

bool XmlParser::endsWith(const char* tail, unsigned n) const {
    unsigned len = ptoken->length();
    // The length check keeps len - n from wrapping below zero for a short token.
    return len >= n && std::memcmp(ptoken->c_str() + len - n, tail, n) == 0;
}

int XmlParser::tokenize(const QR_STR& inp) {
    if (!ptoken) ptoken = new QR_STR();
    // The input may be the token buffer itself; work on a copy then.
    const QR_STR* src = &inp;
    QR_STR copy;
    // Without the copy, the erase below would clear the input before it is read.
    if (src == ptoken) {
        copy = inp;
        src = &copy;
    }
    ptoken->erase();
    // Example: <a x="1">hi</a> yields "" (start), "" (text), the tag, "hi", "</a>" (slash) and ""
    // (end). That is 6 tokens with types 64, 0, 1, 0, 2 and 128.
    tokenType = TOKEN_START;
    tokenReady();
    tokenReset();

    bool inQuote = false;      // inside double quotes of a tag
    bool inDeclQuote = false;  // inside square brackets of a declaration
    const unsigned n = src->length();
    const char* s = src->c_str();
    for (unsigned i = 0; i < n; ++i) {
        const char ch = s[i];
        switch (tokenType) {
            case TOKEN_COMMENT:
                ptoken->append(ch);
                // Whitespace stays as written inside comments, declarations and processing
                // instructions; only the default state collapses it.
                if (endsWith("-->", 3)) {
                    tokenReady();
                    tokenReset();
                }
                break;
            case TOKEN_PI:
                ptoken->append(ch);
                if (endsWith("?>", 2)) {
                    tokenReady();
                    tokenReset();
                }
                break;
            case TOKEN_DECL:
                ptoken->append(ch);
                // Square brackets hide '>', so <!DOCTYPE d [<!ELEMENT e ANY>]> stays one token.
                if (ch == '[') {
                    inDeclQuote = true;
                } else if (ch == ']') {
                    inDeclQuote = false;
                } else if (!inDeclQuote) {
                    // A declaration whose first four characters are <!-- becomes a comment and
                    // then ends only at -->.
                    if (ptoken->length() == 4 && *ptoken == "<!--") {
                        tokenType = TOKEN_COMMENT;
                    } else if (ch == '>') {
                        tokenReady();
                        tokenReset();
                    }
                }
                break;
            default:
                // Each '<' outside quotes emits the pending token even when it is empty, so two
                // tags back to back are separated by an empty text token. Inside quotes, '<', '>'
                // and '/' are plain characters, so <a t="x>y"> stays one tag.
                if (ch == '<' && !inQuote) {
                    tokenReady();
                    tokenReset();
                    ptoken->append(ch);
                    tokenType = TOKEN_TAG;
                } else if (ch == '>' && !inQuote) {
                    ptoken->append(ch);
                    tokenReady();
                    tokenReset();
                } else if (ch == '/' && !inQuote) {
                    ptoken->append(ch);
                    tokenType = TOKEN_SLASH;
                } else if (ch == '"') {
                    ptoken->append(ch);
                    // Quotes group only inside a tag; in text they are plain characters.
                    if ((*ptoken)[0] == '<') inQuote = !inQuote;
                } else if (isWhiteSpace(ch)) {
                    unsigned len = ptoken->length();
                    // A run of blanks, tabs and line ends becomes one space, and no token starts
                    // with one. Trailing spaces stay: "  hi\n" gives "hi ".
                    if (len > 0 && (*ptoken)[len - 1] != ' ') ptoken->append(' ');
                } else {
                    ptoken->append(ch);
                    // Only the character right after '<' can switch the token to a declaration or
                    // a processing instruction.
                    if (ptoken->length() == 2 && (*ptoken)[0] == '<') {
                        if (ch == '!') {
                            tokenType = TOKEN_DECL;
                        } else if (ch == '?') {
                            tokenType = TOKEN_PI;
                        }
                    }
                }
                break;
        }
    }
    // Flushes the text after the last tag as one last token. A tag, comment or declaration that
    // the input left open is flushed the same way.
    if (ptoken->length() > 0) {
        tokenReady();
        tokenReset();
    }
    tokenType = TOKEN_END;
    tokenReady();
    tokenReset();
    // tokenReady has reset the type to text, so END is set again and stays the state after the
    // call.
    tokenType = TOKEN_END;
    return noTokens;
}

int XmlParser::tokenizeFile(const QR_STR& filename) {
    std::FILE* f = std::fopen(filename.c_str(), "rb");
    if (!f) return -1;
    QR_STR text;
    char buf[65536];
    bool hasNul = false;
    size_t got;
    // One byte of each read is kept for the terminator that marks the chunk's end for append. A
    // NUL would cut the text short there, so such a file is refused instead.
    while ((got = std::fread(buf, 1, sizeof buf - 1, f)) > 0) {
        if (std::memchr(buf, '\0', got)) {
            hasNul = true;
            break;
        }
        buf[got] = '\0';
        text.append(buf);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (hasNul) return -2;
    if (failed) return -1;
    return tokenize(text);
}

int XmlParser::getNoAttributes(const QR_STR& tag) {
    int count = 0;
    bool inQuote = false;
    // Example: <a x="1" y="a=b"> has 2; the '=' inside quotes is not counted.
    for (unsigned i = 0; i < tag.length() && tag[i] != '>'; ++i) {
        if (tag[i] == '"') {
            inQuote = !inQuote;
        } else if (tag[i] == '=' && !inQuote) {
            count++;
        }
    }
    return count;
}

QR_STR XmlParser::getAttribute(const QR_STR& tag, int attrNo) {
    if (logging) std::printf("XmlParser::getAttribute(): tag=%s attrNo=%d\n", tag.c_str(), attrNo);
    QR_STR word;
    // count starts at -1, so the word holding the first '=' has number 0. Example: for <a x="1"
    // y="2">, attrNo 0 gives x="1" and 1 gives y="2", which is kept after the loop stops at '>'.
    // attrNo 2 gives "".
    int count = -1;
    for (unsigned i = 0; i < tag.length() && tag[i] != '>'; ++i) {
        const char ch = tag[i];
        if (ch == '=') count++;
        if (isWhiteSpace(ch)) {
            // A blank ends a word: the word is kept when it holds the wanted '=', else it is
            // dropped.
            if (count == attrNo) break;
            word.erase();
        } else {
            word.append(ch);
        }
    }
    if (count != attrNo) word.erase();
    if (logging) std::printf("XmlParser::getAttribute() returns: %s\n", word.c_str());
    return word;
}

QR_STR XmlParser::getAttribute(const QR_STR& tag, const QR_STR& attrName) {
    QR_STR word;
    if (attrName.length() == 0) return word;
    QR_STR name;
    for (unsigned i = 0; i < tag.length() && tag[i] != '>'; ++i) {
        const char ch = tag[i];
        // name is the word as far as its '=', e.g. x for x="1". It is compared when the next blank
        // or the end of the tag arrives.
        if (ch == '=') name = word;
        if (isWhiteSpace(ch)) {
            if (name == attrName) break;
            word.erase();
            name.erase();
        } else {
            word.append(ch);
        }
    }
    if (name != attrName) word.erase();
    return word;
}

QR_STR XmlParser::getAttributeName(const QR_STR& tag, int attrNo) {
    QR_STR attr = getAttribute(tag, attrNo);
    QR_STR name;
    // Example: attribute 1 of <a x="1" y="2"> gives y.
    for (unsigned i = 0; i < attr.length() && attr[i] != '='; ++i) name.append(attr[i]);
    return name;
}

QR_STR XmlParser::getAttributeValue(const QR_STR& attr) {
    const char* eq = std::strchr(attr.c_str(), '=');
    if (!eq) return QR_STR();
    // Every double quote is removed, not only the outer pair: x="a"b" gives ab.
    return noQuotes(QR_STR(eq + 1));
}

QR_STR XmlParser::getPlainAttributeValue(const QR_STR& attr) {
    QR_STR word(attr);
    unsigned len = word.length();
    if (len >= 2 && word[len - 1] == '/' && word[len - 2] == '"') word.setLength(len - 1);
    return getAttributeValue(word);
}

QR_STR XmlParser::noQuotes(const QR_STR& str) {
    QR_STR out;
    for (unsigned i = 0; i < str.length(); ++i) {
        if (str[i] != '"') out.append(str[i]);
    }
    return out;
}

QR_STR XmlParser::getPureTag(const QR_STR& roughTag) {
    QR_STR name;
    for (unsigned i = 0; i < roughTag.length(); ++i) {
        const char ch = roughTag[i];
        // Example: </song> and <song/> both give song, because '/' is skipped wherever it appears
        // before the end.
        if (ch == ' ' || ch == '>') break;
        if (ch == '<' || ch == '/') continue;
        name.append(ch);
    }
    return name;
}

QR_STR XmlParser::getToken(const char* tag) {
    if (!tag || !pTokenList) return QR_STR();
    const size_t n = std::strlen(tag);
    for (DL_ELEMENT* pe = pTokenList->get_start(); pe; pe = pe->get_next()) {
        const char* text = pe->getContent();
        // A prefix test: "<a" also matches "<abc>".
        if (text && std::strncmp(text, tag, n) == 0) return QR_STR(text);
    }
    return QR_STR();
}

QR_STR XmlParser::getText(const char* tag) {
    if (!tag || !pTokenList) return QR_STR();
    const size_t n = std::strlen(tag);
    for (DL_ELEMENT* pe = pTokenList->get_start(); pe; pe = pe->get_next()) {
        const char* text = pe->getContent();
        if (text && std::strncmp(text, tag, n) == 0) {
            DL_ELEMENT* nx = pe->get_next();
            // Example: for the tokens <title>, Song and </title>, getText("<title") gives Song. A
            // match on the last token has no follower and gives an empty text.
            return (nx && nx->getContent()) ? QR_STR(nx->getContent()) : QR_STR();
        }
    }
    return QR_STR();
}
