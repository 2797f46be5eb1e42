// Which workstation file a LOAD DATA LOCAL statement names. The connector hands the
// server's request for a file to our handler; the handler serves only this name.

#include "session/db.h"

#include <cctype>

namespace tevra {
namespace {

// A piece of statement text: a word, a quoted string (its value), or other text.
struct Token {
    // End is the default, so an empty Token marks the end of the text and, as the first previous
    // token in localInfileName, matches no keyword.
    enum Kind { Word, String, Other, End } kind = End;
    std::string text;
};

// Reads the statement left to right, one token per next(), so that LOCAL INFILE inside a string, a
// back-quoted name or a skipped comment is not taken for the keywords. It only views the text,
// which must outlive the scanner.
class StatementScanner {
public:
    explicit StatementScanner(std::string_view text) : text_(text) {}

    Token next() {
        skipBlanksAndComments();
        if (pos_ >= text_.size()) return {};
        char c = text_[pos_];
        if (c == '\'' || c == '"') return {Token::String, readString(c)};
        if (c == '`') return {Token::Other, readQuotedName()};
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '@') {
            std::size_t start = pos_;
            while (pos_ < text_.size() && isWordChar(text_[pos_])) ++pos_;
            return {Token::Word, std::string(text_.substr(start, pos_ - start))};
        }
        ++pos_;
        return {Token::Other, std::string(1, c)};
    }

private:
    // The period keeps a qualified name in one piece: t.local is a single word and does not match
    // LOCAL.
    static bool isWordChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '@' || c == '.';
    }

    // Loops because blanks and comments can follow each other in any mix. Two dashes open a
    // comment only with a space, tab or newline after them, so 5--3 is left alone. A comment
    // without an end takes the rest of the text.
    void skipBlanksAndComments() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '#' || startsWith("-- ") || startsWith("--\t") || startsWith("--\n")) {
                std::size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (startsWith("/*")) {
                std::size_t end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    bool startsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

    // The server's string syntax: backslash escapes, and the quote doubled inside.
    std::string readString(char quote) {
        std::string value;
        ++pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '\\' && pos_ < text_.size()) {
                value += unescape(text_[pos_++]);
            } else if (c == quote) {
                // 'it''s' gives it's: the second quote of a pair is consumed here, while a single
                // one ends the literal.
                if (pos_ < text_.size() && text_[pos_] == quote) {
                    value += quote;
                    ++pos_;
                } else {
                    return value;
                }
            } else {
                value += c;
            }
        }
        return value;
    }

    // A character not listed just loses its backslash, so 'C:\data' gives C:data and 'C:\\data'
    // gives C:\data. Before % and _ the backslash stays.
    static std::string unescape(char c) {
        switch (c) {
        case '0':
            // Built by count, because a string made from a NUL literal would come out empty.
            return std::string(1, '\0');
        case 'b':
            return "\b";
        case 'n':
            return "\n";
        case 'r':
            return "\r";
        case 't':
            return "\t";
        case 'Z':
            return "\x1a";
        case '%':
            return "\\%";
        case '_':
            return "\\_";
        default:
            return std::string(1, c);
        }
    }

    std::string readQuotedName() {
        std::size_t start = pos_++;
        while (pos_ < text_.size()) {
            if (text_[pos_++] == '`') {
                if (pos_ < text_.size() && text_[pos_] == '`')
                    ++pos_;
                else
                    break;
            }
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The keyword must be given in capitals, since only the token's letters are raised before
// comparing.
bool isKeyword(const Token& token, std::string_view keyword) {
    if (token.kind != Token::Word || token.text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(token.text[i])) != keyword[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> localInfileName(std::string_view statement) {
    StatementScanner scanner(statement);
    Token previous;
    for (Token token = scanner.next(); token.kind != Token::End; token = scanner.next()) {
        if (isKeyword(previous, "LOCAL") && isKeyword(token, "INFILE")) {
            Token literal = scanner.next();
            // Anything but a string here ends the search without a name; later text is not tried.
            if (literal.kind != Token::String) return std::nullopt;
            // Adjacent literals are one string to the server.
            std::string name = literal.text;
            // '/tmp/a' '.txt' gives /tmp/a.txt. The token that stops the loop is dropped, as the
            // scanner is not used again.
            for (Token more = scanner.next(); more.kind == Token::String; more = scanner.next()) {
                name += more.text;
            }
            return name;
        }
        previous = token;
    }
    return std::nullopt;
}

}  // namespace tevra
