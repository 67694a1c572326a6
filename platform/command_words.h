// A configured command line taken apart into the words a program is
// started with, without a shell: blanks separate words, double quotes
// hold blanks inside a word, and nothing else is special. Placeholders
// are replaced inside the words after the split, so a value with blanks,
// quotes, `;` or `$` stays one word and is never read as syntax.
#pragma once
#include <cstddef>

// A command line's bytes after substitution, and its words.
constexpr int COMMAND_TEXT_MAX = 8192;
constexpr int COMMAND_WORDS_MAX = 64;

struct CommandWords {
    int count;
    // count words, then a null: the argument vector for a start.
    char* word[COMMAND_WORDS_MAX + 1];
    char text[COMMAND_TEXT_MAX];
};

// A placeholder such as "{map}" and the text it stands for.
struct Placeholder {
    const char* name;
    const char* value;
};

enum class SplitStatus { Ok, Empty, OpenQuote, TooLong, TooManyWords };

// Splits `line` into `out`, replacing every placeholder in each word.
// Empty when the line holds no word at all.
SplitStatus splitCommandLine(const char* line, const Placeholder* placeholders, int placeholderCount,
                             CommandWords& out);
// A short description of a status other than Ok, for a message.
const char* splitStatusText(SplitStatus status);

// Where the program a command's first word names is: a name with a slash
// as it stands (relative to `folder` when not absolute), any other name
// through PATH, as an executable plain file. False when there is none;
// `out` then holds the name as given.
bool findProgram(const char* name, const char* folder, char* out, size_t size);
