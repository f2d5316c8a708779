#pragma once
// Cuts an XML text into a flat list of tokens with a parallel list of their
// types; reads names and attributes out of tag tokens. No tree, no nesting
// checks, no entities. Bytes above 127 are ordinary bytes.
#include "base/dvli.h"
#include "base/qr_str.h"

class XmlParser {
public:
    enum TokenType {
        TOKEN_TEXT = 0,      // text between tags, possibly empty
        TOKEN_TAG = 1,       // "<" ... ">"
        TOKEN_SLASH = 2,     // text or tag with a "/" outside quotes (end tag, empty element)
        TOKEN_DECL = 8,      // "<!" but not a comment
        TOKEN_PI = 16,       // "<?" ... "?>"
        TOKEN_COMMENT = 32,  // "<!--" ... "-->"
        TOKEN_START = 64,    // empty marker before the tokens of one tokenize call
        TOKEN_END = 128      // empty marker after them
    };

    int logging;
    int noTokens;   // tokens emitted so far, markers included; never reset
    int tokenType;  // type of the token being built, also the tokenizer's state
    QR_STR* delimiters;
    QR_STR* ptoken;
    DL_LIST* pTokenList;  // token texts in input order
    DL_LIST* pTypeList;   // the type of each token, as "%u"

    XmlParser();
    explicit XmlParser(const char* delim);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    void basicInit(const char* delims);

    // Appends the tokens of inp to the lists; returns noTokens.
    int tokenize(const QR_STR& inp);
    // Tokenizes the whole file: -1 when it cannot be opened or read, -2 when it
    // holds NUL bytes (not a byte text, e.g. UTF-16); the lists are then unchanged.
    int tokenizeFile(const QR_STR& filename);

    // Owned by the parser.
    DL_LIST* getTokenList() { return pTokenList; }
    DL_LIST* getTypeList() { return pTypeList; }

    // Number of "=" outside double quotes before the first ">".
    int getNoAttributes(const QR_STR& tag);
    // The blank-separated word holding "=" number attrNo (from 0), as written.
    QR_STR getAttribute(const QR_STR& tag, int attrNo);
    // The word whose part before its "=" is attrName, as written.
    QR_STR getAttribute(const QR_STR& tag, const QR_STR& attrName);
    QR_STR getAttributeName(const QR_STR& tag, int attrNo);
    // What follows the first "=" of an attribute word, without double quotes.
    QR_STR getAttributeValue(const QR_STR& attr);
    // The same, without the "/" that an empty element leaves behind the
    // closing quote: name="1"/ gives 1, name="1/" keeps 1/.
    QR_STR getPlainAttributeValue(const QR_STR& attr);
    QR_STR noQuotes(const QR_STR& str);
    // The element name of a tag token: "<", "/" skipped, up to a blank or ">".
    QR_STR getPureTag(const QR_STR& roughTag);
    // The first token that begins with tag, or an empty text.
    QR_STR getToken(const char* tag);
    // The token after the first one that begins with tag, or an empty text.
    QR_STR getText(const char* tag);

    int setLogging(int flag) { return logging = flag; }
    int isDelimiter(char ch);

    void tokenReady();
    void tokenReset();
    int isStart(char ch) { return ch == '<'; }
    int isEnd(char ch) { return ch == '>'; }
    int isTagEnd(char ch) { return ch == '/'; }
    int isWhiteSpace(char ch) { return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' '; }

    void freeTypeList();
    void freeTokenList();

private:
    bool endsWith(const char* tail, unsigned n) const;
};
