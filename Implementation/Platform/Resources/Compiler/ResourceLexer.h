// Splits one line of a resource file into words and quoted texts.
//
// Words are runs of characters other than blanks, '"' and '#'. A quoted text is UTF-8
// between double quotes, turned into UTF-16 with these escapes:
//   \\ \" \' \? \a \b \f \n \r \t \v
//   \o \oo \ooo       octal, one to three digits, one UTF-16 unit (\0 is a 0 unit)
//   \xh .. \xhhhh     hexadecimal, one to four digits, one UTF-16 unit
//   \uhhhh            exactly four hexadecimal digits, one UTF-16 unit
//   \Uhhhhhhhh        exactly eight hexadecimal digits, one code point (a pair above U+FFFF)
// Quoted texts that follow each other directly are one text ("ab" "cd" is "abcd"), so a
// \x escape can be followed by a hexadecimal digit: "\x41" "B". A '#' outside quotes
// starts a comment that runs to the end of the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ResourceCompiler {

struct Token {
  enum class Kind { Word, Text } kind;
  std::string word;     // Word: as written
  std::u16string text;  // Text: the decoded UTF-16
};

// False with a message when the line cannot be split (an unknown escape, an open quote,
// invalid UTF-8).
bool TokenizeLine(std::string_view line, std::vector<Token>& tokens, std::string& error);

}  // namespace ResourceCompiler
